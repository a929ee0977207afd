/*
 * Draws the About window: a 16 × 16 grid of cells showing an animated face, with three centred
 * lines of text below it. about_face picks eyes, mouth, offset and colour from the position in the
 * cycle and stamps them into a grid through set. draw_about paints that grid, then the text, and
 * returns where the link landed. No state is kept between frames, so the same two times give the
 * same face. The vertical steps in draw_about are repeated in about_window_height, and the two
 * have to change together.
 */
#include "ui/about.h"

#include "base/product.h"
#include "crash/version.h"
#include "text/layout.h"
#include "ui/colours.h"
#include "ui/shapes.h"

#include <cmath>
#include <fmt/format.h>

namespace ui {
namespace {

constexpr int GRID = 16;
constexpr std::uint32_t FACE_ORANGE = 0xFF5526;
constexpr std::uint32_t SLEEP_GREY = 0x8A8A8A;
constexpr std::array<std::uint32_t, 4> AWAKE_COLOURS = {0xFF5526, 0x2261D2, 0x9AD63B, 0xF4B1C4};
constexpr std::uint32_t NAME_INK = 0xEDEDED;
constexpr draw::Rect PANEL{60, 48, 220, 208};
// Sixteen cells with fifteen one-pixel gaps fill the 160-pixel panel: the pitch is 161 / 16 =
// 10.0625 and a cell's side 9.0625, so the last cell ends at 15 × 10.0625 + 9.0625 = 160.
constexpr double PANEL_PITCH = (160.0 + 1) / GRID;

using Cells = std::vector<std::pair<int, int>>;

Cells mouth_cells(std::string_view mouth) {
    Cells cells;
    if (mouth == "smile") {
        cells = {{9, 2}, {9, 3}, {9, 12}, {9, 13}, {10, 3}, {10, 4}, {10, 11}, {10, 12}};
        for (int c = 4; c <= 11; ++c)
            cells.emplace_back(11, c);
        for (int c = 5; c <= 10; ++c)
            cells.emplace_back(12, c);
    } else if (mouth == "O") {
        cells = {{9, 7}, {9, 8}, {10, 6}, {10, 9}, {11, 6}, {11, 9}, {12, 7}, {12, 8}};
    } else {
        for (int c = 6; c <= 9; ++c)
            cells.emplace_back(11, c);
    }
    return cells;
}

// Cells outside the grid are dropped, so callers may shift a shape past an edge without checking.
// A second write to a cell replaces the first.
void set(AboutFace& face, int row, int column, std::uint32_t rgb, double alpha) {
    if (row < 0 || row >= GRID || column < 0 || column >= GRID)
        return;
    face[std::size_t(row * GRID + column)] = {true, rgb, alpha};
}

void set_all(AboutFace& face, const Cells& cells, int dy, int dx, std::uint32_t rgb, double alpha) {
    for (const auto& [row, column] : cells)
        set(face, row + dy, column + dx, rgb, alpha);
}

// The "Z" that rises while the face sleeps: 1.8 s of every 2.6, fading in and out.
void rising_z(AboutFace& face, double now_ms) {
    const double g = std::fmod(now_ms, 2600);
    if (g < 0 || g >= 1800)
        return;
    const double f = g / 1800;
    // f stays below 1, so k runs from 0 to 4. At k = 4 the rows are -3 to 0, and just the bottom
    // bar of the Z is left on the panel.
    const int k = int(4.99 * f);
    const double v = f < 0.2 ? f / 0.2 : f <= 0.6 ? 1 : 1 - (f - 0.6) / 0.4;
    const double alpha = 0.8 * v;
    for (int c = 11; c <= 14; ++c) {
        set(face, 1 - k, c, SLEEP_GREY, alpha);
        set(face, 4 - k, c, SLEEP_GREY, alpha);
    }
    set(face, 2 - k, 13, SLEEP_GREY, alpha);
    set(face, 3 - k, 12, SLEEP_GREY, alpha);
}

// 31 is the 0x1F in each channel of CELL_OFF, so alpha 0 gives exactly the unlit colour. At alpha
// 0.5 a channel of 255 becomes 127.5 + 15.5 = 143. The result fits a byte because cell_rgb clamps
// alpha first.
std::uint8_t blend(std::uint32_t rgb, int shift, double alpha) {
    const double channel = double((rgb >> shift) & 0xFF);
    return std::uint8_t(std::lround(channel * alpha + 31 * (1 - alpha)));
}

// The panel's colour of a cell: a lit cell over the panel's dark grey at its alpha, opaque.
std::uint32_t cell_rgb(const AboutCell& cell) {
    if (!cell.on)
        return CELL_OFF;
    const double a = std::clamp(cell.alpha, 0.0, 1.0);
    return std::uint32_t(blend(cell.rgb, 16, a)) << 16 | std::uint32_t(blend(cell.rgb, 8, a)) << 8 |
           blend(cell.rgb, 0, a);
}

double line_height(text::FontContext& fonts, float size) {
    return text::text_layout(fonts, "Ag", size, 0, false).lines[0].line_height;
}

} // namespace

Cells about_eye_cells(std::string_view shape) {
    Cells cells;
    if (shape == "closed") {
        for (int c = 3; c <= 6; ++c)
            cells.emplace_back(6, c);
    } else if (shape == "open") {
        for (int r = 4; r <= 6; ++r)
            for (int c = 4; c <= 5; ++c)
                cells.emplace_back(r, c);
    } else {
        for (int r = 4; r <= 6; ++r)
            for (int c = 3; c <= 6; ++c)
                if (!(r == 5 && (c == 4 || c == 5)))
                    cells.emplace_back(r, c);
    }
    return cells;
}

AboutFace about_face(double opened_ms, double now_ms) {
    AboutFace face{};
    double d = std::fmod(now_ms - opened_ms, ABOUT_CYCLE_MS);
    // A now_ms before opened_ms leaves a negative remainder, which moves up by one cycle: -1000
    // becomes 13000. NaN restarts the cycle at 0, which also keeps it out of the index computed
    // below.
    if (d < 0 || std::isnan(d))
        d = d < 0 ? d + ABOUT_CYCLE_MS : 0;
    std::string_view left = "open", right = "open", mouth = "smile";
    int dy = 0;
    std::uint32_t rgb = FACE_ORANGE;
    double alpha = 1;
    if (d < 500) {
        left = right = "round";
        mouth = "O";
        dy = d < 180 ? -1 : 0;
    } else if (d < 900) {
        // Counts steps of 120 ms from the cycle's start. The odd ones here are 600 to 720 and 840
        // to 900, so the face dips by one row twice.
        dy = std::int64_t(std::floor(d / 120)) % 2 == 1 ? 1 : 0;
    } else if (d < 1300) {
        right = "closed";
    } else if (d < 8000) {
        // Within this stretch the eyes shut for 140 ms at 2600, 5200 and 7800. The colour changes
        // every 1600 ms, and index 4, from 6400 on, wraps to the first colour.
        if (std::fmod(d, 2600) < 140)
            left = right = "closed";
        rgb = AWAKE_COLOURS[std::size_t(std::floor(d / 1600)) % AWAKE_COLOURS.size()];
    } else {
        left = right = "closed";
        mouth = "flat";
        rgb = SLEEP_GREY;
        // Breathes between 0.45 and 0.75 about every 4.4 s. It follows now_ms rather than d, so
        // sleep can begin at any point of the swing.
        alpha = 0.45 + 0.3 * (0.5 + 0.5 * std::sin(now_ms / 700));
    }
    set_all(face, about_eye_cells(left), dy, 0, rgb, alpha);
    set_all(face, about_eye_cells(right), dy, 6, rgb, alpha);
    set_all(face, mouth_cells(mouth), dy, 0, rgb, alpha);
    if (d >= 8000)
        rising_z(face, now_ms);
    return face;
}

double about_window_height(text::FontContext& fonts) {
    // With line heights of 24 and 17 for the two sizes this is 232 + 24 + 4 + 17 + 16 + 17 + 32 =
    // 342.
    return 232 + line_height(fonts, 20) + 4 + line_height(fonts, 14) + 16 + line_height(fonts, 14) + 32;
}

AboutLink draw_about(draw::DisplayList& list, text::FontContext& fonts, double opened_ms, double now_ms) {
    auto fill = [&](draw::Path path, std::uint32_t rgb) {
        list.commands.emplace_back(draw::FillPath{std::move(path), {}, colour(rgb), draw::FillRule::NonZero});
    };
    fill(draw::rect_path({0, 0, ABOUT_WIDTH, 400}, draw::take_path(list)), WINDOW_BACKGROUND);

    list.commands.emplace_back(draw::PushLayer{round_rect_path(PANEL, 8, draw::take_path(list)), {}, 1.0f});
    fill(draw::rect_path(PANEL, draw::take_path(list)), DISPLAY_BACKGROUND);
    const AboutFace face = about_face(opened_ms, now_ms);
    const double side = PANEL_PITCH - 1;
    for (std::size_t i = 0; i < face.size(); ++i) {
        const double x = PANEL.x0 + double(i % GRID) * PANEL_PITCH;
        const double y = PANEL.y0 + double(i / GRID) * PANEL_PITCH;
        fill(draw::rect_path({x, y, x + side, y + side}, draw::take_path(list)), cell_rgb(face[i]));
    }
    list.commands.emplace_back(draw::PopLayer{});

    auto centred = [&](std::string_view s, float size, std::uint32_t rgb, double top) {
        // The width is copied out at once, because draw_layout lays text out again and the
        // reference does not outlive that.
        const double width = text::text_layout(fonts, s, size, 0, false).width;
        const double x = (ABOUT_WIDTH - width) / 2;
        text::draw_layout(fonts, list, {}, s, x, top, size, 0, false, colour(rgb));
        return std::pair{x, x + width};
    };
    centred(crash::PRODUCT_NAME, 20, NAME_INK, 232);
    const double y1 = 236 + line_height(fonts, 20);
    centred(fmt::format("Version {}", crash::APP_VERSION), 14, BUTTON_INK, y1);
    const double lh = line_height(fonts, 14);
    const double y2 = y1 + lh + 16;
    const auto [x0, x1] = centred(base::MAKER_SITE_ADDRESS, 14, BUTTON_INK, y2);
    const double baseline = text::text_layout(fonts, "Ag", 14, 0, false).lines[0].baseline;
    fill(draw::rect_path({x0, y2 + baseline + 1.5, x1, y2 + baseline + 2.5}, draw::take_path(list)),
         BUTTON_INK);
    return {x0, y2, x1, y2 + lh};
}

} // namespace ui

/*
 * Describes the export's frames as display lists; it appends draw commands and renders no pixels
 * itself. VideoFrames::build drives the rest: it turns a frame number into a time, replays the
 * hits due by then into the square, and hands the cells and hit times to build_take_frame or,
 * after the take, a fade value to build_end_card. The square, the hit cursor and the last hit
 * times carry over between calls, so a frame is right only when the earlier ones were built first.
 * Later commands paint over earlier ones, so backgrounds go in first.
 */
#include "video/frames.h"

#include "base/product.h"
#include "base/utf8.h"
#include "square/square.h"
#include "text/layout.h"
#include "ui/colours.h"
#include "ui/shapes.h"
#include "video/nv12.h"

#include <algorithm>
#include <cmath>

namespace video {
namespace {

using draw::Rect;

// The geometry of the window's tall layout at VIDEO_SCALE, centred on the frame.
constexpr double DISPLAY_X = 144.8;
constexpr double DISPLAY_Y = 154;
constexpr double DISPLAY_SIDE = 790.4;
constexpr double DISPLAY_RADIUS = 31.2;
// Sixteen columns fill the display exactly: 15 × 49.5625 + 46.9625 = 790.4, so pitch, side and
// DISPLAY_SIDE have to change together.
constexpr double CELL_PITCH = 49.5625;
constexpr double CELL_SIDE = 46.9625;
constexpr double PADS_Y = 975.6;
constexpr double PAD_SIDE = 249.60000000000002; // 96 × 2.6 as computed
constexpr double RING_OFFSET = 10.4;
constexpr double RING_RADIUS = 41.6;
constexpr double RING_WIDTH = 5.2;
constexpr double PRESSED_INSET = 7.488;
constexpr double PAD_RADIUS = 31.2;
constexpr std::uint32_t BACKGROUND = 0x0A0A0A;
constexpr std::uint32_t DISPLAY_FILL = 0x121212;
constexpr std::uint32_t CELL_UNLIT = 0x1F1F1F;
constexpr std::uint32_t NAME_INK = 0xEDEDED;
constexpr std::uint32_t ADDRESS_INK = 0xA8A8A8;

void fill(draw::DisplayList& list, draw::Path path, std::uint32_t rgb, float alpha = 1) {
    list.commands.push_back(draw::FillPath{std::move(path), draw::Transform::identity(),
                                           draw::rgb_hex(rgb, alpha), draw::FillRule::NonZero});
}

void fill_background(draw::DisplayList& list) {
    fill(list, draw::rect_path({0, 0, double(VIDEO_WIDTH), double(VIDEO_HEIGHT)}, draw::take_path(list)),
         BACKGROUND);
}

// Raises each channel by 12%, rounded down: 128 gives 143. The cap holds 240 (268.8) at 255;
// without it the excess would spill into the neighbouring channel.
std::uint32_t brighter_pressed(std::uint32_t rgb) {
    std::uint32_t out = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const double v = double((rgb >> shift) & 0xFF);
        out |= std::uint32_t(std::min(std::floor(v * 1.12), 255.0)) << shift;
    }
    return out;
}

void draw_pad(draw::DisplayList& list, text::FontContext& fonts, const VideoJob& job,
              const TakeFrameState& state, std::size_t p, float line_height) {
    // p is the pad and g the grid slot it sits in: colour, ink and name follow the pad, the key
    // label follows the slot. Slot 5 lands in column 2, row 1.
    const std::uint64_t g = job.slot_of[p] % 9;
    const std::uint32_t colour = square::PAD_COLORS[p];
    const double x0 = double((g % 3) * 104) * VIDEO_SCALE + DISPLAY_X;
    const double y0 = double(g / 3) * 104.0 * VIDEO_SCALE + PADS_Y;
    const Rect pad{x0, y0, x0 + PAD_SIDE, y0 + PAD_SIDE};

    Rect body = pad;
    std::uint32_t body_colour = colour;
    // A pad not hit yet holds -1e9, far longer ago than VIDEO_PRESS_MS, so it stays unpressed. The
    // ring is pushed before the body, which then paints over it.
    if (state.t_ms - state.last_hit_ms[p] < VIDEO_PRESS_MS) {
        const Rect ring = ui::grown(pad, RING_OFFSET);
        const double radius = std::min(std::min(ring.x1 - ring.x0, ring.y1 - ring.y0) / 2, RING_RADIUS);
        draw::StrokeStyle style;
        style.width = RING_WIDTH;
        list.commands.push_back(draw::StrokePath{ui::round_rect_path(ring, radius, draw::take_path(list)),
                                                 style, draw::Transform::identity(), draw::rgb_hex(colour)});
        body = ui::grown(pad, -PRESSED_INSET);
        body_colour = brighter_pressed(colour);
    }
    fill(list, draw::squircle_path(body, PAD_RADIUS, draw::take_path(list)), body_colour);

    const draw::Rgba ink = draw::rgb_hex(ui::PAD_INK_COLORS[p]);
    const auto identity = draw::Transform::identity();
    // Both labels are placed from body, not pad, so they move inwards with a pressed pad.
    text::draw_layout(fonts, list, identity, base::utf8_of(job.keys[g]), body.x0 + 23.4, body.y0 + 18.2, 104,
                      -2.08f, false, ink);
    text::draw_layout(fonts, list, identity, job.pad_names[p], body.x0 + 26, body.y1 - 20.8 - line_height,
                      36.4f, 0, false, ink);
}

} // namespace

std::uint32_t video_cell_colour(const square::SquareCell& cell) {
    if (!cell.lit)
        return CELL_UNLIT;
    // std::clamp hands NaN back unchanged, and converting NaN to an integer is undefined, so NaN
    // counts as alpha 0.
    const double a = std::isnan(cell.alpha) ? 0.0 : std::clamp(cell.alpha, 0.0, 1.0);
    std::uint32_t out = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const double v = double((cell.colour >> shift) & 0xFF);
        // 31 is one channel of CELL_UNLIT. Channel 255 at alpha 0.5 gives 127.5 + 15.5 = 143; a
        // weighted mean of two bytes fits its 8 bits.
        out |= std::uint32_t(std::round(v * a + 31 * (1 - a))) << shift;
    }
    return out;
}

void build_take_frame(draw::DisplayList& list, text::FontContext& fonts, const VideoJob& job,
                      const TakeFrameState& state) {
    fill_background(list);
    const Rect display{DISPLAY_X, DISPLAY_Y, DISPLAY_X + DISPLAY_SIDE, DISPLAY_Y + DISPLAY_SIDE};
    // Everything up to PopLayer is clipped to this rounded path, so the fill and the corner cells
    // can be plain rectangles. Without the pop the pads, which lie below the display, would be
    // clipped away.
    list.commands.push_back(
        draw::PushLayer{ui::round_rect_path(display, DISPLAY_RADIUS, draw::take_path(list)),
                        draw::Transform::identity(), 1.0f});
    fill(list, draw::rect_path(display, draw::take_path(list)), DISPLAY_FILL);
    // Cells run row by row, 16 to a row: cell 37 is column 5, row 2, at x 392.6125, y 253.125.
    for (std::size_t i = 0; i < square::CELL_COUNT; ++i) {
        const double x = double(i % 16) * CELL_PITCH + DISPLAY_X;
        const double y = double(i / 16) * CELL_PITCH + DISPLAY_Y;
        fill(list, draw::rect_path({x, y, x + CELL_SIDE, y + CELL_SIDE}, draw::take_path(list)),
             video_cell_colour((*state.cells)[i]));
    }
    list.commands.push_back(draw::PopLayer{});

    // Measured once from a fixed sample at the names' size, so the pads' names line up whatever
    // letters they hold.
    const float line_height = text::text_layout(fonts, "Ag", 36.4f, 0, false).lines[0].line_height;
    for (std::size_t p = 0; p < square::PAD_COUNT; ++p)
        draw_pad(list, fonts, job, state, p, line_height);
}

draw::DisplayList VideoFrames::build(std::int64_t k) {
    const double t = double(k) / VIDEO_FPS;
    const double t_ms = t * 1000 + REPLAY_TIME_BASE_MS;
    // The hits are sorted, so the loop can stop at the first one not yet due, and fed never moves
    // back. A hit exactly at t_ms belongs to this frame; of several on one pad, the latest sets
    // last_hit_ms.
    for (; fed < hits.size() && hits[fed].time_ms <= t_ms; ++fed) {
        const ReplayHit& hit = hits[fed];
        square::square_on_hit(square, hit.pad, hit.time_ms, hit.strength);
        last_hit_ms[std::size_t(hit.pad)] = hit.time_ms;
    }
    square::draw_square(cells, square, t_ms);
    draw::DisplayList list;
    // A tenth of a second into the end card the fade is 0.4; from a quarter second on it stays 1.
    if (t < 2 * take_length)
        build_take_frame(list, fonts, job, TakeFrameState{&cells, last_hit_ms, t_ms});
    else
        build_end_card(list, fonts, icon, std::min((t - 2 * take_length) * 4, 1.0));
    return list;
}

draw::SharedImage end_card_image(const StraightImage& icon) {
    // The bounds are checked before the casts to 16 bits, which would cut a larger size short.
    if (icon.width == 0 || icon.height == 0 || icon.width > UINT16_MAX || icon.height > UINT16_MAX ||
        icon.rgba.size() != std::size_t(icon.width) * icon.height * 4)
        return nullptr;
    auto image = std::make_shared<draw::ImageData>();
    image->width = std::uint16_t(icon.width);
    image->height = std::uint16_t(icon.height);
    image->rgba = icon.rgba;
    bool translucent = false;
    for (std::size_t i = 0; i < image->rgba.size(); i += 4) {
        const std::uint32_t alpha = image->rgba[i + 3];
        translucent = translucent || alpha < 255;
        // Alpha 255 leaves a channel as it was and 0 clears it; 200 at alpha 128 gives 25855 >> 8
        // = 100.
        for (std::size_t c = 0; c < 3; ++c)
            image->rgba[i + c] = std::uint8_t((image->rgba[i + c] * alpha + 255) >> 8);
    }
    image->may_be_translucent = translucent;
    return image;
}

void build_end_card(draw::DisplayList& list, text::FontContext& fonts, const draw::SharedImage& icon,
                    double a) {
    fill_background(list);
    if (icon) {
        // The icon is drawn 280 wide whatever its pixel width, its height scaled alike: 560 pixels
        // give 0.5. From x 400 its middle falls on 540, like the display's (144.8 + 790.4 / 2).
        const double s = 280.0 / icon->width;
        draw::ImageSampling sampling;
        sampling.opacity = float(a);
        list.commands.push_back(
            draw::Image{icon, sampling, Rect{0, 0, double(icon->width), double(icon->height)},
                        draw::Transform::translation(400, 640) * draw::Transform::scaling(s, s)});
    }
    const float text_alpha = ui::byte_alpha(a);
    const auto identity = draw::Transform::identity();
    // Size and spacing must equal those of the draw call below, or the name would sit off centre.
    const float name_width = text::text_layout(fonts, "Quillon", 84, -1.68f, false).width;
    text::draw_layout(fonts, list, identity, "Quillon", (VIDEO_WIDTH - name_width) * 0.5, 966, 84, -1.68f,
                      false, draw::rgb_hex(NAME_INK, text_alpha));
    const float address_width = text::text_layout(fonts, base::MAKER_SITE_ADDRESS, 44, 0, false).width;
    text::draw_layout(fonts, list, identity, base::MAKER_SITE_ADDRESS, (VIDEO_WIDTH - address_width) * 0.5,
                      1082, 44, 0, false, draw::rgb_hex(ADDRESS_INK, text_alpha));
}

} // namespace video

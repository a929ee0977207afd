/*
 * Composes the display's 16 × 16 cells for a frame and paints them. display_cells starts from the
 * square's own picture, lets note_overlay_transitions record state changes in the model's overlay
 * state, and lays the result of build_display_overlay on top, with the volume meter over
 * everything. Effects are functions of the time since a recorded start, so apart from those stamps
 * nothing advances from frame to frame. draw_display turns the cells into rectangles and adds the
 * theme banner inside the same clipped layer.
 */
#include "ui/display.h"

#include "model/model.h"
#include "square/square.h"
#include "text/layout.h"
#include "ui/colours.h"
#include "ui/shapes.h"

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

using model::ConfettiParticle;
using model::OverlayState;
using model::PictureCell;
using model::RecordState;
using square::CELL_COUNT;
using square::GRID_SIZE;

constexpr double DIGIT_DROP_MS = 90;
constexpr double BEAT_PULSE_MS = 250;
constexpr std::uint32_t PICTURE_DOT_GREY = 0x8A8A8A;
constexpr std::uint32_t METER_OFF = 0x333333;

void build_take_picture(OverlayState& overlay, const model::Model& model) {
    overlay.picture.clear();
    // The floor of half a second avoids dividing by zero for an empty loop and keeps very short
    // ones from being stretched over the full width.
    const double span = std::max(model.loop_length, 0.5);
    for (const model::TakeEvent& event : model.dropped_take) {
        if (event.pad >= TAKE_PICTURE_ROWS.size())
            continue;
        const double column = std::trunc(event.time / span * 16);
        // An event at 1.0 s of a 2 s loop lands in column 8; one exactly at the end gives 16 and
        // is held at 15. NaN has to be replaced before the cast, which is undefined for it.
        const int col = int(std::clamp(std::isnan(column) ? 0.0 : column, 0.0, 15.0));
        for (const int row : TAKE_PICTURE_ROWS[event.pad]) {
            if (row < 0)
                continue;
            // The first event to reach a cell keeps it, so a later pad does not recolour it and
            // the list holds no duplicates.
            const bool taken =
                std::any_of(overlay.picture.begin(), overlay.picture.end(),
                            [&](const PictureCell& c) { return c.row == row && c.column == col; });
            if (!taken)
                overlay.picture.push_back({row, col, square::PAD_COLORS[event.pad]});
        }
    }
}

// 64 particles thrown outwards and upwards from the four edges.
void start_confetti(OverlayState& overlay) {
    overlay.confetti.clear();
    overlay.confetti.reserve(64);
    for (int i = 0; i < GRID_SIZE; ++i) {
        // Distance from the middle, -7.5 to 7.5, so particles from the top and bottom edges fan
        // outwards. Those from the sides get the full 7.5 away from the centre. Each corner
        // belongs to two edges and starts two particles.
        const double spread = i - 7.5;
        const auto add = [&](double row, double column, double column_factor) {
            const double s = 0.4 + 0.6 * overlay.confetti_rng.uniform();
            const double k = 5 * overlay.confetti_rng.uniform();
            overlay.confetti.push_back({row, column, column_factor * s, -(2 + k)});
        };
        add(0, i, spread);
        add(15, i, spread);
        add(i, 0, -7.5);
        add(i, 15, 7.5);
    }
}

void set_row(DisplayOverlay& overlay, int row, double alpha, std::uint32_t rgb) {
    for (int column = 0; column < GRID_SIZE; ++column)
        overlay.set(row, column, alpha, rgb);
}

void count_in_digit(DisplayOverlay& out, const OverlayState& overlay, double now_ms) {
    const int digit = overlay.last_digit;
    if (digit < 1 || digit > 4)
        return;
    const double t = now_ms - overlay.digit_changed_ms;
    // The digit falls three rows in 90 ms: the offset is -2 at t = 0, 0 at t = 60 and 1 once
    // settled. Each glyph dot is doubled to 2 × 2, so the settled digit covers rows 1 to 14 and
    // columns 3 to 12. Rows above the grid during the fall are dropped by set.
    const int offset = t >= 0 && t < DIGIT_DROP_MS ? int(std::round(t / 30 - 3)) + 1 : 1;
    const std::uint32_t rgb = COUNT_IN_DIGIT_COLORS[std::size_t(digit - 1)];
    const auto& glyph = DIGIT_GLYPHS[std::size_t(digit - 1)];
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 5; ++c)
            if (glyph[std::size_t(r)][c] == '#')
                for (int a = 0; a < 2; ++a)
                    for (int b = 0; b < 2; ++b)
                        out.set(offset + 2 * r + a, 3 + 2 * c + b, 1, rgb);
}

// Plays the dropped take's picture: it fades in over 120 ms, holds until 200, shrinks to the
// centre by 680, and leaves four grey dots that fade by 860. Clearing first lets it override
// earlier effects. After 860 nothing is set, but replace still keeps the square hidden until the
// caller stops asking.
void take_picture(DisplayOverlay& out, const OverlayState& overlay, double t) {
    out.clear();
    out.replace = true;
    if (t < 200) {
        for (const PictureCell& cell : overlay.picture)
            out.set(cell.row, cell.column, std::clamp(t / 120, 0.0, 1.0), cell.colour);
    } else if (t < 680) {
        const double u = (t - 200) / 480;
        // Smoothstep, slow at both ends. At t = 440, u and h are 0.5, so a cell in row 1 is drawn
        // at 1 + 6.5 × 0.5 = 4.25, row 4.
        const double h = u * u * (3 - 2 * u);
        for (const PictureCell& cell : overlay.picture)
            out.set(int(std::round(cell.row + (7.5 - cell.row) * h)),
                    int(std::round(cell.column + (7.5 - cell.column) * h)), 1, cell.colour);
    } else if (t < 860) {
        const double alpha = std::max(0.0, 1 - (t - 680) / 180);
        for (const auto& [row, column] : {std::pair{7, 7}, {7, 8}, {8, 7}, {8, 8}})
            out.set(row, column, alpha, PICTURE_DOT_GREY);
    }
}

// A lit cell fades into the dark cell colour as its alpha falls; unlit windows show it in grey.
std::uint32_t cell_colour(const square::SquareCell& cell, bool lit) {
    if (!cell.lit)
        return CELL_OFF;
    const double alpha = std::isnan(cell.alpha) ? 0.0 : std::clamp(cell.alpha, 0.0, 1.0);
    const std::uint32_t rgb = lit ? cell.colour : grey_of(cell.colour);
    std::uint32_t out = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        // 31 is the channel value of CELL_OFF. A channel of 237 at alpha 0.3 becomes 71.1 + 21.7,
        // rounded to 93. NaN was turned into 0 above because it would pass through the clamp into
        // the integer cast.
        const double channel = double((rgb >> shift) & 0xFF) * alpha + 31 * (1 - alpha);
        out |= std::uint32_t(std::round(channel)) << shift;
    }
    return out;
}

bool volume_meter_shows(const model::Model& model, double now_ms) {
    const double t = now_ms - model.volume_change_ms;
    return model.volume_drag || (t >= 0 && t < VOLUME_METER_MS);
}

void volume_meter(square::SquareFrame& cells, double volume) {
    cells.fill({});
    // Lights whole bars to the nearest eighth: 0.5 gives four, while 0.05 rounds to none.
    const double bars = std::round(std::clamp(std::isnan(volume) ? 0.0 : volume, 0.0, 1.0) * 8);
    for (int j = 0; j < 8; ++j) {
        const std::uint32_t rgb = j < bars ? RING_WHITE : METER_OFF;
        // Bars stand in the odd columns with their feet in row 14. Their tops climb from row 12
        // for the first to row 1 for the last, so heights grow from 3 cells to 14.
        for (int row = 12 - int(std::round(11.0 * j / 7)); row <= 14; ++row)
            cells[std::size_t(row * GRID_SIZE + 2 * j + 1)] = {true, 1.0, rgb};
    }
}

void theme_banner(draw::DisplayList& list, text::FontContext& fonts, const model::Model& model,
                  double now_ms) {
    const double t = now_ms - model.theme_change_ms;
    // Written as a negated range so that a NaN time is rejected along with one before the change
    // or past the end.
    if (!(t >= 0 && t < THEME_BANNER_MS))
        return;
    // Rises over 170 ms, holds until 980 and reaches zero 420 ms later, at 1400. The box peaks at
    // 0.85 opacity while the name reaches full.
    const double v = t < 170 ? t / 170 : t < 980 ? 1.0 : 1 - (t - 980) / 420;
    // Height and width are copied as numbers because each text_layout call may invalidate the
    // reference from the one before.
    const float lh = text::text_layout(fonts, "Ag", 14, 0, false).lines[0].line_height;
    const std::string_view name = square::theme_name(model.square_state.theme);
    const float width = text::text_layout(fonts, name, 14, 0, false).width;
    list.commands.emplace_back(
        draw::FillPath{round_rect_path({22, 20, 38 + width, 24 + lh}, 6, draw::take_path(list)),
                       {},
                       colour(WINDOW_BACKGROUND, std::min(1.0, 0.85 * v)),
                       draw::FillRule::NonZero});
    text::draw_layout(fonts, list, {}, name, 30, 22, 14, 0, false, colour(RING_WHITE, v));
}

} // namespace

// The bounds check lets digits, confetti and the shrinking picture compute positions freely.
// Within the grid the last write wins, which is what gives later effects their priority.
void DisplayOverlay::set(int row, int column, double alpha, std::uint32_t colour) {
    if (row < 0 || row >= GRID_SIZE || column < 0 || column >= GRID_SIZE)
        return;
    cells[std::size_t(row * GRID_SIZE + column)] = {true, alpha, colour};
}

// Compares the model with what the previous call saw and stamps the start of each effect. It has
// to run before build_display_overlay in a frame, or a new effect would be timed from an old
// start.
void note_overlay_transitions(OverlayState& overlay, const model::Model& model, double now_ms) {
    const RecordState state = model.record_state;
    if (state != overlay.last_state) {
        if (state == RecordState::Recording) {
            overlay.record_started_ms = now_ms;
        } else if (state == RecordState::CountIn) {
            // Zero differs from the digits 1 to 4, so the check at the end sees a change in this
            // same call and the first digit drops at once, even if the last count-in ended on it.
            overlay.last_digit = 0;
        } else if (state == RecordState::Idle && overlay.last_state == RecordState::TakeReady &&
                   !model.dropped_take.empty()) {
            build_take_picture(overlay, model);
            overlay.picture_started_ms = now_ms;
        }
        // Leaving Recording for any other state throws confetti. This still needs the old state,
        // so last_state is updated after it.
        if (overlay.last_state == RecordState::Recording) {
            start_confetti(overlay);
            overlay.confetti_started_ms = now_ms;
        }
        overlay.last_state = state;
    }
    if (state == RecordState::CountIn && model.count_in_digit != overlay.last_digit) {
        overlay.last_digit = model.count_in_digit;
        overlay.digit_changed_ms = now_ms;
    }
}

DisplayOverlay build_display_overlay(const OverlayState& overlay, const model::Model& model, double now_ms) {
    DisplayOverlay out;
    const RecordState state = model.record_state;
    if (state == RecordState::CountIn) {
        out.replace = true;
        count_in_digit(out, overlay, now_ms);
    }

    // 1 on the beat, falling to 0 over 250 ms. Halfway, at 125 ms, the top row has alpha 0.3 + 0.1
    // = 0.4 while recording and 0.05 + 0.05 = 0.1 otherwise.
    const double beat =
        model.metronome ? std::max(0.0, 1 - (now_ms - model.last_beat_ms) / BEAT_PULSE_MS) : 0.0;
    if (state == RecordState::Recording) {
        const double t = now_ms - overlay.record_started_ms;
        if (t >= 0 && t < RECORD_FLASH_MS) {
            out.replace = true;
            for (int row = 0; row < GRID_SIZE; ++row)
                set_row(out, row, (1 - t / RECORD_FLASH_MS) * 0.18, RECORD_RED);
        }
        // Has to follow the flash, which fills row 0 too and would otherwise dim the recording
        // line.
        set_row(out, 0, std::max(0.0, 0.3 + 0.2 * beat), RECORD_RED);
    } else if (state != RecordState::CountIn && model.metronome) {
        set_row(out, 0, std::max(0.0, 0.05 + 0.1 * beat), RING_WHITE);
    }

    if (const double t = now_ms - overlay.confetti_started_ms; t >= 0 && t < CONFETTI_MS) {
        out.replace = true;
        const double tau = t / 1000;
        const double alpha = std::max(0.0, 1 - t / CONFETTI_MS);
        // Thrown upwards, then pulled back by the squared term: with row_speed -4 a particle is at
        // 3 × -4 × 0.25 + 16 × 0.0625 = -2 rows after 0.25 s. Those that leave the grid are
        // dropped by set.
        for (const ConfettiParticle& p : overlay.confetti)
            out.set(int(std::round(p.row + 3 * p.row_speed * tau + 16 * tau * tau)),
                    int(std::round(p.column + 3 * p.column_speed * tau)), alpha, RECORD_RED);
    }

    if (const double t = now_ms - overlay.picture_started_ms;
        t >= 0 && t < TAKE_PICTURE_MS && !overlay.picture.empty())
        take_picture(out, overlay, t);
    return out;
}

square::SquareFrame display_cells(model::Model& model, double now_ms) {
    square::SquareFrame cells;
    square::draw_square(cells, model.square_state, now_ms);
    note_overlay_transitions(model.overlay, model, now_ms);
    const DisplayOverlay overlay = build_display_overlay(model.overlay, model, now_ms);
    // With replace, cells the overlay does not set go dark; without it, the square shows through
    // them.
    if (overlay.replace)
        cells.fill({});
    for (std::size_t i = 0; i < CELL_COUNT; ++i)
        if (overlay.cells[i].present)
            cells[i] = {true, overlay.cells[i].alpha, overlay.cells[i].colour};
    if (volume_meter_shows(model, now_ms))
        volume_meter(cells, model.volume);
    return cells;
}

void draw_display(draw::DisplayList& list, text::FontContext& fonts, model::Model& model,
                  const WindowLayout& layout, double now_ms) {
    const double s = layout.display_size;
    const draw::Rect area{DISPLAY_ORIGIN, DISPLAY_ORIGIN, DISPLAY_ORIGIN + s, DISPLAY_ORIGIN + s};
    list.commands.emplace_back(draw::PushLayer{
        draw::squircle_path(area, 12, draw::take_path(list)), {}, model.lit ? 1.0f : float(UNLIT_OPACITY)});
    list.commands.emplace_back(draw::FillPath{draw::rect_path(area, draw::take_path(list)),
                                              {},
                                              colour(DISPLAY_BACKGROUND),
                                              draw::FillRule::NonZero});

    const square::SquareFrame cells = display_cells(model, now_ms);
    // The added 1 stands for the gap missing after the last cell: a display of 255 has a pitch of
    // 16 and cells of 15, and the last ends exactly at its edge.
    const double pitch = (s + 1) / GRID_SIZE;
    // Most cells are dark, and lit ones come in runs of one colour: a colour is converted once a run.
    std::uint32_t last_rgb = CELL_OFF;
    // Has to match last_rgb from the start, since a first cell in CELL_OFF skips the conversion
    // and uses this value as it is.
    draw::Rgba last_colour = colour(CELL_OFF);
    for (std::size_t i = 0; i < CELL_COUNT; ++i) {
        const double x = DISPLAY_ORIGIN + double(i % GRID_SIZE) * pitch;
        const double y = DISPLAY_ORIGIN + double(i / GRID_SIZE) * pitch;
        const std::uint32_t rgb = cell_colour(cells[i], model.lit);
        if (rgb != last_rgb) {
            last_rgb = rgb;
            last_colour = colour(rgb);
        }
        list.commands.emplace_back(
            std::in_place_type<draw::FillPath>,
            draw::rect_path({x, y, x + pitch - 1, y + pitch - 1}, draw::take_path(list)), draw::Transform{},
            last_colour, draw::FillRule::NonZero);
    }

    // Drawn before the layer is popped, so the banner is clipped to the display's shape and dims
    // with it when the window is unlit.
    theme_banner(list, fonts, model, now_ms);
    list.commands.emplace_back(draw::PopLayer{});
}

} // namespace ui

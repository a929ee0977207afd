/*
 * Draws the nine pads and registers their click targets. draw_pads first settles which cell each
 * pad shows in, then draws the pads one by one with the dragged pad last. For each, draw_pad asks
 * pad_position for the place, which may start or advance a glide, and then appends rings, body,
 * texts and reset button. The frame state carries cells and positions from one frame to the next,
 * so pad_position must read last_drawn before draw_pad overwrites it.
 */
#include "base/utf8.h"
#include "model/model.h"
#include "square/cells.h"
#include "ui/icons.h"
#include "ui/paint.h"
#include "ui/shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace ui {
namespace {

constexpr double PRESS_DOWN_MS = 80;
constexpr double PRESS_HOLD_MS = 110;
constexpr double COUNT_IN_PULSE_MS = 260;
constexpr double LEARN_BREATH_MS = 1600;
constexpr double CARET_BLINK_MS = 500;

// How far down a pad is, 0..1, d ms after its hit: down in 80 ms, held until 110, up by 190.
double press_amount(double d) {
    // A negative d gives 0, because the ease returns 0 for times up to 0.
    if (d < PRESS_HOLD_MS)
        return cubic_bezier_ease(PRESS_EASE, std::min(d / PRESS_DOWN_MS, 1.0));
    // The release reuses the 80 ms ease: at d = 190 the ratio is 1 and the amount is 0, where it
    // stays.
    return 1 - cubic_bezier_ease(PRESS_EASE, std::min((d - PRESS_HOLD_MS) / PRESS_DOWN_MS, 1.0));
}

// Scales by s about the point (cx, cy).
draw::Transform scale_about(double s, double cx, double cy) {
    // The offsets keep the centre fixed: s · cx + (cx − s · cx) = cx.
    return {s, 0, 0, s, cx - s * cx, cy - s * cy};
}

// The cell each pad shows in: its own, except that while a pad is dragged over another pad's cell
// that pad is shown in the dragged pad's cell, previewing the swap.
std::array<std::uint64_t, PAD_COUNT> displayed_cells(const Painter& p) {
    std::array<std::uint64_t, PAD_COUNT> cells{};
    for (std::size_t v = 0; v < PAD_COUNT; ++v)
        cells[v] = p.model.slot_of[v];
    const auto& drag = p.frame.pad_drag;
    // An index outside the pads counts as no drag, which also guards the slot_of lookup below.
    if (!drag || drag->pad >= PAD_COUNT)
        return cells;
    const double size = p.layout.pad_size;
    const double pitch = pad_pitch(p.layout);
    const std::uint64_t own = p.model.slot_of[drag->pad];
    // The column or row under the dragged pad's centre. With size 96 and pitch 104, a pad from
    // column 0 moved by 60 gives (48 + 60) / 104 = 1.04, so column 1; moved by 50 it stays in 0.
    // The clamp keeps a pad pulled off the grid in the nearest cell.
    const auto index = [&](double offset, std::uint64_t place) {
        return std::clamp(std::floor((size / 2 + pitch * double(place) + offset) / pitch), 0.0, 2.0);
    };
    const auto target = std::uint64_t(index(drag->dx, own % 3) + 3 * index(drag->dy, own / 3));
    if (target == own)
        return cells;
    // Only the returned cells change, not slot_of. The dragged pad keeps its own cell, because its
    // drag offset is measured from there.
    for (std::size_t v = 0; v < PAD_COUNT; ++v)
        if (v != drag->pad && p.model.slot_of[v] == target)
            cells[v] = own;
    return cells;
}

// Where pad v is drawn, relative to the grid's origin, and the glide bookkeeping that goes with it.
draw::Point pad_position(Painter& p, std::size_t v, std::uint64_t cell, bool dragged) {
    const draw::Point base = cell_offset(p.layout, cell);
    UiFrame& f = p.frame;
    if (dragged) {
        f.glide[v].reset();
        // The mark makes the first frame after release start a glide from where the pad was let
        // go, even if its cell is unchanged.
        f.last_cell[v] = {cell, DragMarker::Dragged};
        return {base.x + f.pad_drag->dx, base.y + f.pad_drag->dy};
    }
    const LastCell last = f.last_cell[v];
    // The glide starts from the last drawn place, so a pad redirected in mid-glide does not jump.
    // A pad that was never drawn appears in its cell at once.
    if (last.marker != DragMarker::NeverDrawn && (last.cell != cell || last.marker == DragMarker::Dragged) &&
        f.last_drawn[v])
        f.glide[v] = PadGlide{f.last_drawn[v]->x, f.last_drawn[v]->y, p.now_ms};
    // Recording the cell now keeps the next frame from starting the same glide again.
    f.last_cell[v] = {cell, DragMarker::NotDragged};
    if (!f.glide[v])
        return base;
    const PadGlide g = *f.glide[v];
    const double t = (p.now_ms - g.start_ms) / LAYOUT_TRANSITION_MS;
    if (t >= 1) {
        f.glide[v].reset();
        return base;
    }
    // The end point is worked out afresh each frame, so a glide also follows a layout switch that
    // changes the pitch.
    const double e = cubic_bezier_ease(LAYOUT_EASE, t);
    f.animating = true;
    return {g.from_x + (base.x - g.from_x) * e, g.from_y + (base.y - g.from_y) * e};
}

// Keys belong to cells, while learned notes and user sounds belong to pads, so moving a pad can
// change whether its key counts as a default.
bool shows_reset(const model::Model& m, std::size_t v) {
    const std::uint64_t cell = m.slot_of[v];
    return m.keys[cell] != model::DEFAULT_KEYS[cell] || m.learned_notes[v].has_value() ||
           m.user_sounds.contains(v);
}

void draw_pad(Painter& p, std::size_t v, std::uint64_t cell, bool dragged) {
    const model::Model& m = p.model;
    const double size = p.layout.pad_size;
    const bool wide = p.layout.wide;
    const draw::Point at = pad_position(p, v, cell, dragged);
    p.frame.last_drawn[v] = at;
    const double x = p.layout.pads_x + at.x;
    const double y = p.layout.pads_y + at.y;
    const draw::Rect rect{x, y, x + size, y + size};

    std::uint32_t fill = square::PAD_COLORS[v];
    std::uint32_t ink = PAD_INK_COLORS[v];
    double opacity = 1;
    if (!m.lit) {
        fill = grey_of(fill);
        ink = grey_of(ink);
        opacity = UNLIT_OPACITY;
    }

    const double since_hit = p.now_ms - m.pad_hit_ms[v];
    const double press = std::clamp(press_amount(since_hit), 0.0, 1.0);
    const double pulse_t = (p.now_ms - m.count_in_digit_ms) / COUNT_IN_PULSE_MS;
    // Falls from 0.06 to 0 over 260 ms. As 255 · 0.06 = 15.3, a pulse begins with the same lift as
    // a hit; a hit in its first 110 ms takes precedence.
    const double pulse =
        pulse_t >= 0 && pulse_t < 1 ? 0.06 * (1 - cubic_bezier_ease(PRESS_EASE, pulse_t)) : 0.0;
    const double lift = since_hit < PRESS_HOLD_MS ? 15.3 : 255 * pulse;
    const std::uint32_t body = brighten(fill, lift);
    const std::uint32_t label = brighten(ink, lift);

    // The target is the unscaled square, so the press and drag scaling below does not move its
    // edges.
    p.item(rect, {ItemTag::Pad, std::uint8_t(v)});
    const draw::Transform t =
        scale_about(dragged ? 1.06 : 1 - 0.06 * press, (rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2);

    // The corner radius grows with the rectangle (12 + 4 = 16), which keeps the ring concentric
    // with the body.
    if (press > 0.001)
        p.stroke(draw::squircle_path(grown(rect, 4), 16, p.reuse()), 2,
                 colour(fill, std::min(1.0, press * opacity)), t);
    const bool learning = m.learn_pad == v;
    if (learning) {
        const double phase = std::fmod(p.now_ms, LEARN_BREATH_MS) / LEARN_BREATH_MS;
        // Swings between 1 at phase 0 and 1 − 0.65 = 0.35 at phase 0.5.
        const double breath = 1 - 0.65 * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * phase));
        p.stroke(draw::squircle_path(grown(rect, 4), 16, p.reuse()), 2, colour(fill, breath * opacity), t);
    }
    if (m.drop_hover_window || m.drop_hover_pad == v)
        p.stroke(draw::squircle_path(grown(rect, 2.75), 14.75, p.reuse()), 1.5, colour(RING_WHITE, opacity),
                 t);
    p.fill(draw::squircle_path(rect, 12, p.reuse()), colour(body, opacity), t);

    const draw::Rgba ink_colour = colour(label, opacity);
    const double lh = p.line_height;
    const double name_x = x + (wide ? 9 : 10);
    const double name_y = y + size - (wide ? 6 : 8) - lh;
    if (learning) {
        if (std::int64_t(std::floor(p.now_ms / CARET_BLINK_MS)) % 2 == 0) {
            const double o = wide ? 10 : 12;
            p.fill(round_rect_path({x + o, y + o, x + o + 3, y + o + 34}, 1.5, p.reuse()), ink_colour, t);
        }
        p.text("or MIDI", name_x, name_y, 14, ink_colour, false, 0, t);
        p.text("Any key", name_x, name_y - lh, 14, ink_colour, false, 0, t);
        // A learning pad shows neither key nor reset button, so it has no Reset target either.
        return;
    }

    // Uses the pad's real cell, not the displayed one, so the label does not change during a swap
    // preview.
    p.text(base::utf8_of(m.keys[m.slot_of[v]]), x + (wide ? 7 : 9), y + (wide ? 5 : 7), 40, ink_colour, false,
           -0.8f, t);
    const auto& feedback = p.inputs.learned_feedback;
    if (feedback && feedback->pad == v)
        p.text("MIDI " + std::to_string(feedback->note), name_x, name_y, 14,
               colour(label, std::min(1.0, 0.6 * opacity)), false, 0, t);
    else
        p.text(m.pad_names[v], name_x, name_y, 14, ink_colour, false, 0, t);

    if (shows_reset(m, v)) {
        const double cx = x + size - 19;
        const double cy = y + 19;
        // Added after the pad's own item, so the backward search in hit_test finds the button
        // first.
        p.item({cx - 12, cy - 12, cx + 12, cy + 12}, {ItemTag::Reset, std::uint8_t(v)});
        p.fill(circle_path(cx, cy, 12, p.reuse()), colour(label, std::min(1.0, 0.18 * opacity)), t);
        // Scaling by 13/14 takes the icon box's centre from 7 to 6.5, and the translation then
        // puts it on (cx, cy). The pad's transform comes last, so the icon shrinks and grows with
        // the pad.
        const draw::Transform icon = t * draw::Transform::translation(cx - 6.5, cy - 6.5) *
                                     draw::Transform::scaling(13.0 / 14, 13.0 / 14);
        p.stroke(reset_arrow_icon(), 1.6, ink_colour, icon);
    }
}

} // namespace

void draw_pads(Painter& p) {
    const std::array<std::uint64_t, PAD_COUNT> cells = displayed_cells(p);
    const auto& drag = p.frame.pad_drag;
    // PAD_COUNT stands for no dragged pad.
    const std::size_t dragged = drag && drag->pad < PAD_COUNT ? std::size_t(drag->pad) : PAD_COUNT;
    for (std::size_t v = 0; v < PAD_COUNT; ++v)
        if (v != dragged)
            draw_pad(p, v, cells[v], false);
    // Drawn last, the dragged pad lies over the others and its click targets win.
    if (dragged < PAD_COUNT)
        draw_pad(p, dragged, cells[dragged], true);
}

} // namespace ui

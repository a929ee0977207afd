#include "ui/window.h"

#include "model/model.h"
#include "ui/display.h"
#include "ui/paint.h"
#include "ui/shapes.h"

#include <algorithm>

namespace ui {
namespace {

constexpr double WINDOW_RADIUS = 20;
// The focus ring's centre line lies this far outside the control.
constexpr double FOCUS_RING_GAP = 5;

// The ring just inside the window's outline, and the right-edge handle's targets and grip.
void draw_border(Painter& p) {
    const double w = p.layout.width;
    const double h = p.layout.height;
    const double inset = p.model.lit ? 1.5 : 1.0;
    draw::Path ring = draw::squircle_path({0, 0, w, h}, WINDOW_RADIUS, p.reuse());
    ring = draw::squircle_path({inset, inset, w - inset, h - inset}, WINDOW_RADIUS - inset, std::move(ring));
    p.fill(std::move(ring), p.model.lit ? colour(RING_WHITE, 0.40) : draw::rgb_hex(RING_WHITE, 26.0f / 255),
           {}, draw::FillRule::EvenOdd);

    p.item({w - 8, 16, w, h - 16}, {ItemTag::Edge});
    p.item({w - 18, h - 10, w, h}, {ItemTag::Edge});
    if (p.frame.edge_hover || p.frame.edge_drag)
        p.fill(round_rect_path({w - 6, h / 2 - 24, w - 2, h / 2 + 8}, 2, p.reuse()),
               draw::rgb_hex(RING_WHITE, 128.0f / 255));
}

// A ring just outside the control a screen reader focused, so that the focus is seen too.
void draw_focus_ring(Painter& p) {
    if (!p.inputs.focus_ring)
        return;
    const auto& items = p.frame.items;
    auto it = std::find_if(items.begin(), items.end(),
                           [&](const UiItem& item) { return item.kind == *p.inputs.focus_ring; });
    if (it == items.end())
        return;
    const ItemTag tag = it->kind.tag;
    const double corner = tag == ItemTag::Pad || tag == ItemTag::Reset || tag == ItemTag::Square ? 12 : 6;
    const draw::Rect r{it->x0, it->y0, it->x1, it->y1};
    p.stroke(draw::squircle_path(grown(r, FOCUS_RING_GAP), corner + FOCUS_RING_GAP, p.reuse()), 2,
             colour(RING_WHITE));
}

} // namespace

void draw_main_window(draw::DisplayList& list, text::FontContext& fonts, model::Model& model, UiFrame& frame,
                      const DrawInputs& inputs, double now_ms) {
    // A frame has about 300 commands; room for them up front spares the list's regrowth.
    list.commands.reserve(list.commands.size() + 320);
    Painter p{list, fonts, model, frame, inputs, compute_layout(model, now_ms), now_ms, 0};
    p.line_height = text::text_layout(fonts, "Ag", 14, 0, false).lines[0].line_height;
    frame.items.clear();
    frame.animating = layout_switching(model.previous_layout, model.layout_switch_ms, now_ms);

    p.fill(draw::squircle_path({0, 0, p.layout.width, p.layout.height}, WINDOW_RADIUS, p.reuse()),
           colour(WINDOW_BACKGROUND));

    const double s = p.layout.display_size;
    p.item({DISPLAY_ORIGIN, DISPLAY_ORIGIN, DISPLAY_ORIGIN + s, DISPLAY_ORIGIN + s}, {ItemTag::Square});
    draw_display(list, fonts, model, p.layout, now_ms);

    draw_pads(p);
    draw_bar(p);
    draw_focus_ring(p);
    draw_border(p);
}

} // namespace ui

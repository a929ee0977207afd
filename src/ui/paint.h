#pragma once

// Shared by the parts of the main window's drawing; not part of the folder's interface.

#include "draw/display_list.h"
#include "text/layout.h"
#include "ui/colours.h"
#include "ui/items.h"
#include "ui/layout.h"
#include "ui/window.h"

#include <string_view>

namespace ui {

struct Painter {
    draw::DisplayList& list;
    text::FontContext& fonts;
    model::Model& model;
    UiFrame& frame;
    const DrawInputs& inputs;
    WindowLayout layout;
    double now_ms = 0;
    double line_height = 0; // LH: the line height of "Ag" at size 14

    void item(const draw::Rect& r, UiItemKind kind) { frame.items.push_back({r.x0, r.y0, r.x1, r.y1, kind}); }

    // An empty path to build into, with the memory of the list's earlier frames.
    draw::Path reuse() { return draw::take_path(list); }

    void fill(draw::Path&& path, const draw::Rgba& c, const draw::Transform& t = {},
              draw::FillRule rule = draw::FillRule::NonZero) {
        list.commands.emplace_back(draw::FillPath{std::move(path), t, c, rule});
    }
    // A kept path (an icon) is copied into reused memory.
    void fill(const draw::Path& path, const draw::Rgba& c, const draw::Transform& t = {},
              draw::FillRule rule = draw::FillRule::NonZero) {
        fill(copy(path), c, t, rule);
    }

    void stroke(draw::Path&& path, double width, const draw::Rgba& c, const draw::Transform& t = {}) {
        draw::StrokeStyle style;
        style.width = width;
        list.commands.emplace_back(draw::StrokePath{std::move(path), style, t, c});
    }
    void stroke(const draw::Path& path, double width, const draw::Rgba& c, const draw::Transform& t = {}) {
        stroke(copy(path), width, c, t);
    }

    draw::Path copy(const draw::Path& path) {
        draw::Path out = reuse();
        out.assign(path.begin(), path.end());
        return out;
    }

    // Draws the text with its layout's top-left corner at (x, y); returns the layout's width.
    double text(std::string_view s, double x, double y, float size, const draw::Rgba& c, bool tabular = false,
                float spacing = 0, const draw::Transform& t = {}) {
        return text::draw_layout(fonts, list, t, s, x, y, size, spacing, tabular, c).width;
    }

    double text_width(std::string_view s, float size, bool tabular = false) {
        return text::text_layout(fonts, s, size, 0, tabular).width;
    }
};

void draw_pads(Painter& p);
void draw_bar(Painter& p);

} // namespace ui

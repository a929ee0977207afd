#pragma once

#include "render/rasterise.h"
#include "text/layout.h"
#include "ui/ui.h"
#include "windowpng/scenes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace ui_test {

// One font context for the whole test program, as the UI thread has one.
inline text::FontContext& fonts() {
    static text::FontContext context = text::make_font_context();
    return context;
}

inline windowpng::Scene scene(std::string_view name, bool wide = false) {
    return *windowpng::make_scene(name, wide, fonts());
}

inline draw::DisplayList draw(windowpng::Scene& s, double now_ms) {
    draw::DisplayList list;
    ui::draw_main_window(list, fonts(), s.model, s.frame, s.inputs, now_ms);
    return list;
}

inline draw::DisplayList draw(windowpng::Scene& s) {
    return draw(s, s.now_ms);
}

// The pixel at (x, y) of an RGBA buffer as 0xAARRGGBB (premultiplied).
inline std::uint32_t pixel(const render::PixelBuffer& p, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* px = &p.rgba[(std::size_t(y) * p.width + x) * 4];
    return std::uint32_t(px[3]) << 24 | std::uint32_t(px[0]) << 16 | std::uint32_t(px[1]) << 8 | px[2];
}

// The rectangle of the first item of that kind, or none.
inline const ui::UiItem* find_item(const ui::UiFrame& frame, ui::UiItemKind kind) {
    for (const ui::UiItem& item : frame.items)
        if (item.kind == kind)
            return &item;
    return nullptr;
}

// Every scene of the window tool, tall and wide, for parameterised tests, and their test names.
inline std::vector<std::tuple<std::string_view, bool>> every_scene() {
    std::vector<std::tuple<std::string_view, bool>> out;
    for (const windowpng::SceneInfo& s : windowpng::scene_list())
        for (const bool wide : {false, true})
            out.emplace_back(s.name, wide);
    return out;
}
template <class Info> std::string scene_test_name(const Info& info) {
    return std::string(std::get<0>(info.param)) + (std::get<1>(info.param) ? "_wide" : "_tall");
}

} // namespace ui_test

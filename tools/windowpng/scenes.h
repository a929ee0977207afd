#pragma once

// Named states of the main window, drawn the way the program draws them, for the windowpng tool,
// the drawing's golden tests and its benchmark.

#include "draw/display_list.h"
#include "model/model.h"
#include "render/rasterise.h"
#include "text/layout.h"
#include "ui/items.h"
#include "ui/window.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace windowpng {

// The frame time of every scene; the transitions a scene needs (a count-in, a stopped recording)
// are drawn as earlier frames so that the overlays see them happen.
inline constexpr double SCENE_NOW_MS = 96000;

struct Scene {
    model::Model model;
    ui::UiFrame frame;
    ui::DrawInputs inputs;
    double now_ms = SCENE_NOW_MS;
};

struct SceneInfo {
    std::string_view name;
    std::string_view description;
};

// Every scene, in the order the tool lists them.
const std::vector<SceneInfo>& scene_list();

// The scene of that name in the tall or wide layout, with its history drawn; none for an unknown name.
std::optional<Scene> make_scene(std::string_view name, bool wide, text::FontContext& fonts);

// Draws the scene's frame at its time into a fresh list.
draw::DisplayList draw_scene(Scene& scene, text::FontContext& fonts);

// The frame rendered at `scale` device pixels per logical pixel: the window's whole layout size
// rounded up, premultiplied RGBA.
render::PixelBuffer render_frame(const draw::DisplayList& list, const Scene& scene, double scale);

// Writes premultiplied RGBA pixels as a PNG file. False, with a message on stderr, on failure.
bool write_png(const std::filesystem::path& path, const render::PixelBuffer& pixels);

} // namespace windowpng

// windowpng: draws the main window in a named state and writes it as a PNG file, so that a person
// (or a test) can look at the window without starting the program.
//
//   windowpng --scene NAME [--wide] [--scale N] --out FILE
//   windowpng --all DIR      every scene, tall and wide, at scales 1 and 2: DIR/NAME-tall@1x.png ...
//   windowpng --list         the scenes and what they show
#include "text/layout.h"
#include "windowpng/scenes.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace {

// Returns 2 for a wrong command line, so that a script can tell it from the 1 that main returns
// when a picture could not be made.
int usage(const char* problem) {
    std::fprintf(stderr,
                 "windowpng: %s\n"
                 "usage: windowpng --scene NAME [--wide] [--scale N] --out FILE\n"
                 "       windowpng --all DIR\n"
                 "       windowpng --list\n",
                 problem);
    return 2;
}

// Takes one picture through all its steps: make_scene builds the state, draw_scene turns it into a
// display list, and render_frame makes pixels of that list at the given scale. Each failure prints
// its own message, so callers only pass on the result.
bool write_scene(std::string_view name, bool wide, double scale, const std::filesystem::path& out,
                 text::FontContext& fonts) {
    std::optional<windowpng::Scene> scene = windowpng::make_scene(name, wide, fonts);
    if (!scene) {
        // A string_view need not end in a zero byte, so the length is passed along with the
        // pointer.
        std::fprintf(stderr, "windowpng: no scene named %.*s (see --list)\n", int(name.size()), name.data());
        return false;
    }
    const draw::DisplayList list = windowpng::draw_scene(*scene, fonts);
    return windowpng::write_png(out, windowpng::render_frame(list, *scene, scale));
}

} // namespace

// When several modes are given, --list wins over --all, and --all wins over --scene and --out;
// --wide and --scale then have no effect.
int main(int argc, char** argv) {
    std::string scene, out, all;
    bool wide = false, list = false;
    double scale = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        // A flag that needs a value but stands last matches none of its branches and ends in the
        // error at the bottom of the chain.
        const bool has_value = i + 1 < argc;
        if (flag == "--wide") {
            wide = true;
        } else if (flag == "--list") {
            list = true;
        } else if (flag == "--scene" && has_value) {
            scene = argv[++i];
        } else if (flag == "--out" && has_value) {
            out = argv[++i];
        } else if (flag == "--all" && has_value) {
            all = argv[++i];
        } else if (flag == "--scale" && has_value) {
            const std::string_view value = argv[++i];
            // The end pointer must reach the end of the text, or "2x" would pass as 2. The range
            // is written as a negated condition so that NaN, for which each comparison is false,
            // is refused too.
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), scale);
            if (error != std::errc() || end != value.data() + value.size() || !(scale > 0 && scale <= 8))
                return usage("--scale takes a number above 0, at most 8");
        } else {
            return usage(("unknown option or missing value: " + std::string(flag)).c_str());
        }
    }

    if (list) {
        for (const windowpng::SceneInfo& s : windowpng::scene_list())
            std::printf("%-10.*s %.*s\n", int(s.name.size()), s.name.data(), int(s.description.size()),
                        s.description.data());
        return 0;
    }
    // Made after --list has returned, since the list needs no fonts, and shared by all the
    // pictures of one run.
    text::FontContext fonts = text::make_font_context();
    if (!all.empty()) {
        std::error_code error;
        std::filesystem::create_directories(all, error);
        if (error) {
            std::fprintf(stderr, "windowpng: cannot create %s: %s\n", all.c_str(), error.message().c_str());
            return 1;
        }
        int written = 0;
        for (const windowpng::SceneInfo& s : windowpng::scene_list())
            for (const bool w : {false, true})
                for (const int k : {1, 2}) {
                    // The scale is an int here so that the name reads "2x"; it becomes a double
                    // only in the call to write_scene.
                    const std::string file =
                        std::string(s.name) + (w ? "-wide@" : "-tall@") + std::to_string(k) + "x.png";
                    if (!write_scene(s.name, w, k, std::filesystem::path(all) / file, fonts))
                        return 1;
                    ++written;
                }
        std::printf("windowpng: wrote %d pictures into %s\n", written, all.c_str());
        return 0;
    }
    if (scene.empty() || out.empty())
        return usage("--scene and --out are needed (or --all, or --list)");
    return write_scene(scene, wide, scale, out, fonts) ? 0 : 1;
}

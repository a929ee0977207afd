// Every scene's frame kept as a text file: one line per command (its kind, bounds and fingerprint),
// the display's inside folded into one line, and the click targets. A difference means the
// drawing changed: when the change is meant, regenerate with QUILLON_GOLDEN=1 and review the new
// files like code (tools/windowpng draws the same scenes as pictures).
#include "ui_test_support.h"

#include "render/summary.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

constexpr const char* KIND_NAMES[] = {"FillPath", "StrokePath", "PushLayer", "PopLayer", "GlyphRun", "Image"};

// The presenter's fingerprint, except that a glyph run's font is named by its size in bytes
// rather than by its id, which depends on the order fonts were loaded in.
std::uint64_t stable_fingerprint(const draw::DrawCmd& command) {
    if (const auto* run = std::get_if<draw::GlyphRun>(&command)) {
        draw::GlyphRun copy = *run;
        copy.font.data = nullptr;
        return render::fingerprint_command(copy) ^ (run->font.data ? run->font.data->bytes.size() : 0);
    }
    return render::fingerprint_command(command);
}

std::string line_of(const draw::DrawCmd& command) {
    const draw::Rect b = draw::draw_cmd_bounds(command);
    char text[160];
    std::snprintf(text, sizeof text, "%-10s %8.2f %8.2f %8.2f %8.2f %016" PRIx64, KIND_NAMES[command.index()],
                  b.x0, b.y0, b.x1, b.y1, stable_fingerprint(command));
    return text;
}

std::string golden_text(std::string_view name, bool wide) {
    windowpng::Scene s = ui_test::scene(name, wide);
    const draw::DisplayList list = ui_test::draw(s);
    std::ostringstream out;
    out << "# " << name << ", " << (wide ? "wide" : "tall") << ", at " << s.now_ms
        << " ms: " << list.commands.size() << " commands\n";
    // The display is the first layer: its cells and overlays become one line.
    std::size_t i = 0;
    for (; i < list.commands.size(); ++i) {
        out << line_of(list.commands[i]) << "\n";
        if (std::holds_alternative<draw::PushLayer>(list.commands[i]))
            break;
    }
    std::uint64_t display = 0;
    std::size_t count = 0;
    for (++i; i < list.commands.size() && !std::holds_alternative<draw::PopLayer>(list.commands[i]);
         ++i, ++count)
        display = display * 1099511628211ull ^ stable_fingerprint(list.commands[i]);
    char folded[80];
    std::snprintf(folded, sizeof folded, "display    %zu commands %016" PRIx64, count, display);
    out << folded << "\n";
    for (; i < list.commands.size(); ++i)
        out << line_of(list.commands[i]) << "\n";
    out << "# items\n";
    for (const ui::UiItem& item : s.frame.items) {
        char text[120];
        std::snprintf(text, sizeof text, "%-10s %8.2f %8.2f %8.2f %8.2f",
                      ui::item_kind_text(item.kind).c_str(), item.x0, item.y0, item.x1, item.y1);
        out << text << "\n";
    }
    return out.str();
}

std::string first_difference(const std::string& expected, const std::string& actual) {
    std::istringstream a(expected), b(actual);
    std::string la, lb;
    for (int line = 1;; ++line) {
        const bool more_a = bool(std::getline(a, la));
        const bool more_b = bool(std::getline(b, lb));
        if (!more_a && !more_b)
            return "";
        if (la != lb || more_a != more_b)
            return "line " + std::to_string(line) + "\n  expected: " + la + "\n  actual:   " + lb;
    }
}

class Golden : public testing::TestWithParam<std::tuple<std::string_view, bool>> {};

TEST_P(Golden, FrameMatchesTheKeptFile) {
    const auto [name, wide] = GetParam();
    const std::string actual = golden_text(name, wide);
    const std::filesystem::path path = std::filesystem::path(QUILLON_UI_GOLDEN_DIR) /
                                       (std::string(name) + (wide ? "-wide.txt" : "-tall.txt"));
    if (const char* regen = std::getenv("QUILLON_GOLDEN"); regen && std::string_view(regen) == "1") {
        std::ofstream(path, std::ios::binary) << actual;
        GTEST_SKIP() << "regenerated " << path;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "missing " << path << "; run with QUILLON_GOLDEN=1 to create it";
    const std::string expected{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_TRUE(expected == actual) << "the frame differs from " << path << " at "
                                    << first_difference(expected, actual) << "\n(windowpng --scene " << name
                                    << (wide ? " --wide" : "") << " --out FILE draws it)";
}

INSTANTIATE_TEST_SUITE_P(Window, Golden, testing::ValuesIn(ui_test::every_scene()),
                         [](const auto& info) { return ui_test::scene_test_name(info); });

} // namespace

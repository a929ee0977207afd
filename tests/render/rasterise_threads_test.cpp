#include "render/rasterise.h"

#include "test_font.h"

#include <gtest/gtest.h>

#include <thread>

// Cairo is not built with ThreadSanitizer: it recycles its objects through pools guarded by its own
// atomic operations, which the sanitizer cannot see. Races reported inside it are not ours.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libcairo.so\n";
}

namespace {

// A list with paths, layers and glyph runs, so that threads share font faces.
draw::DisplayList busy_list(const draw::FontRef& font) {
    draw::DisplayList list;
    const std::uint32_t a = render_test::glyph_of(U'A'), g = render_test::glyph_of(U'g');
    for (int i = 0; i < 12; ++i) {
        const double x = 10.0 * i;
        draw::push_filled_rounded_rect(list, {x, 0, x + 30, 30}, 0x3366CC + std::uint32_t(i));
        list.commands.emplace_back(draw::PushLayer{draw::squircle_path({x, 20, x + 40, 60}, 8), {}, 0.6f});
        draw::push_glyph_run(list, font, draw::Transform::translation(x, 50), {1, 1, 1, 0.8f}, 14 + float(i),
                             {{a, 0, 0}, {g, 9, 0}});
        list.commands.emplace_back(draw::PopLayer{});
    }
    return list;
}

TEST(RenderDisplayListThreads, ConcurrentCallsGiveTheSerialResult) {
    // Font data of its own, so that the threads are the first to load its face.
    const draw::FontRef font{draw::make_font_data(render_test::test_font().data->bytes), 0};
    const draw::DisplayList list = busy_list(font);
    std::vector<render::PixelBuffer> results(4);
    {
        std::vector<std::jthread> threads;
        for (auto& result : results)
            threads.emplace_back([&list, &result] {
                for (int i = 0; i < 5; ++i)
                    result = render::render_display_list(list, 0, 0, 160, 80, 1.5);
            });
    }
    const render::PixelBuffer reference = render::render_display_list(list, 0, 0, 160, 80, 1.5);
    for (const auto& result : results)
        EXPECT_EQ(result.rgba, reference.rgba);
}

} // namespace

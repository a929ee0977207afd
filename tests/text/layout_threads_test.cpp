#include "text/text.h"

#include <gtest/gtest.h>

#include <thread>

// fontconfig keeps a few bytes of its parsed configuration nowhere reachable; not ours to free.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

// HarfBuzz and fontconfig are not built with ThreadSanitizer; HarfBuzz loads font tables lazily
// behind its own atomic operations, which the sanitizer cannot see.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libharfbuzz.so\nrace:libfontconfig.so\n";
}

namespace {

// Two threads with a context each, both reaching the shared faces (also the system ones) at once.
TEST(FontContextThreads, ContextsOnSeveralThreadsShareTheFaces) {
    const std::vector<std::string> texts = {"Quillon 120 BPM", "\u0416\u0418\u0412", "Snare \u00e9\u0301",
                                            "\u03a9 x"};
    std::vector<std::vector<float>> widths(2);
    {
        std::vector<std::jthread> threads;
        for (auto& out : widths)
            threads.emplace_back([&texts, &out] {
                text::FontContext fonts = text::make_font_context();
                for (int round = 0; round < 20; ++round)
                    for (const std::string& t : texts)
                        out.push_back(
                            text::text_layout(fonts, t + std::to_string(round), 14, 0, false).width);
            });
    }
    EXPECT_EQ(widths[0], widths[1]);
}

} // namespace

// Short sequences of frames kept as text files. A difference means the pictures changed: when the
// change is meant, regenerate with QUILLON_GOLDEN=1 and review the new files like code.
#include "square_test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using namespace square;
using namespace square_test;

// One kept sequence. The file name is relative to the golden directory, and its part before the
// first dot also becomes the test's name, so two scenarios must not share it.
struct Scenario {
    const char* file;
    SquareTheme theme;
    int pad;
    double strength;
};

constexpr double HIT_MS = 9000; // the display is asleep by then, so the hit wakes it
constexpr double FRAME_MS = 25;
constexpr int FRAMES = 40;

// A hit, then 40 frames of 25 ms.
std::string play(const Scenario& s) {
    // A fresh state with a fixed seed on each call lets two calls with the same scenario be
    // compared as text.
    SquareState state = new_square_state(0, SEED);
    set_square_theme(state, s.theme);
    square_on_hit(state, s.pad, HIT_MS, s.strength);
    GoldenText golden;
    // Counting from 1 puts the first frame at 9025 and the last at 10000, with none at the moment
    // of the hit.
    for (int k = 1; k <= FRAMES; ++k) {
        const double now = HIT_MS + FRAME_MS * k;
        // first_difference looks for lines that begin with "frame " to name the place, so the
        // label has to keep that prefix.
        golden.add_frame("frame " + std::to_string(k) + " at " + std::to_string(int(now)),
                         frame_at(state, now));
    }
    std::ostringstream heading;
    heading << theme_name(s.theme) << ": pad " << s.pad << " at strength " << s.strength << ", " << HIT_MS
            << " ms after start, then " << FRAMES << " frames of " << FRAME_MS << " ms";
    return golden.text(heading.str());
}

// Reads both texts in step and describes the first line that differs, with the last frame label
// seen in the expected text. Returns an empty string when both run out together.
std::string first_difference(const std::string& expected, const std::string& actual) {
    std::istringstream a(expected), b(actual);
    std::string la, lb, frame;
    for (int line = 1;; ++line) {
        const bool more_a = bool(std::getline(a, la));
        const bool more_b = bool(std::getline(b, lb));
        if (!more_a && !more_b)
            return "";
        if (la.starts_with("frame "))
            frame = la;
        // After one text has ended, its string may be empty or hold an old line that happens to
        // match, so a difference in length is tested separately.
        if (la != lb || more_a != more_b)
            return "line " + std::to_string(line) + " (" + frame + ")\n  expected: " + la +
                   "\n  actual:   " + lb;
    }
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Scenario; otherwise failures print the raw bytes of the struct.
void PrintTo(const Scenario& s, std::ostream* out) {
    *out << s.file;
}

class SquareGolden : public testing::TestWithParam<Scenario> {};

TEST_P(SquareGolden, FramesMatchTheKeptFile) {
    const Scenario& s = GetParam();
    const std::string actual = play(s);
    EXPECT_EQ(actual, play(s)) << "the same state, hits and times must give the same cells";

    const std::filesystem::path path = std::filesystem::path(QUILLON_SQUARE_GOLDEN_DIR) / s.file;
    // The null test comes first because a string_view must not be built from a null pointer.
    // Values other than exactly "1" leave the kept files alone.
    if (const char* regen = std::getenv("QUILLON_GOLDEN"); regen && std::string_view(regen) == "1") {
        // Binary mode here and in the read below keeps line ends unchanged on Windows. The
        // temporary stream is closed at the end of this statement, before the skip leaves the
        // test.
        std::ofstream(path, std::ios::binary) << actual;
        GTEST_SKIP() << "regenerated " << path;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "missing " << path << "; run with QUILLON_GOLDEN=1 to create it";
    const std::string expected{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Comparing inside EXPECT_TRUE keeps both long texts out of the failure message, which shows
    // just the first differing line.
    EXPECT_TRUE(expected == actual) << "frames differ from " << path << " at "
                                    << first_difference(expected, actual);
}

INSTANTIATE_TEST_SUITE_P(Themes, SquareGolden,
                         testing::Values(Scenario{"ripples_snare.txt", SquareTheme::Ripples, PAD_SNARE, 1.0},
                                         Scenario{"face_hat.txt", SquareTheme::Face, PAD_HAT, 1.0},
                                         Scenario{"fighters_808.txt", SquareTheme::Fighters, PAD_808, 1.0},
                                         Scenario{"drummer_clap.txt", SquareTheme::Drummer, PAD_CLAP, 1.0},
                                         Scenario{"aquarium_kick.txt", SquareTheme::Aquarium, PAD_KICK, 0.6}),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             // GoogleTest does not accept a dot in a test name, so "face_hat.txt"
                             // becomes "face_hat".
                             return name.substr(0, name.find('.'));
                         });

TEST(SquareDeterminism, TheSameHitsAndTimesGiveTheSameCells) {
    auto run = [](SquareTheme theme) {
        SquareState state = new_square_state(500, 1234);
        set_square_theme(state, theme);
        std::vector<SquareFrame> frames;
        for (int i = 0; i < 300; ++i) {
            const double now = 600 + 16.667 * i;
            // Every seventh frame gets a hit just before it is drawn, at the same time. The pads
            // take turns, and strengths run 0, 0.5, 1, 0.25, 0.75 and repeat.
            if (i % 7 == 0)
                square_on_hit(state, (i / 7) % PAD_COUNT, now, (i % 5) / 4.0);
            frames.push_back(frame_at(state, now));
        }
        return frames;
    };
    // The cast relies on the themes being numbered from 0 without gaps up to THEME_COUNT - 1.
    for (int t = 0; t < THEME_COUNT; ++t) {
        const auto first = run(SquareTheme(t));
        const auto second = run(SquareTheme(t));
        for (std::size_t i = 0; i < first.size(); ++i)
            ASSERT_TRUE(same_cells(first[i], second[i])) << theme_name(SquareTheme(t)) << " frame " << i;
    }
}

} // namespace

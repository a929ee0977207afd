// The scene themes draw the same cells for the same hits and time whatever the frame rate before
// it: the drawing that changes a scene (landing blasts, pruning lists, swimming fish) must not
// depend on how many frames were drawn on the way.
#include "square_test_support.h"

#include <gtest/gtest.h>
#include <random>

namespace {

using namespace square;
using namespace square_test;

constexpr double START_MS = 1000;
constexpr double END_MS = 7000;

// A busy, uneven performance: every pad, soft and hard, some hits at the same instant.
std::vector<TimedHit> performance() {
    std::mt19937 random(19);
    std::vector<TimedHit> hits;
    for (double t = START_MS; t < END_MS;) {
        hits.push_back({t, int(random() % PAD_COUNT), (random() % 100) / 99.0});
        t += double(random() % 4 == 0 ? 0 : 1 + random() % 180) + (random() % 1000) / 1000.0;
    }
    return hits;
}

std::vector<double> checkpoints(double every_ms) {
    std::vector<double> times;
    for (double t = START_MS; t <= END_MS; t += every_ms)
        times.push_back(t);
    return times;
}

// Frame times from START to END: every checkpoint, plus frames in between at most max_gap apart.
std::vector<double> frames_with_gaps(double check_every_ms, double min_gap, double max_gap, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> gap(min_gap, max_gap);
    std::vector<double> times;
    for (double check : checkpoints(check_every_ms)) {
        while (!times.empty() && times.back() + max_gap < check)
            times.push_back(times.back() + gap(random));
        times.push_back(check);
    }
    return times;
}

// The frames at the checkpoints, drawn among the others.
std::vector<SquareFrame> at_checkpoints(SquareTheme theme, double check_every_ms,
                                        const std::vector<double>& frame_times) {
    const auto frames = play_frames(theme, performance(), frame_times);
    std::vector<SquareFrame> checked;
    const auto checks = checkpoints(check_every_ms);
    for (std::size_t i = 0, c = 0; i < frame_times.size() && c < checks.size(); ++i)
        if (frame_times[i] == checks[c]) {
            checked.push_back(frames[i]);
            ++c;
        }
    return checked;
}

struct Rates {
    SquareTheme theme;
    double max_gap_ms; // frames up to this far apart give the same pictures; checked this often
};

void PrintTo(const Rates& r, std::ostream* out) {
    *out << theme_name(r.theme) << " with frames up to " << r.max_gap_ms << " ms apart";
}

class SceneFrameRate : public testing::TestWithParam<Rates> {};

TEST_P(SceneFrameRate, TheSameHitsAndTimeGiveTheSameCellsAtAnyFrameRate) {
    const Rates r = GetParam();
    const double every = r.max_gap_ms;
    const auto reference = at_checkpoints(r.theme, every, checkpoints(every));
    const std::vector<std::vector<double>> others = {
        frames_with_gaps(every, 1, 1, 1),           // 1000 frames a second
        frames_with_gaps(every, 16.667, 16.667, 2), // 60 a second
        frames_with_gaps(every, 0.5, every, 3),     // irregular
    };
    for (std::size_t k = 0; k < others.size(); ++k) {
        const auto frames = at_checkpoints(r.theme, every, others[k]);
        ASSERT_EQ(frames.size(), reference.size());
        for (std::size_t i = 0; i < frames.size(); ++i)
            ASSERT_TRUE(same_cells(frames[i], reference[i]))
                << theme_name(r.theme) << ", frame rate " << k << ", at " << START_MS + every * double(i)
                << " ms\n"
                << frame_text(frames[i]) << "\nagainst\n"
                << frame_text(reference[i]);
    }
}

// Fighters and Drummer depend only on the time; the Aquarium's fish swim at most 50 ms across a
// gap between frames, so its pictures hold for frames up to 50 ms apart.
INSTANTIATE_TEST_SUITE_P(Scenes, SceneFrameRate,
                         testing::Values(Rates{SquareTheme::Fighters, 250}, Rates{SquareTheme::Drummer, 250},
                                         Rates{SquareTheme::Aquarium, 50}),
                         [](const auto& info) { return std::string(theme_name(info.param.theme)); });

TEST(SceneFrameRateLimit, AquariumFramesFurtherApartThan50MsSlowTheFish) {
    const auto sparse = at_checkpoints(SquareTheme::Aquarium, 120, checkpoints(120));
    const auto reference = at_checkpoints(SquareTheme::Aquarium, 120, frames_with_gaps(120, 10, 10, 4));
    std::size_t differing = 0;
    for (std::size_t i = 0; i < sparse.size(); ++i)
        differing += same_cells(sparse[i], reference[i]) ? 0 : 1;
    EXPECT_GT(differing, 0u) << "a 120 ms gap counts as 50 ms of swimming";
}

} // namespace

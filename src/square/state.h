#pragma once

#include "square/cells.h"
#include "square/rng.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace square {

// A ring of the Ripples theme spreading from a pad's place.
struct Ripple {
    int pad = 0;
    double start_ms = 0;
    double delay_ms = 0; // 0, or 80 for the Clap's echo
    double dx = 0;       // offset of the centre from the pad's place, in cells
    double dy = 0;
    double strength = 0;
    bool thin = false;
};

// A flying cell thrown by a Snare hit in the Ripples theme.
struct Spark {
    int pad = 0;
    double start_ms = 0;
    double column = 0; // start, at a cell centre
    double row = 0;
    double vx = 0; // cells per second; rows grow downward
    double vy = 0;
};

struct SparkVelocity {
    double vx = 0;
    double vy = 0;
};

// A rocket of the Fireworks theme.
struct Rocket {
    std::vector<SparkVelocity> sparks; // empty, or 6 for a strong hit
    int pad = 0;
    double launch_ms = 0;
    double strength = 0;
    int burst_column = 0;
    int burst_row = 0;
    bool strong = false;
};

// A twinkle of the Stars theme.
struct Star {
    double start_ms = 0;
    double strength = 0;
    int column = 0;
    int row = 0;
    std::uint32_t colour = 0;
    bool strong = false;
    bool echo = false;
};

// A piece of the Runner theme's scenery.
struct RunnerItem {
    bool transient = false;
    double lifetime_ms = 0; // transient items only
    bool hit = false;
    double hit_ms = 0;
    double spawn_ms = 0;
    double x = 0; // column
    double parallax = 0;
    std::uint32_t colour = 0;
    int row = 0;
    bool self_moving = false;
    int kind = 0; // 0..6
};

enum class FlourishKind : std::uint8_t { Smile, Glance, Sparkles, Rockets };

struct FlourishCell {
    int column = 0;
    int row = 0;
    std::uint32_t colour = 0;
    double delay_ms = 0;
};

// A short show set off now and then by a hit.
struct Flourish {
    FlourishKind kind = FlourishKind::Smile;
    double start_ms = 0;
    double duration_ms = 0;
    std::vector<FlourishCell> cells; // none for Smile and Glance
};

enum class FaceMood : std::uint8_t { Asleep, Exhausted, Normal };

// The state of a theme that keeps it outside SquareState. The square's generator is lent to both
// operations. Used by one thread at a time, as its SquareState.
class ThemeScene {
  public:
    virtual ~ThemeScene() = default;
    // A pad was hit; strength is already clamped to 0.05..1.
    virtual void on_hit(int pad, double now_ms, double strength, XorShift64& rng) = 0;
    // Fills all 256 cells of this instant.
    virtual void draw(SquareFrame& out, double now_ms, XorShift64& rng) = 0;
};

// How long after the last hit the display counts as asleep.
inline constexpr double SLEEP_AFTER_MS = 7000;

// The square's whole state. Times are milliseconds of the caller's clock. One thread at a time: the
// UI thread for the window, the video export for its own copy.
struct SquareState {
    std::optional<int> last_pad;          // pad of the last hit
    std::vector<double> hit_times;        // hits of the last 4000 ms
    std::vector<Ripple> ripples;          // Ripples theme
    std::vector<double> roll_times;       // hits of the current run on one pad, last 2000 ms
    std::vector<Spark> sparks;            // Ripples theme, Snare hits
    std::vector<Rocket> rockets;          // Fireworks theme
    std::vector<Star> stars;              // Stars theme
    std::vector<RunnerItem> runner_items; // Runner theme scenery, at most 32
    std::optional<Flourish> flourish;     // the running flourish
    std::array<int, PAD_COUNT> pad_cells = {0, 1, 2, 3, 4, 5, 6, 7, 8}; // pad → cell of the 3 × 3 pad grid
    SquareTheme theme = SquareTheme::Ripples;
    std::unique_ptr<ThemeScene> scene; // themes that keep their own state
    XorShift64 rng;
    double last_flourish_ms = 0;
    double streak_start_ms = 0;
    double idle_since_ms = 0; // time of the last hit
    double last_hit_ms = 0;
    double exhausted_until_ms = 0;
    double woke_at_ms = -9999;
    std::uint64_t repeat_count = 0; // hits in a row on one pad, each within 1500 ms of the previous
    double last_pad_hit_ms = 0;
    double runner_scroll = 0;
    double runner_target = 0;
    std::uint64_t runner_steps = 0;
    double runner_woke_ms = -9999;
    double snare_ms = -9999;
    double kick_ms = -9999;
    double hat_ms = -9999;
    double runner_frame_ms = 0; // 0: no Runner frame yet
    std::uint32_t face_colour = FACE_GREY;
    bool streak = false;
    bool roll = false;
    FaceMood mood = FaceMood::Normal;
};

// A new state at the given time: idle for 6000 ms already, so that it falls asleep after one more
// second unless played, with its generator seeded from seed (the program passes clock_seed()).
SquareState new_square_state(double now_ms, std::uint64_t seed);

} // namespace square

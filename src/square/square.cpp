/*
 * Keeps the square's state between hits and frames and hands the theme-specific work to the
 * current theme's rules. A hit is checked and clamped, old entries are pruned and the repeat and
 * roll counts updated before the theme's on_hit runs; mood and flourish follow. Drawing settles
 * the mood first, then calls the theme's draw. Both paths change the same SquareState.
 */
#include "square/square.h"

#include "base/panic.h"
#include "square/flourish.h"
#include "square/grid.h"
#include "square/theme.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

namespace square {

namespace {

constexpr double HIT_WINDOW_MS = 4000;
constexpr double REPEAT_WINDOW_MS = 1500;
constexpr double ROLL_WINDOW_MS = 2000;
constexpr std::size_t ROLL_HITS = 5;
constexpr std::size_t MAX_RUNNER_ITEMS = 32;

// Every list is pruned on every hit, so that none grows while a theme that does not draw it runs.
void prune_on_hit(SquareState& s, double now) {
    std::erase_if(s.hit_times, [now](double t) { return now - t >= HIT_WINDOW_MS; });
    std::erase_if(s.ripples, [now](const Ripple& r) { return now - r.start_ms > 2500; });
    std::erase_if(s.sparks, [now](const Spark& p) { return now - p.start_ms > 1000; });
    std::erase_if(s.rockets, [now](const Rocket& r) { return now - r.launch_ms > 2000; });
    std::erase_if(s.stars, [now](const Star& r) { return now - r.start_ms > 2000; });
    std::erase_if(s.runner_items, [now](const RunnerItem& item) {
        return item.x <= -7 || (item.transient && item.lifetime_ms <= now - item.spawn_ms);
    });
    // Drops the oldest items from the front and keeps the newest 32.
    if (s.runner_items.size() > MAX_RUNNER_ITEMS)
        s.runner_items.erase(s.runner_items.begin(), s.runner_items.end() - MAX_RUNNER_ITEMS);
}

void check_pad(int pad) {
    if (pad < 0 || pad >= PAD_COUNT)
        base::panic("square hit on pad out of range: " + std::to_string(pad));
}

} // namespace

double clamp_hit_strength(double strength) {
    constexpr double MIN_STRENGTH = 0.05;
    // A strength that is not a number counts as the softest hit, like 0.
    return std::isnan(strength) ? MIN_STRENGTH : std::clamp(strength, MIN_STRENGTH, 1.0);
}

bool is_strong_hit(int pad, double strength) {
    const bool heavy = pad == PAD_808 || pad == PAD_KICK || pad == PAD_SNARE || pad == PAD_CLAP;
    return heavy && strength >= 0.5;
}

std::uint64_t clock_seed() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count()) + 1;
}

SquareState new_square_state(double now_ms, std::uint64_t seed) {
    SquareState state;
    state.rng = seeded_xorshift(seed);
    state.idle_since_ms = now_ms - 6000;
    return state;
}

void square_on_hit(SquareState& s, int pad, double now, double strength) {
    check_pad(pad);
    strength = clamp_hit_strength(strength);
    const bool strong = is_strong_hit(pad, strength);

    prune_on_hit(s, now);

    const bool same_pad = s.last_pad == pad;
    // The gap is measured from the previous hit, not the first: three hits one second apart count
    // 0, 1, 2.
    s.repeat_count = same_pad && now - s.last_pad_hit_ms < REPEAT_WINDOW_MS ? s.repeat_count + 1 : 0;

    std::erase_if(s.roll_times, [now](double t) { return now - t >= ROLL_WINDOW_MS; });
    // Another pad restarts the roll with this hit as its first. Five hits on one pad within two
    // seconds make a roll, though the hats are excluded below.
    if (same_pad)
        s.roll_times.push_back(now);
    else
        s.roll_times.assign(1, now);
    s.roll = s.roll_times.size() >= ROLL_HITS && pad != PAD_HAT && pad != PAD_OPEN_HAT;

    s.last_pad = pad;
    s.last_pad_hit_ms = now;

    // Must be read before idle_since_ms is overwritten below, or no hit would ever count as
    // waking.
    const bool woke = now - s.idle_since_ms > SLEEP_AFTER_MS;
    if (woke)
        s.woke_at_ms = now;

    theme_rules(s.theme).on_hit(s, SquareHit{pad, now, strength, strong, s.repeat_count, woke});

    s.idle_since_ms = now;
    s.hit_times.push_back(now);
    s.last_hit_ms = now;
    s.face_colour = PAD_COLORS[std::size_t(pad)];

    if (s.mood == FaceMood::Asleep)
        s.mood = FaceMood::Normal;
    // Runs after the mood is woken, so the hit that ends sleep can start a flourish too. A
    // flourish still held in the state blocks a new one.
    if (s.mood == FaceMood::Normal && !s.flourish)
        maybe_start_flourish(s, pad, now);
}

void draw_square(SquareFrame& out, SquareState& s, double now) {
    std::erase_if(s.hit_times, [now](double t) { return now - t >= HIT_WINDOW_MS; });

    const ThemeRules& rules = theme_rules(s.theme);
    update_busy_streak(s, now, rules.tires);
    if (s.mood == FaceMood::Exhausted && now > s.exhausted_until_ms)
        s.mood = FaceMood::Normal;
    // Clears sleep left behind by a theme that records it when the current one does not.
    if (s.mood == FaceMood::Asleep && !rules.records_sleep)
        s.mood = FaceMood::Normal;

    rules.draw(out, s, now);
}

void set_square_theme(SquareState& s, SquareTheme theme) {
    const ThemeRules& rules = theme_rules(theme);
    // Built before the state is touched, so if make_scene throws, the old theme and its scene
    // remain intact.
    std::unique_ptr<ThemeScene> scene = rules.make_scene ? rules.make_scene() : nullptr;
    s.theme = theme;
    s.rockets.clear();
    s.stars.clear();
    s.runner_items.clear();
    s.runner_scroll = 0;
    s.runner_target = 0;
    s.scene = std::move(scene);
}

} // namespace square

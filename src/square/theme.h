#pragma once

#include "square/grid.h"
#include "square/state.h"

#include <cstdint>
#include <memory>

namespace square {

// A hit as the themes see it, after the common intake has run.
struct SquareHit {
    int pad = 0;
    double now_ms = 0;
    double strength = 0;      // clamped to 0.05..1
    bool strong = false;      // 808, Kick, Snare or Clap at strength 0.5 or more
    std::uint64_t repeat = 0; // repeat_count after this hit
    bool woke = false;        // this hit woke the display
};

// What makes one theme: its reaction to a hit, its frame and how it treats the face's mood. Each
// theme lives in a file of its own and is listed once in themes.cpp; the frame driver never asks
// which theme it runs.
struct ThemeRules {
    // The theme's reaction to a hit, after the common intake.
    void (*on_hit)(SquareState& state, const SquareHit& hit);
    // Fills all 256 cells of this instant, starting from unlit cells.
    void (*draw)(SquareFrame& out, SquareState& state, double now_ms);
    // The scene of a theme that keeps its state outside SquareState, or null.
    std::unique_ptr<ThemeScene> (*make_scene)();
    // The theme's frame keeps the mood Asleep while the display sleeps; for the others the driver
    // turns Asleep back to Normal on every frame.
    bool records_sleep = false;
    // A long busy streak may leave the face exhausted when it ends.
    bool tires = false;
};

// A hit's strength as the square counts it: 0.05..1, a strength that is not a number as 0.05.
double clamp_hit_strength(double strength);

// A strong hit: 808, Kick, Snare or Clap at a (clamped) strength of 0.5 or more.
bool is_strong_hit(int pad, double strength);

// The reaction and frame of a theme that keeps its state in a scene: they hand the hit and the
// frame to the state's scene, and show unlit cells when there is none.
void scene_on_hit(SquareState& state, const SquareHit& hit);
void scene_draw(SquareFrame& out, SquareState& state, double now_ms);

// The rules of the theme; panics on a value outside the eight themes.
const ThemeRules& theme_rules(SquareTheme theme);

// The rules of each theme, defined in their own files.
extern const ThemeRules RIPPLES_RULES;
extern const ThemeRules FACE_RULES;
extern const ThemeRules RUNNER_RULES;
extern const ThemeRules FIREWORKS_RULES;
extern const ThemeRules STARS_RULES;
extern const ThemeRules FIGHTERS_RULES;
extern const ThemeRules DRUMMER_RULES;
extern const ThemeRules AQUARIUM_RULES;

} // namespace square

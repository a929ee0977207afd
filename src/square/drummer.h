#pragma once

#include "square/scene_paint.h"
#include "square/state.h"

#include <optional>

namespace square {

// A stick on its way to a piece of the kit.
struct Stroke {
    int pad = 0;
    double start_ms = 0;
};

// A little player behind a kit whose pieces light up and whose sticks strike the piece that was
// played (theme Drummer). Drawing changes nothing, so every frame follows from the hits alone.
struct DrummerTheme final : ThemeScene {
    std::optional<Stroke> first;  // the left stick: Hat, Open hat, Snare, Clap
    std::optional<Stroke> second; // the right stick: Shaker, Crash, Rim, Clap
    PadTimes last_hit = never_hit();
    PadStrengths strength{};

    void on_hit(int pad, double now_ms, double strength, XorShift64& rng) override;
    void draw(SquareFrame& out, double now_ms, XorShift64& rng) override;
};

} // namespace square

#pragma once

#include "square/state.h"

#include <optional>
#include <vector>

namespace square {

// A fish of one pad swimming across the tank.
//
// Its position is kept as x at anchor_ms and follows from the swimming speed from there on, so
// that where a fish is does not depend on how many frames were drawn on the way. The anchor moves
// on every hit of its pad and after a pause in the frames.
struct Fish {
    int pad = 0;
    double hit_ms = 0; // the last hit of its pad: a burst of speed and a flash follow it
    double x = 0;      // column at anchor_ms
    double anchor_ms = 0;
    int direction = +1; // +1 swims right, −1 left
    double strength = 0;
};

// A bubble rising from the bottom; big ones come from the Open hat. Lives 1300 ms.
struct Bubble {
    double start_ms = 0;
    double phase = 0; // of its sideways wobble, 0..6
    int column = 0;   // 2..13
    std::uint32_t colour = 0;
    bool big = false;
    double strength = 0;
};

// Fish for six of the pads, bubbles for the hi-hats and a wave for the Crash (theme Aquarium).
struct AquariumTheme final : ThemeScene {
    std::vector<Fish> fish;
    std::vector<Bubble> bubbles;
    double wave_ms = -9e9;
    // The last frame, if any. Fish swim only while frames are drawn: a gap between frames counts
    // for at most 50 ms, so that a tank nobody looked at does not empty itself.
    std::optional<double> last_frame_ms;

    void on_hit(int pad, double now_ms, double strength, XorShift64& rng) override;
    void draw(SquareFrame& out, double now_ms, XorShift64& rng) override;
};

// How fast a fish swims a ms after its pad's last hit, in columns a second: 8, and up to 18 for
// the first 300 ms after a hit, by the hit's strength.
double fish_speed(double strength, double a_ms);

// Where the fish is at now, swimming from its anchor up to now but not past swim_until_ms.
double fish_position(const Fish& fish, double now_ms, double swim_until_ms);

} // namespace square

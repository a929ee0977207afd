#pragma once

// What the display's overlays remember between frames. Kept in the Model; written only by the
// display drawing, which lives above the model.

#include "model/take_event.h"
#include "square/rng.h"

#include <cstdint>
#include <vector>

namespace model {

// One piece of a confetti burst. Positions are in cells, speeds in cells per third of a second.
struct ConfettiParticle {
    double row = 0;
    double column = 0;
    double column_speed = 0;
    double row_speed = 0;
};

// One cell of the picture of a dropped take.
struct PictureCell {
    std::int32_t row = 0;
    std::int32_t column = 0;
    std::uint32_t colour = 0; // 0xRRGGBB
};

// With these initial values no overlay shows at start: the flash and the digit need a transition
// first. The owner seeds the confetti generator (the program uses square::clock_seed()).
struct OverlayState {
    std::vector<ConfettiParticle> confetti; // the particles of the last burst
    std::vector<PictureCell> picture;       // the picture of the last dropped take
    double digit_changed_ms = 0;            // when the count-in digit shown last changed
    double record_started_ms = 0;           // when the state last became Recording
    double confetti_started_ms = -1e9;
    double picture_started_ms = -1e9;
    std::int32_t last_digit = 0;                // count-in digit seen by the last frame
    RecordState last_state = RecordState::Idle; // record state seen by the last frame
    square::XorShift64 confetti_rng;            // one uniform per step
};

} // namespace model

// The offline mixdown of a take through a private engine, as fast as the processor allows.
#pragma once

#include "audio/sound.h"

#include <cstdint>
#include <span>
#include <vector>

namespace audio {

inline constexpr std::int32_t MIXDOWN_BLOCK_FRAMES = 512;

// One hit to render offline.
struct MixEvent {
    double time = 0.0; // seconds from the start of the mix
    std::uint32_t pad = 0;
    std::int32_t velocity = 100;
    float gain = 1.0f;
};

struct Mixdown {
    std::vector<float> left;
    std::vector<float> right;
};

// Any thread (an export's own). Renders ceil(length_seconds * rate) frames of the events played on
// `sounds` at `volume`, with no clicks. Every hit starts exactly at its frame (time * rate, truncated);
// events at equal times keep their order; events at or past the end never sound. More than 512 events
// at one frame overflow the engine's command ring and the rest stay silent. An event time that is not
// a number is a programming error.
Mixdown mixdown_take(std::span<const MixEvent> events, double length_seconds, const PadSounds& sounds,
                     float volume, double rate);

} // namespace audio

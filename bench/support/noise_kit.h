#pragma once
// The benchmarks' kit: nine decaying noise bursts of 0.3 to 1.9 s at 48 kHz, like a kit's sounds,
// the same on every run.

#include "audio/sound.h"

#include <cmath>
#include <random>
#include <vector>

namespace bench_support {

inline audio::PadSounds noise_kit() {
    audio::PadSounds kit;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-0.5f, 0.5f);
    for (std::size_t pad = 0; pad < kit.size(); ++pad) {
        const auto frames = std::size_t((0.3 + 0.2 * double(pad)) * 48000.0);
        audio::Sound sound{std::vector<float>(frames), std::vector<float>(frames), 48000.0};
        for (std::size_t i = 0; i < frames; ++i) {
            const float envelope = std::exp(-6.0f * float(i) / float(frames));
            sound.left[i] = value(random) * envelope;
            sound.right[i] = value(random) * envelope;
        }
        kit[pad] = std::move(sound);
    }
    return kit;
}

} // namespace bench_support

// Sample-rate conversion by linear interpolation.
#include "audio/sound.h"

#include <algorithm>
#include <cmath>

namespace audio {

std::vector<float> resample_linear(std::size_t length, double step, std::span<const float> input) {
    std::vector<float> out(length);
    if (input.empty())
        return out;
    const std::size_t last = input.size() - 1;
    for (std::size_t i = 0; i < length; ++i) {
        const double p = static_cast<double>(i) * step;
        // Clamping p to the last index before the cast keeps a large position in range for size_t.
        const auto k = p > 0.0 ? static_cast<std::size_t>(std::min(p, static_cast<double>(last))) : 0;
        if (k + 1 < input.size()) {
            // The weight is the fraction past k: at step 0.5, i = 3 gives p = 1.5, k = 1 and an
            // even blend of input[1] and input[2].
            const auto w = static_cast<float>(p - static_cast<double>(k));
            out[i] = w * input[k + 1] + (1.0f - w) * input[k];
        } else {
            out[i] = input[std::min(k, last)];
        }
    }
    return out;
}

Sound resample_sound(const Sound& sound, double target_rate) {
    if (std::fabs(target_rate - sound.rate) < RATE_TOLERANCE_HZ || sound.left.empty())
        return sound;
    // Source frames per output frame: 24000 to 48000 Hz gives 0.5, so 100 frames become 200.
    const double step = sound.rate / target_rate;
    const double frames = static_cast<double>(sound.left.size()) / step;
    const auto length = frames > 0.0 ? static_cast<std::size_t>(frames) : std::size_t(0);
    // Both channels use the length taken from the left one, which keeps them equally long.
    return Sound{resample_linear(length, step, sound.left), resample_linear(length, step, sound.right),
                 target_rate};
}

} // namespace audio

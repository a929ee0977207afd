/*
 * Reduces a sound's left channel to a few numbers and guesses a drum kind from them. measure_sound
 * finds the peak first, because the length and activity floors are both fractions of it, then sums
 * energy and sign changes over the onset. feature_kind compares those sums with fixed thresholds,
 * testing low-heavy sounds before busy ones.
 */
#include "kit_build/measure.h"

#include <algorithm>
#include <cmath>

namespace kit_build {

using kit::PadKind;

SoundMeasures measure_sound(std::span<const float> left, double rate) {
    SoundMeasures m;
    m.rate = rate;
    for (float x : left)
        m.peak = std::max(m.peak, std::abs(static_cast<double>(x)));

    const double length_floor = KIT_LENGTH_FRACTION * m.peak;
    // Searches from the end, so a quiet gap in the middle does not shorten the sound. With a peak
    // of 0 the floor is 0 too, and the last sample matches.
    for (std::size_t i = left.size(); i-- > 0;) {
        if (std::abs(static_cast<double>(left[i])) >= length_floor) {
            m.length_seconds = static_cast<double>(i) / rate;
            break;
        }
    }

    // At 44100 Hz this is sample 13230; a shorter sound ends at its own size.
    const double onset = std::round(KIT_ONSET_SECONDS * rate);
    const std::size_t end =
        onset < static_cast<double>(left.size()) ? static_cast<std::size_t>(onset) : left.size();
    const double a = std::exp(-KIT_LOW_PASS_RADIANS / rate);
    const double active_floor = KIT_ACTIVE_FRACTION * m.peak;
    double y = 0;
    for (std::size_t i = 1; i < end; ++i) {
        const double x = left[i];
        y = (1.0 - a) * x + a * y;
        m.energy += x * x;
        m.low_energy += y * y;
        if (std::abs(x) > active_floor) {
            ++m.active;
            if ((x >= 0) != (static_cast<double>(left[i - 1]) >= 0))
                ++m.crossings;
        }
    }
    return m;
}

FeatureKind feature_kind(const SoundMeasures& m) {
    const double d = m.length_seconds;
    if (m.energy > 0 && m.low_energy / m.energy > 0.5)
        return {d > 0.7 ? PadKind::Bass808 : PadKind::Kick, false};
    if (m.active == 0)
        return {PadKind::Rim, d >= 0.4};
    // The rate counts active time only: 900 crossings in 4410 active samples at 44100 Hz are 9000
    // a second.
    const double crossings_per_second =
        static_cast<double>(m.crossings) / (static_cast<double>(m.active) / m.rate);
    if (crossings_per_second > 6000) {
        if (d < 0.25)
            return {PadKind::Hat, false};
        return {d < 1.2 ? PadKind::OpenHat : PadKind::CrashCymbal, false};
    }
    if (crossings_per_second > 1800)
        return {d < 0.1 ? PadKind::Rim : PadKind::Snare, false};
    return {PadKind::Rim, d >= 0.4};
}

} // namespace kit_build

#pragma once

#include "kit/pad_kind.h"

#include <cstdint>
#include <span>

namespace kit_build {

// A sound whose loudest sample is below this counts as silence.
inline constexpr double KIT_SILENCE_PEAK = 0.0001;
// The sound's length ends at its last sample at least this fraction of the peak.
inline constexpr double KIT_LENGTH_FRACTION = 0.03;
// Samples louder than this fraction of the peak count as active sound.
inline constexpr double KIT_ACTIVE_FRACTION = 0.02;
// The energy measures look at the start of the sound only.
inline constexpr double KIT_ONSET_SECONDS = 0.3;
// The low-pass that tells low-heavy sounds: a one-pole at 150 Hz, a = exp(-2π·150 / rate).
inline constexpr double KIT_LOW_PASS_RADIANS = 942.4777960769379;

// What the kit builder measures of a sound's left channel (all in 64-bit floats).
struct SoundMeasures {
    double rate = 0;
    // The largest |x|.
    double peak = 0;
    // Seconds up to the last sample with |x| >= KIT_LENGTH_FRACTION × peak.
    double length_seconds = 0;
    // Over samples 1 up to the onset's end: Σx², Σy² of the low-passed y, the samples louder than
    // KIT_ACTIVE_FRACTION × peak, and those of them whose sign (x >= 0) differs from the sample
    // just before (active or not).
    double energy = 0;
    double low_energy = 0;
    std::uint64_t active = 0;
    std::uint64_t crossings = 0;
};

// Measures the left samples of a sound at rate Hz (rate > 0).
SoundMeasures measure_sound(std::span<const float> left, double rate);

inline bool is_silent(const SoundMeasures& measures) {
    return measures.peak < KIT_SILENCE_PEAK;
}

// The kind a sound's measures suggest; a weak kind is dropped unless a name rule claims the file.
struct FeatureKind {
    kit::PadKind kind = kit::PadKind::Rim;
    bool weak = false;
};

// Low-heavy onsets are kicks (808s past 0.7 s); busy ones (over 6000 crossings a second of active
// sound) hats, open hats past 0.25 s and crashes from 1.2 s; middling ones (over 1800) snares, or
// rims under 0.1 s; the rest rims, weak from 0.4 s.
FeatureKind feature_kind(const SoundMeasures& measures);

} // namespace kit_build

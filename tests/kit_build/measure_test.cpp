#include "kit_build/measure.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

using kit::PadKind;
using kit_build::FeatureKind;
using kit_build::SoundMeasures;

// Sample 0 sets the peak and the first sign but lies outside the measured range; a crossing is an
// active sample whose sign differs from the sample just before it, active or not.
TEST(KitMeasures, HandWorkedSignal) {
    const std::vector<float> x = {-1.0f, 0.5f, -0.5f, 1.0f / 64, 0.5f, -1.0f / 128, 0, 0, 0, 0};
    const SoundMeasures m = kit_build::measure_sound(x, 3000.0);
    EXPECT_EQ(m.peak, 1.0);
    EXPECT_DOUBLE_EQ(m.length_seconds, 4.0 / 3000.0);
    EXPECT_DOUBLE_EQ(m.energy, 0.75030517578125);
    // The low-pass starts at 0 and is first fed sample 1.
    EXPECT_NEAR(m.low_energy, 0.04865197123372456, 1e-15);
    EXPECT_EQ(m.active, 3u);    // 0.5, -0.5, 0.5
    EXPECT_EQ(m.crossings, 2u); // 0.5 after -1, -0.5 after 0.5; not 0.5 after 1/64
}

// The measured range ends at the integer nearest 0.3 × rate, halves away from zero: at 15 Hz
// that is 5 (4.5 rounded up), so sample 4 counts and sample 5 does not.
TEST(KitMeasures, OnsetEndsAtTheRoundedSample) {
    const std::vector<float> x = {0, 0, 0, 0, 1.0f, -1.0f, 0};
    const SoundMeasures m = kit_build::measure_sound(x, 15.0);
    EXPECT_EQ(m.active, 1u);
    EXPECT_EQ(m.energy, 1.0);
    EXPECT_DOUBLE_EQ(m.length_seconds, 5.0 / 15.0);
}

TEST(KitMeasures, LengthIsZeroWhenOnlyTheFirstSampleIsLoud) {
    const std::vector<float> x = {0.9f, 0.01f, 0.0f};
    EXPECT_EQ(kit_build::measure_sound(x, 44100.0).length_seconds, 0.0);
    EXPECT_FALSE(kit_build::is_silent(kit_build::measure_sound(x, 44100.0)));
    EXPECT_TRUE(
        kit_build::is_silent(kit_build::measure_sound(std::vector<float>{0.00009f, -0.00009f}, 44100.0)));
}

// Every branch of the feature rules, each on both sides of its threshold.
TEST(KitMeasures, FeatureKindThresholds) {
    struct Case {
        double energy, low_energy;
        std::uint64_t active, crossings; // over one second at 1000 Hz: crossings per second
        double d;
        PadKind kind;
        bool weak;
    };
    const Case cases[] = {
        // Low-heavy: L / E > 0.5.
        {1.0, 0.5000001, 1000, 0, 0.7, PadKind::Kick, false},
        {1.0, 0.5000001, 1000, 0, 0.7000001, PadKind::Bass808, false},
        {1.0, 0.5, 1000, 100, 0.3, PadKind::Rim, false}, // exactly half is not low-heavy
        {0.0, 0.0, 0, 0, 0.3, PadKind::Rim, false},      // no energy at all is not low-heavy
        // No active sample.
        {1.0, 0.1, 0, 0, 0.3999999, PadKind::Rim, false},
        {1.0, 0.1, 0, 0, 0.4, PadKind::Rim, true},
        // Over 6000 crossings a second of active sound.
        {1.0, 0.1, 1000, 6001, 0.2499999, PadKind::Hat, false},
        {1.0, 0.1, 1000, 6001, 0.25, PadKind::OpenHat, false},
        {1.0, 0.1, 1000, 6001, 1.1999999, PadKind::OpenHat, false},
        {1.0, 0.1, 1000, 6001, 1.2, PadKind::CrashCymbal, false},
        // Over 1800.
        {1.0, 0.1, 1000, 6000, 0.0999999, PadKind::Rim, false},
        {1.0, 0.1, 1000, 6000, 0.1, PadKind::Snare, false},
        {1.0, 0.1, 1000, 1801, 2.0, PadKind::Snare, false},
        // The rest.
        {1.0, 0.1, 1000, 1800, 0.3999999, PadKind::Rim, false},
        {1.0, 0.1, 1000, 1800, 0.4, PadKind::Rim, true},
    };
    for (const Case& c : cases) {
        SoundMeasures m;
        // Crossings per second = crossings / (active / rate); with rate = active that is crossings.
        m.rate = c.active > 0 ? static_cast<double>(c.active) : 1000.0;
        m.peak = 1;
        m.energy = c.energy;
        m.low_energy = c.low_energy;
        m.active = c.active;
        m.crossings = c.crossings;
        m.length_seconds = c.d;
        const FeatureKind got = kit_build::feature_kind(m);
        EXPECT_EQ(got.kind, c.kind) << "crossings " << c.crossings << " d " << c.d << " L " << c.low_energy;
        EXPECT_EQ(got.weak, c.weak) << "crossings " << c.crossings << " d " << c.d;
    }
}

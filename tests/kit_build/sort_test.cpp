// Each dropped file through the whole sorting: skip pattern, decode, measures, feature and name rules.
#include "kit_build/build.h"
#include "kit_build/measure.h"
#include "kit_build/sound_files.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using kit::PadKind;
using namespace kit_build_test;

std::vector<float> concat(std::vector<float> a, const std::vector<float>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Mostly low-frequency energy in the first 300 ms.
std::vector<float> low() {
    return sine(60, 0.25);
}
// A tone of about 1000 crossings a second: a weak Rim from 0.4 s.
std::vector<float> tone() {
    return sine(500, 0.2);
}
// About 4000 crossings a second.
std::vector<float> buzz() {
    return sine(2000, 0.05);
}
// A 60 Hz tone under noise `gain` times as loud, halved so that the peak stays under 1: about
// half its energy passes the low-pass, and noise sets the crossings.
std::vector<float> low_under_noise(double gain) {
    std::vector<float> out = sine(60, 0.2);
    const std::vector<float> hiss = noise(0.2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = 0.5f * out[i] + static_cast<float>(0.5 * gain) * hiss[i];
    return out;
}
// Nothing active in the first 300 ms, a burst after.
std::vector<float> late() {
    return concat(std::vector<float>(frames_of(0.3)), noise(0.05));
}

struct Case {
    std::string name;
    Samples sound;
    std::optional<PadKind> kind; // none: dropped
};

// Measured sounds of 0.2 s just either side of the rate rules (6000 and 1800 crossings a second of
// active sound) and of the low-heavy ratio (L / E > 0.5). Crossing counts are whole numbers and a
// sine's crossing just after zero is often too quiet to count, so the frequencies come from a scan
// rather than from 2f crossings a second.
struct Edge {
    std::string name;
    std::vector<float> sound;
    PadKind kind;
    double threshold;
    bool rate; // else the low-heavy ratio
    bool above;
};

std::vector<Edge> edges() {
    return {
        {"edge 3104.wav", sine(3104, 0.2), PadKind::Hat, 6000, true, true},         // 6003 a second
        {"edge 3098.wav", sine(3098, 0.2), PadKind::Snare, 6000, true, false},      // 5985
        {"edge 1000.wav", sine(1000, 0.2), PadKind::Snare, 1800, true, true},       // 1816
        {"edge 1002.wav", sine(1002, 0.2), PadKind::Rim, 1800, true, false},        // 1784
        {"edge 150.5.wav", sine(150.5, 0.2), PadKind::Kick, 0.5, false, true},      // L / E 0.50005
        {"edge 151.wav", sine(151, 0.2), PadKind::Rim, 0.5, false, false},          // 0.4965
        {"edge mix a.wav", low_under_noise(1.05), PadKind::Kick, 0.5, false, true}, // 0.5020
        {"edge mix b.wav", low_under_noise(1.06), PadKind::Hat, 0.5, false, false}, // 0.4981, 12 000 a second
    };
}

std::vector<Case> cases() {
    const std::size_t s = static_cast<std::size_t>(RATE);
    auto at = [](std::vector<float> body, double seconds_times_rate) {
        return Samples{ending_at(std::move(body), static_cast<std::size_t>(std::llround(seconds_times_rate))),
                       {}};
    };
    return {
        // Low-heavy: Kick up to 0.7 s, 808 past it.
        {"boom a.wav", at(low(), 0.7 * s), PadKind::Kick},
        {"boom b.wav", at(low(), 0.7 * s + 1), PadKind::Bass808},
        {"thud a.wav", {sine(60, 0.5), {}}, PadKind::Kick},
        {"thud b.wav", {sine(60, 1.0), {}}, PadKind::Bass808},
        // Noisy: Hat under 0.25 s, Open hat under 1.2 s, else Crash.
        {"tss a.wav", {noise(0.2), {}}, PadKind::Hat},
        {"tss b.wav", at(noise(0.2), 0.25 * s - 1), PadKind::Hat},
        {"tss c.wav", at(noise(0.2), 0.25 * s), PadKind::OpenHat},
        {"tss d.wav", {noise(0.8), {}}, PadKind::OpenHat},
        {"tss e.wav", at(noise(0.2), 1.2 * s - 1), PadKind::OpenHat},
        {"tss f.wav", at(noise(0.2), 1.2 * s), PadKind::CrashCymbal},
        {"tss g.wav", {noise(2.0), {}}, PadKind::CrashCymbal},
        // Middling: Rim under 0.1 s, else Snare.
        {"zap a.wav", at(buzz(), 0.1 * s - 1), PadKind::Rim},
        {"zap b.wav", at(buzz(), 0.1 * s), PadKind::Snare},
        // The rest, and a start with nothing active: Rim, weak (dropped) from 0.4 s.
        {"tone a.wav", at(tone(), 0.4 * s - 1), PadKind::Rim},
        {"tone b.wav", at(tone(), 0.4 * s), std::nullopt},
        {"late a.wav", at(late(), 0.4 * s - 1), PadKind::Rim},
        {"late b.wav", at(late(), 0.4 * s), std::nullopt},
        // Unnamed sounds stay up to 4 s.
        {"long a.wav", at(low(), 4.0 * s), PadKind::Bass808},
        {"long b.wav", at(low(), 4.0 * s + 1), std::nullopt},
        // A name rule decides whatever the sound, up to 8 s, in the table's order.
        {"Kick_01.wav", {noise(0.2), {}}, PadKind::Kick},
        {"Kick_02.wav", at(tone(), 8.0 * s), PadKind::Kick},
        {"Kick_03.wav", at(tone(), 8.0 * s + 1), std::nullopt},
        {"OpenHat.wav", at(tone(), 0.4 * s), PadKind::OpenHat},
        {"oh 2.wav", at(tone(), 0.4 * s), PadKind::OpenHat},
        {"open.wav", at(tone(), 0.4 * s), PadKind::OpenHat},
        {"Hi-Hat.wav", at(tone(), 0.4 * s), PadKind::Hat},
        {"closed.wav", at(tone(), 0.4 * s), PadKind::Hat},
        {"CH 1.wav", at(tone(), 0.4 * s), PadKind::Hat},
        {"SNR tight.wav", at(tone(), 0.4 * s), PadKind::Snare},
        {"sd.wav", at(tone(), 0.4 * s), PadKind::Snare},
        {"Clap.wav", at(tone(), 0.4 * s), PadKind::Clap},
        {"finger snap.wav", at(tone(), 0.4 * s), PadKind::Clap},
        {"snare clap.wav", at(tone(), 0.4 * s), PadKind::Snare},
        {"kick.808.wav", at(tone(), 0.4 * s), PadKind::Bass808},
        {"sub.wav", at(tone(), 0.4 * s), PadKind::Bass808},
        {"BD.wav", at(tone(), 0.4 * s), PadKind::Kick},
        {"bass drum.wav", at(tone(), 0.4 * s), PadKind::Kick},
        {"tom_low.wav", at(tone(), 0.4 * s), PadKind::Rim},
        {"Perc 3.wav", at(tone(), 0.4 * s), PadKind::Rim},
        {"woodblock.wav", at(tone(), 0.4 * s), PadKind::Rim},
        {"Shaker.wav", at(tone(), 0.4 * s), PadKind::Shaker},
        {"tambourine.wav", at(tone(), 0.4 * s), PadKind::Shaker},
        {"Ride.wav", at(tone(), 0.4 * s), PadKind::CrashCymbal},
        {"splash.wav", at(tone(), 0.4 * s), PadKind::CrashCymbal},
        {"hatch.wav", at(tone(), 0.4 * s), PadKind::Hat},  // "\bhat" needs only a boundary before
        {"subway.wav", at(tone(), 0.4 * s), std::nullopt}, // "\bsub\b" needs one after too
        // The skip pattern comes before everything, even a name rule.
        {"Kick Loop 120bpm.wav", {low(), {}}, std::nullopt},
        {"kick 90 BPM.wav", {low(), {}}, std::nullopt},
        {"snare fx.wav", {noise(0.2), {}}, std::nullopt},
        {"fxkick.wav", {noise(0.2), {}}, PadKind::Kick},
        {"vox kick.wav", {low(), {}}, std::nullopt},
        {"Vocal.wav", {low(), {}}, std::nullopt},
        {"Melody kick.wav", {low(), {}}, std::nullopt},
        {"chord stab.wav", {low(), {}}, std::nullopt},
        // Silence on the left channel is skipped, named or not; the right channel is not measured.
        {"Kick quiet.wav", {std::vector<float>(frames_of(0.3), 0.00009f), {}}, std::nullopt},
        {"kick left silent.wav", {std::vector<float>(frames_of(0.3)), sine(60, 0.3)}, std::nullopt},
        {"right silent.wav", {low(), std::vector<float>(frames_of(0.25))}, PadKind::Kick},
    };
}

TEST(KitSort, FileNameAndSoundGiveTheKind) {
    TempFolder folder;
    std::vector<Case> all = cases();
    for (const Edge& e : edges())
        all.push_back({e.name, {e.sound, {}}, e.kind});
    for (const Case& c : all) {
        const auto path = folder.wav(c.name, c.sound);
        std::optional<kit_build::SortedFile> sorted = kit_build::sort_file(path);
        ASSERT_EQ(sorted.has_value(), c.kind.has_value()) << c.name;
        if (sorted) {
            EXPECT_EQ(sorted->kind, *c.kind) << c.name;
        }
    }
}

// The edge sounds measure where their rows need them: on the given side of the threshold and
// within 1 % of it.
TEST(KitSort, EdgeSoundsMeasureNearTheirThresholds) {
    for (const Edge& e : edges()) {
        const kit_build::SoundMeasures m = kit_build::measure_sound(e.sound, RATE);
        ASSERT_GT(m.active, 0u) << e.name;
        const double value = e.rate
                                 ? static_cast<double>(m.crossings) / (static_cast<double>(m.active) / RATE)
                                 : m.low_energy / m.energy;
        EXPECT_EQ(value > e.threshold, e.above) << e.name << " measures " << value;
        EXPECT_NEAR(value, e.threshold, 0.01 * e.threshold) << e.name;
    }
}

TEST(KitSort, FilesThatAreNoSoundAreSkipped) {
    TempFolder folder;
    EXPECT_FALSE(kit_build::sort_file(folder.text("kick.wav")));
    EXPECT_FALSE(kit_build::sort_file(folder.path() / "missing kick.wav"));
    std::filesystem::create_directory(folder.path() / "kick folder.wav");
    EXPECT_FALSE(kit_build::sort_file(folder.path() / "kick folder.wav"));
}

} // namespace

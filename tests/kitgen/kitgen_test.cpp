/*
 * Checks the generated drum kit both as bytes on disk and as sound. Rendered pads pass through the
 * WAV encoder and back through decode_checked, so the sound tests measure what a reader of the
 * files would get, and a wrong header field fails on the way. Those tests share one decoded kit,
 * built on first use, and pick sounds from it by Pad. Small helpers reduce a sound to a single
 * figure such as peak, centroid, ring time or pitch, which the tests hold to limits instead of
 * exact values. The file tests compare bytes with a fresh render or write into a temporary folder.
 */
#include "kitgen/kitgen.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <numbers>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The values index kit() and kitgen::KIT_STEMS, so their order must stay the generator's pad
// order; a swapped pair would hold one drum to another's limits.
enum Pad : std::size_t { BASS_808, SHAKER, CRASH, HAT, OPEN_HAT, RIM, KICK, SNARE, CLAP };

// A file that cannot be opened gives an empty vector, which then fails the size check in
// decode_checked.
std::vector<std::uint8_t> read_bytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Little-endian whatever the host's byte order: 80 BB 00 00 reads as 128 + 187 * 256 = 48000. The
// top byte is widened to unsigned before its shift, since a byte of 128 or more would reach the
// sign bit of an int. The caller keeps at + 3 inside the buffer.
std::uint32_t u32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}

std::uint16_t u16_at(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint16_t(b[at] | b[at + 1] << 8);
}

// The length is given explicitly because no terminator follows a tag in the file.
std::string tag_at(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::string(reinterpret_cast<const char*>(&b[at]), 4);
}

// The samples of a 58-byte-header 32-bit float stereo WAV, after checking every header field and
// that every sample lies on the 16-bit grid (n / 32768 with n in -32768..32767), as the kit always has.
struct Decoded {
    // Always equally long, as frames are added in pairs; the helpers below rely on it when they
    // index both by left's size.
    std::vector<double> left, right;
};

Decoded decode_checked(const std::vector<std::uint8_t>& b) {
    Decoded out;
    EXPECT_GE(b.size(), 58u);
    // gtest's ASSERT macros need a function returning void, so the early exit is by hand. Without
    // it the header reads below would run past the end of a short buffer.
    if (b.size() < 58)
        return out;
    EXPECT_EQ(tag_at(b, 0), "RIFF");
    EXPECT_EQ(u32_at(b, 4), b.size() - 8);
    EXPECT_EQ(tag_at(b, 8), "WAVE");
    EXPECT_EQ(tag_at(b, 12), "fmt ");
    // The format block runs from byte 20 to 38: the usual 16 bytes plus a two-byte extension size,
    // checked to be zero at 36.
    EXPECT_EQ(u32_at(b, 16), 18u);
    EXPECT_EQ(u16_at(b, 20), 3u); // IEEE float
    EXPECT_EQ(u16_at(b, 22), 2u);
    EXPECT_EQ(u32_at(b, 24), 48000u);
    EXPECT_EQ(u32_at(b, 28), 48000u * 8);
    EXPECT_EQ(u16_at(b, 32), 8u);
    EXPECT_EQ(u16_at(b, 34), 32u);
    EXPECT_EQ(u16_at(b, 36), 0u);
    EXPECT_EQ(tag_at(b, 38), "fact");
    EXPECT_EQ(u32_at(b, 42), 4u);
    // A frame is two 4-byte samples, so a file of 384058 bytes must announce 48000 frames, one
    // second.
    EXPECT_EQ(u32_at(b, 46), (b.size() - 58) / 8);
    EXPECT_EQ(tag_at(b, 50), "data");
    EXPECT_EQ(u32_at(b, 54), b.size() - 58);
    // Counted and checked once at the end, so a badly quantised sound gives one failure instead of
    // one per sample.
    std::size_t off_grid = 0;
    auto sample_at = [&](std::size_t at) {
        const double value = std::bit_cast<float>(u32_at(b, at));
        // Scaling by a power of two is exact in a double, so the comparison with the rounded value
        // needs no tolerance. 0.5 gives 16384 and passes; 1.0 gives 32768 and is one step too
        // high.
        const double steps = value * 32768.0;
        if (steps != std::round(steps) || steps < -32768 || steps > 32767)
            ++off_grid;
        return value;
    };
    for (std::size_t at = 58; at + 8 <= b.size(); at += 8) {
        out.left.push_back(sample_at(at));
        out.right.push_back(sample_at(at + 4));
    }
    EXPECT_EQ(off_grid, 0u);
    return out;
}

// Every pad rendered and round-tripped through the WAV encoder once for the whole suite.
const std::vector<Decoded>& kit() {
    // The checks in decode_checked run inside whichever test calls kit() first, so a bad header is
    // reported under that test's name.
    static const std::vector<Decoded> sounds = [] {
        std::vector<Decoded> all;
        for (std::size_t pad = 0; pad < kitgen::KIT_SIZE; ++pad)
            all.push_back(decode_checked(kitgen::encode_wav(kitgen::render_pad(pad))));
        return all;
    }();
    return sounds;
}

double seconds(const Decoded& d) {
    return double(d.left.size()) / 48000.0;
}

std::vector<double> mono(const Decoded& d) {
    std::vector<double> m(d.left.size());
    for (std::size_t i = 0; i < m.size(); ++i)
        m[i] = 0.5 * (d.left[i] + d.right[i]);
    return m;
}

double peak(const Decoded& d) {
    double p = 0;
    for (std::size_t i = 0; i < d.left.size(); ++i)
        p = std::max({p, std::fabs(d.left[i]), std::fabs(d.right[i])});
    return p;
}

// The energy-weighted mean frequency of the whole sound.
double spectral_centroid(const std::vector<double>& signal) {
    // The transform below halves its input repeatedly and needs a power of two; the rest is filled
    // with zeros. 100000 samples become 131072.
    std::size_t n = 1;
    while (n < signal.size())
        n <<= 1;
    std::vector<std::complex<double>> a(n);
    std::copy(signal.begin(), signal.end(), a.begin());
    // Puts the input in bit-reversed order. j counts along with i but carries from the top bit
    // downwards: with n = 8, i = 3 (011) meets j = 6 (110). Swapping only when i < j keeps a pair
    // from being swapped back.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    // Each pass joins neighbouring transforms of len / 2 points into one of len, in place, until a
    // single one spans the signal.
    for (std::size_t len = 2; len <= n; len <<= 1) {
        std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi / double(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1;
            for (std::size_t k = 0; k < len / 2; ++k, w *= step) {
                auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
    double weighted = 0, total = 0;
    // Bin 0 is left out because a constant offset has no pitch, and the upper half because it
    // mirrors the lower for real input. Bin k stands for k * 48000 / n Hz.
    for (std::size_t k = 1; k < n / 2; ++k) {
        double power = std::norm(a[k]);
        weighted += power * double(k) * 48000.0 / double(n);
        total += power;
    }
    // Silence gives 0 / 0, a NaN, which fails both limits of the band test.
    return weighted / total;
}

// Seconds until the sound last comes within 40 dB of its peak.
double ring_time(const Decoded& d) {
    // 40 dB down is a hundredth in amplitude. The whole sound is scanned, so a quiet gap between
    // bursts does not end the measurement.
    double threshold = peak(d) * 0.01;
    std::size_t last = 0;
    for (std::size_t i = 0; i < d.left.size(); ++i)
        if (std::fabs(d.left[i]) > threshold || std::fabs(d.right[i]) > threshold)
            last = i;
    return double(last) / 48000.0;
}

// The pitch of a sound dominated by one partial, from its zero crossings between two times.
double crossing_pitch(const Decoded& d, double from, double to) {
    std::vector<double> m = mono(d);
    auto begin = std::size_t(from * 48000), end = std::min(m.size(), std::size_t(to * 48000));
    int crossings = 0;
    for (std::size_t i = begin + 1; i < end; ++i)
        crossings += (m[i - 1] < 0) != (m[i] < 0);
    // Two crossings make one cycle: 20 crossings in 0.2 s give 50 Hz. A shorter window gives
    // coarser steps.
    return crossings / 2.0 / (double(end - begin) / 48000.0);
}

// Energy of the difference between the channels relative to their sum, in dB.
double side_to_mid_db(const Decoded& d) {
    double side = 0, mid = 0;
    for (std::size_t i = 0; i < d.left.size(); ++i) {
        side += std::pow(d.left[i] - d.right[i], 2);
        mid += std::pow(d.left[i] + d.right[i], 2);
    }
    // Identical channels would ask for the logarithm of zero, so a very low finite figure stands
    // in.
    return side == 0 ? -300.0 : 10 * std::log10(side / mid);
}

// The process id in the name keeps test programs running at the same time apart. The constructor
// only clears leftovers and does not create the folder; a test that needs it must do so.
class TempFolder {
  public:
    TempFolder() : m_path(fs::temp_directory_path() / ("kitgen-test-" + std::to_string(::getpid()))) {
        fs::remove_all(m_path);
    }
    ~TempFolder() { fs::remove_all(m_path); }
    const fs::path& path() const { return m_path; }

  private:
    fs::path m_path;
};

TEST(KitFiles, BuildTreeHoldsTheGeneratedKit) {
    // The build wrote the kit into its tree, and it must be exactly what the generator renders now
    // (the output does not depend on the run).
    for (std::size_t pad = 0; pad < kitgen::KIT_SIZE; ++pad) {
        fs::path file = fs::path(BUILD_KIT_DIR) / (std::string(kitgen::KIT_STEMS[pad]) + ".wav");
        ASSERT_TRUE(fs::exists(file)) << file;
        EXPECT_EQ(read_bytes(file), kitgen::encode_wav(kitgen::render_pad(pad))) << file;
    }
}

TEST(KitFiles, WriteKitWritesNineValidWaveFilesAndNothingElse) {
    TempFolder temp;
    // Neither this folder nor its parents exist yet, so write_kit has to create the whole chain.
    fs::path folder = temp.path() / "Resources" / "Kit";
    ASSERT_TRUE(kitgen::write_kit(folder).has_value());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::vector<std::string> expected;
    for (auto stem : kitgen::KIT_STEMS)
        expected.push_back(std::string(stem) + ".wav");
    // Directory iteration has no promised order, so both lists are sorted before the comparison,
    // which also catches extra files.
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    for (const auto& name : expected) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(decode_checked(read_bytes(folder / name)).left.empty());
    }
    // A second run replaces the files in place.
    EXPECT_TRUE(kitgen::write_kit(folder).has_value());
}

TEST(KitFiles, WriteKitReportsAFolderItCannotCreate) {
    TempFolder temp;
    fs::create_directories(temp.path());
    // A regular file in the place of a parent folder makes creation fail whatever the user's
    // permissions.
    std::ofstream(temp.path() / "plain-file") << "x";
    auto written = kitgen::write_kit(temp.path() / "plain-file" / "Kit");
    ASSERT_FALSE(written.has_value());
    EXPECT_NE(written.error().find("plain-file"), std::string::npos);
}

TEST(KitSounds, EachIsShortNormalisedAndClean) {
    for (std::size_t pad = 0; pad < kitgen::KIT_SIZE; ++pad) {
        SCOPED_TRACE(kitgen::KIT_STEMS[pad]);
        const Decoded& d = kit()[pad];
        // 960 samples are 20 ms. Stopping here also protects front() and the size() - 48 below
        // from a sound that is too short.
        ASSERT_GT(d.left.size(), 960u);
        EXPECT_LT(seconds(d), 3.0);
        double peak_db = 20 * std::log10(peak(d));
        // As amplitude, the range is about 0.67 to 0.94.
        EXPECT_GE(peak_db, -3.5);
        EXPECT_LE(peak_db, -0.5);
        for (const auto* channel : {&d.left, &d.right}) {
            // No step at either end: the first sample and the whole last millisecond are silent.
            EXPECT_LT(std::fabs(channel->front()), 0.002);
            double tail = 0;
            for (std::size_t i = channel->size() - 48; i < channel->size(); ++i)
                tail = std::max(tail, std::fabs((*channel)[i]));
            EXPECT_LT(tail, 0.003);
            double mean = 0;
            for (double s : *channel)
                mean += s;
            EXPECT_LT(std::fabs(mean / double(channel->size())), 0.001);
        }
    }
}

TEST(KitSounds, LowDrumsAreLowAndMetalIsHigh) {
    struct Band {
        Pad pad;
        double low_hz, high_hz;
    };
    const Band bands[] = {
        {BASS_808, 30, 150},     {KICK, 30, 250},      {SNARE, 400, 6000},
        {CLAP, 800, 5000},       {RIM, 500, 3000},     {HAT, 7000, 16000},
        {OPEN_HAT, 7000, 16000}, {CRASH, 5000, 14000}, {SHAKER, 6000, 14000},
    };
    for (const Band& band : bands) {
        SCOPED_TRACE(kitgen::KIT_STEMS[band.pad]);
        double centroid = spectral_centroid(mono(kit()[band.pad]));
        EXPECT_GT(centroid, band.low_hz);
        EXPECT_LT(centroid, band.high_hz);
    }
}

TEST(KitSounds, LengthsFitTheirKinds) {
    EXPECT_GT(ring_time(kit()[BASS_808]), 1.5);
    EXPECT_GT(ring_time(kit()[CRASH]), 1.5);
    EXPECT_GT(ring_time(kit()[BASS_808]), 2.5 * ring_time(kit()[KICK]));
    EXPECT_GT(ring_time(kit()[KICK]), 0.2);
    // Relative limit: a closed hat ringing for 0.05 s asks more than 0.2 s of the open one.
    EXPECT_GT(ring_time(kit()[OPEN_HAT]), 4 * ring_time(kit()[HAT]));
    EXPECT_LT(ring_time(kit()[HAT]), 0.12);
    EXPECT_LT(ring_time(kit()[RIM]), 0.06);
    EXPECT_LT(ring_time(kit()[SHAKER]), 0.15);
    EXPECT_LT(ring_time(kit()[SNARE]), ring_time(kit()[CLAP]));
}

TEST(KitSounds, BassPitchesGlideDownIntoTheSubRange) {
    // In a 10 ms window each crossing counts for 50 Hz, so passing 110 takes at least three.
    EXPECT_GT(crossing_pitch(kit()[KICK], 0.002, 0.012), 110.0);
    double kick_tail = crossing_pitch(kit()[KICK], 0.15, 0.35);
    EXPECT_GT(kick_tail, 45.0);
    EXPECT_LT(kick_tail, 60.0);
    EXPECT_GT(crossing_pitch(kit()[BASS_808], 0.0, 0.03), 70.0);
    double bass_tail = crossing_pitch(kit()[BASS_808], 0.5, 1.5);
    EXPECT_GT(bass_tail, 44.0);
    EXPECT_LT(bass_tail, 56.0);
}

TEST(KitSounds, DrumsAreCentredAndCymbalsAreWide) {
    // At -60 dB the difference between the channels is a thousandth of their sum in amplitude.
    for (Pad pad : {BASS_808, KICK, RIM})
        EXPECT_LT(side_to_mid_db(kit()[pad]), -60.0) << kitgen::KIT_STEMS[pad];
    for (Pad pad : {HAT, OPEN_HAT, CRASH, SHAKER, CLAP}) {
        double width = side_to_mid_db(kit()[pad]);
        EXPECT_GT(width, -20.0) << kitgen::KIT_STEMS[pad];
        EXPECT_LT(width, -3.0) << kitgen::KIT_STEMS[pad];
    }
}

} // namespace

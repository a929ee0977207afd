#include "kitgen/kitgen.h"

#include "kitgen/voices.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <fstream>
#include <system_error>

namespace kitgen {

namespace {

struct Finish {
    Stereo (*render)();
    double dc_cutoff_hz;
    double fade_in_ms;
    double fade_out_ms;
    double peak_db;
};

// Per pad, in pad order. The peaks sit between -1 and -3 dBFS and are set so that the pads play at
// a balanced loudness: the low drums and the spiky snare, clap and hat peak higher, the dense crash
// and open hat lower.
constexpr std::array<Finish, KIT_SIZE> FINISHES = {{
    {render_808, 16, 0.3, 20, -1.0},
    {render_shaker, 60, 0.5, 5, -2.0},
    {render_crash, 60, 0.3, 40, -3.0},
    {render_hat, 60, 0.2, 4, -1.5},
    {render_open_hat, 60, 0.2, 15, -3.0},
    {render_rim, 60, 0.1, 3, -2.0},
    {render_kick, 16, 0.3, 10, -1.0},
    {render_snare, 30, 0.2, 10, -1.0},
    {render_clap, 40, 0.2, 15, -1.5},
}};

// Fourth-order high-pass: removes DC and subsonic rumble left by saturation and pitch sweeps.
void high_pass(std::vector<float>& samples, double hz) {
    Biquad first = highpass(hz), second = highpass(hz);
    for (float& s : samples)
        s = static_cast<float>(second.process(first.process(s)));
}

// Raised-cosine fades over the first and last frames, so no sound starts or ends on a step.
void fade_ends(std::vector<float>& samples, double in_ms, double out_ms) {
    auto ramp = [&](std::size_t count, auto index) {
        count = std::min(count, samples.size());
        for (std::size_t i = 0; i < count; ++i) {
            double gain =
                0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(i) / static_cast<double>(count));
            samples[index(i)] = static_cast<float>(samples[index(i)] * gain);
        }
    };
    auto frames = [](double ms) { return static_cast<std::size_t>(ms * SAMPLE_RATE / 1000.0); };
    ramp(frames(in_ms), [](std::size_t i) { return i; });
    ramp(frames(out_ms), [&](std::size_t i) { return samples.size() - 1 - i; });
}

double peak_of(const Stereo& sound) {
    double peak = 0;
    for (const auto* channel : {&sound.left, &sound.right})
        for (float s : *channel)
            peak = std::max(peak, static_cast<double>(std::fabs(s)));
    return peak;
}

// Writes little-endian fields into a buffer of the file's final size.
class ByteWriter {
  public:
    explicit ByteWriter(std::vector<std::uint8_t>& out) : m_out(out) {}
    void u16(std::uint32_t value) {
        m_out[m_at++] = static_cast<std::uint8_t>(value & 0xFF);
        m_out[m_at++] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
    }
    void u32(std::uint32_t value) {
        u16(value & 0xFFFF);
        u16(value >> 16);
    }
    void tag(const char (&text)[5]) {
        for (int i = 0; i < 4; ++i)
            m_out[m_at++] = static_cast<std::uint8_t>(text[i]);
    }

  private:
    std::vector<std::uint8_t>& m_out;
    std::size_t m_at = 0;
};

std::int16_t to_pcm16(float sample) {
    double scaled = std::round(static_cast<double>(sample) * 32767.0);
    return static_cast<std::int16_t>(std::clamp(scaled, -32768.0, 32767.0));
}

} // namespace

Stereo render_pad(std::size_t pad) {
    const Finish& finish = FINISHES.at(pad);
    Stereo sound = finish.render();
    auto limit = static_cast<std::size_t>((MAX_SECONDS - 0.05) * SAMPLE_RATE);
    sound.left.resize(std::min(sound.left.size(), limit));
    sound.right.resize(sound.left.size());
    for (auto* channel : {&sound.left, &sound.right}) {
        high_pass(*channel, finish.dc_cutoff_hz);
        fade_ends(*channel, finish.fade_in_ms, finish.fade_out_ms);
    }
    double peak = peak_of(sound);
    if (peak > 0) {
        double gain = std::pow(10.0, finish.peak_db / 20.0) / peak;
        for (auto* channel : {&sound.left, &sound.right})
            for (float& s : *channel)
                s = static_cast<float>(s * gain);
    }
    return sound;
}

std::vector<std::uint8_t> encode_wav(const Stereo& sound) {
    constexpr std::uint32_t CHANNELS = 2, BITS = 32, RATE = static_cast<std::uint32_t>(SAMPLE_RATE);
    constexpr std::uint32_t BLOCK = CHANNELS * BITS / 8;
    constexpr std::uint32_t HEADER = 58; // RIFF, an 18-byte "fmt ", "fact" and the "data" header
    const auto frames = static_cast<std::uint32_t>(sound.left.size());
    const std::uint32_t data_bytes = frames * BLOCK;
    std::vector<std::uint8_t> out(HEADER + std::size_t(data_bytes));
    ByteWriter w(out);
    w.tag("RIFF");
    w.u32(HEADER - 8 + data_bytes);
    w.tag("WAVE");
    w.tag("fmt ");
    w.u32(18);
    w.u16(3); // IEEE float
    w.u16(CHANNELS);
    w.u32(RATE);
    w.u32(RATE * BLOCK);
    w.u16(BLOCK);
    w.u16(BITS);
    w.u16(0); // no extension
    w.tag("fact");
    w.u32(4);
    w.u32(frames);
    w.tag("data");
    w.u32(data_bytes);
    // Each sample keeps the value a 16-bit file gives it: n / 32768, exact in a float.
    auto sample = [](float value) { return std::bit_cast<std::uint32_t>(float(to_pcm16(value)) / 32768.0f); };
    for (std::size_t i = 0; i < sound.left.size(); ++i) {
        w.u32(sample(sound.left[i]));
        w.u32(sample(sound.right[i]));
    }
    return out;
}

std::expected<void, std::string> write_kit(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return std::unexpected("cannot create " + folder.string() + ": " + error.message());
    for (std::size_t pad = 0; pad < KIT_SIZE; ++pad) {
        std::vector<std::uint8_t> bytes = encode_wav(render_pad(pad));
        std::filesystem::path target = folder / (std::string(KIT_STEMS[pad]) + ".wav");
        std::filesystem::path partial = target;
        partial += ".partial";
        {
            std::ofstream file(partial, std::ios::binary | std::ios::trunc);
            file.write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
            file.close();
            if (!file)
                return std::unexpected("cannot write " + partial.string());
        }
        std::filesystem::rename(partial, target, error);
        if (error) {
            std::filesystem::remove(partial, error);
            return std::unexpected("cannot rename " + partial.string() + " to " + target.string());
        }
    }
    return {};
}

} // namespace kitgen

// Sounds made at run time for the kit builder's tests: 32-bit float WAV files (so the decoded
// samples are exactly those written) in a temporary folder removed afterwards.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace kit_build_test {

inline constexpr double RATE = 44100.0;

struct Samples {
    std::vector<float> left;
    std::vector<float> right;
};

inline std::size_t frames_of(double seconds) {
    return static_cast<std::size_t>(std::llround(seconds * RATE));
}

// A sine of the given frequency for `seconds`, amplitude 0.8.
inline std::vector<float> sine(double hz, double seconds) {
    std::vector<float> out(frames_of(seconds));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<float>(0.8 * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / RATE));
    return out;
}

// White noise for `seconds`, amplitude up to 0.8.
inline std::vector<float> noise(double seconds, unsigned seed = 5) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-0.8f, 0.8f);
    std::vector<float> out(frames_of(seconds));
    for (float& x : out)
        x = value(random);
    return out;
}

// body, then silence, then one sample of 0.5 at index `last` so that the sound's length is exactly
// last / RATE seconds; a few zeros follow.
inline std::vector<float> ending_at(std::vector<float> body, std::size_t last) {
    if (body.size() < last + 8)
        body.resize(last + 8, 0.0f);
    body[last] = 0.5f;
    return body;
}

class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillon-kit-XXXXXX").string();
        if (char* made = mkdtemp(pattern.data()))
            m_path = made;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

    // A mono (right empty) or stereo float WAV at RATE.
    std::filesystem::path wav(const std::string& name, const Samples& samples) const {
        const std::filesystem::path out = m_path / name;
        std::filesystem::create_directories(out.parent_path());
        const bool stereo = !samples.right.empty();
        const std::uint16_t channels = stereo ? 2 : 1;
        const auto frames = static_cast<std::uint32_t>(samples.left.size());
        const std::uint32_t data_bytes = frames * channels * 4;
        std::ofstream file(out, std::ios::binary);
        auto u32 = [&](std::uint32_t v) { file.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](std::uint16_t v) { file.write(reinterpret_cast<const char*>(&v), 2); };
        file.write("RIFF", 4);
        u32(36 + data_bytes);
        file.write("WAVEfmt ", 8);
        u32(16);
        u16(3); // IEEE float
        u16(channels);
        u32(static_cast<std::uint32_t>(RATE));
        u32(static_cast<std::uint32_t>(RATE) * channels * 4);
        u16(static_cast<std::uint16_t>(channels * 4));
        u16(32);
        file.write("data", 4);
        u32(data_bytes);
        for (std::uint32_t i = 0; i < frames; ++i) {
            file.write(reinterpret_cast<const char*>(&samples.left[i]), 4);
            if (stereo)
                file.write(reinterpret_cast<const char*>(&samples.right[i]), 4);
        }
        return out;
    }

    std::filesystem::path text(const std::string& name, const std::string& bytes = "not a sound") const {
        const std::filesystem::path out = m_path / name;
        std::filesystem::create_directories(out.parent_path());
        std::ofstream(out, std::ios::binary) << bytes;
        return out;
    }

  private:
    std::filesystem::path m_path;
};

} // namespace kit_build_test

// Sounds: decoded files as two float channels, conversion to another rate, and hits for a mixdown.
#pragma once

#include "engine/engine.h"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace audio {

// Pad sounds (a file dropped on a pad, the user sounds at start-up, undo) keep at most this much.
inline constexpr double PAD_DECODE_SECONDS = 30.0;
// Candidates of a dropped kit keep at most this much.
inline constexpr double KIT_DECODE_SECONDS = 9.0;
// Rates closer than this count as equal.
inline constexpr double RATE_TOLERANCE_HZ = 0.5;
// The rate of a file whose track gives none.
inline constexpr double DEFAULT_SAMPLE_RATE = 44100.0;
inline constexpr std::size_t DECODE_READ_BUFFER_BYTES = 64 * 1024;
// The rates sound files really use; a file that claims another one is refused.
inline constexpr double MIN_FILE_SAMPLE_RATE = 8000.0;
inline constexpr double MAX_FILE_SAMPLE_RATE = 384000.0;

// A decoded sound: left and right always have the same length, both at `rate` Hz. A plain value,
// copied where it is kept; the engine gets its own copy.
struct Sound {
    std::vector<float> left;
    std::vector<float> right;
    double rate = DEFAULT_SAMPLE_RATE;
};

// One optional sound per pad, in pad order.
using PadSounds = std::array<std::optional<Sound>, engine::PAD_COUNT>;

// Any thread. Decodes the first audio track of any container and codec that FFmpeg reads, keeping at
// most max_seconds: channel 0 goes left, channel 1 right (channel 0 again for mono), further channels
// are dropped. Encoder priming is trimmed where the file records it. Errors: the system's text when
// the file does not open, the decoder's text when it is not a sound it reads, "no audio track",
// "unsupported sample rate" for a rate outside MIN_FILE_SAMPLE_RATE..MAX_FILE_SAMPLE_RATE, or
// "no frames" when nothing decodes.
std::expected<Sound, std::string> decode_sound_file(const std::filesystem::path& path, double max_seconds);

// Any thread. The sound at target_rate by linear interpolation; a copy with its own rate when the
// rates are within RATE_TOLERANCE_HZ, or when the sound is empty.
Sound resample_sound(const Sound& sound, double target_rate);

// Any thread. `length` values read from `input` at positions i * step, interpolating linearly between
// neighbours and holding the last value past the end. An empty input gives silence.
std::vector<float> resample_linear(std::size_t length, double step, std::span<const float> input);

} // namespace audio

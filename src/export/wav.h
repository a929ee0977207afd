#pragma once

#include "audio/mixdown.h"
#include "audio/sound.h"
#include "model/model.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>

namespace exporting {

inline constexpr double WAV_SAMPLE_RATE = 44100.0;
// The take is rendered this much longer than its loop, so that the last hits ring out.
inline constexpr double WAV_TAIL_SECONDS = 1.5;
inline constexpr const char* WAV_FILE_NAME = "my beat.wav";
inline constexpr std::size_t WAV_HEADER_BYTES = 44;
inline constexpr std::size_t WAV_BUFFER_BYTES = 8192;

// One float sample as 16-bit PCM: clamped to −1 … 1, times 32767, truncated toward zero; NaN is 0.
std::int16_t wav_sample(float x);

// The 44-byte header of a 16-bit stereo 44 100 Hz file with `data_bytes` of samples.
std::array<std::byte, WAV_HEADER_BYTES> wav_header(std::uint32_t data_bytes);

// The seconds the take's mix covers: the larger of the loop length and the last hit's time (a NaN
// side loses), plus the tail.
double take_mix_seconds(const model::Model& model);

// Any thread. The take mixed down at 44 100 Hz with these sounds at the model's volume (muted or
// not). Hits whose time is not a number are left out.
audio::Mixdown mix_take(const model::Model& model, const audio::PadSounds& sounds);

// Writes the two channels as a WAV file that must not exist yet: the header with zero sizes
// first, the samples through an 8 KiB buffer, then the sizes patched in. Channels of more than
// the format's 4 GiB are refused.
std::expected<void, std::error_code>
write_wav_file(const std::filesystem::path& path, std::span<const float> left, std::span<const float> right);

// UI thread. "my beat.wav" of the ready take in a new take folder: the pad sounds are copied
// under their lock, then mixed and written. None without a ready take or on any failure; nothing
// is logged or shown.
std::optional<std::filesystem::path> write_take_wav(const model::Model& model);

} // namespace exporting

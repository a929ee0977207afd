#pragma once

// The built-in drum kit generator: synthesises the nine pad sounds and writes them as WAV files.

#include "kitgen/dsp.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kitgen {

inline constexpr std::size_t KIT_SIZE = 9;

// The file stems of the kit in pad order; each sound is written as "<stem>.wav".
inline constexpr std::array<std::string_view, KIT_SIZE> KIT_STEMS = {
    "808", "perc", "crash", "hat", "openhat", "rim", "kick", "snare", "clap",
};

// No sound is allowed to reach this length.
inline constexpr double MAX_SECONDS = 3.0;

// The finished sound of one pad (0..8): DC-free, faded at both ends, normalised to its peak.
Stereo render_pad(std::size_t pad);

// A RIFF WAVE file of the buffer: two channels at 48 kHz, each sample a 32-bit float that holds
// exactly what a 16-bit PCM file would give (n / 32768). Not 16-bit PCM itself: FFmpeg reads the
// start of such a file again and again for a compressed stream hidden in it (S/PDIF), which made
// decoding the kit ten times slower than the file's size needs; a float file it reads straight.
std::vector<std::uint8_t> encode_wav(const Stereo& sound);

// Renders the whole kit into `folder` (created when missing), one "<stem>.wav" per pad. Each file
// is written beside its final name and renamed into place, so no half-written sound is left.
std::expected<void, std::string> write_kit(const std::filesystem::path& folder);

} // namespace kitgen

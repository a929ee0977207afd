#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace kit {

// The nine pad identities in pad order; a pad's index is its kind.
enum class PadKind : std::uint8_t { Bass808, Shaker, CrashCymbal, Hat, OpenHat, Rim, Kick, Snare, Clap };

inline constexpr std::size_t PAD_COUNT = 9;

struct PadKindInfo {
    PadKind kind;
    std::string_view display_name;
    std::string_view kit_stem;
    std::uint8_t general_midi_note;
};

inline constexpr std::array<PadKindInfo, PAD_COUNT> PAD_KINDS = {{
    {PadKind::Bass808, "808", "808", 35},
    {PadKind::Shaker, "Shaker", "perc", 70},
    {PadKind::CrashCymbal, "Crash", "crash", 49},
    {PadKind::Hat, "Hat", "hat", 42},
    {PadKind::OpenHat, "Open hat", "openhat", 46},
    {PadKind::Rim, "Rim", "rim", 37},
    {PadKind::Kick, "Kick", "kick", 36},
    {PadKind::Snare, "Snare", "snare", 38},
    {PadKind::Clap, "Clap", "clap", 39},
}};

constexpr const PadKindInfo& pad_info(std::size_t pad) {
    return PAD_KINDS[pad];
}

// The resources folder of the built-in kit, looked up from the executable's folder D: D's
// parent/Resources, D/Resources (the first holding an entry "Kit"), then D's
// parent/share/quillon/Resources (an installed copy), then the source tree's resources folder.
std::filesystem::path resources_dir();
std::filesystem::path resources_dir_from(const std::filesystem::path& executable_dir);

// The built-in kit file of a pad inside the kit folder: "<stem>.wav".
std::filesystem::path kit_file(const std::filesystem::path& kit_folder, std::size_t pad);

} // namespace kit

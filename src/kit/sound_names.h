#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <re2/re2.h>
#include <string>
#include <string_view>

namespace kit {

// Compiles "(?i)<pattern>". The patterns are the program's own, so one that does not compile is
// an impossible state.
std::unique_ptr<RE2> kit_regex(std::string_view pattern);

// True for the lower-case extensions of the sound files a drop accepts.
bool is_audio_extension(std::string_view lower_case_extension);

struct PadNameRule {
    std::string_view pattern;
    std::string_view pad_name;
    std::optional<std::uint8_t> note;
};

inline constexpr std::array<PadNameRule, 15> PAD_NAME_RULES = {{
    {"open.?hat|\\boh\\b", "Open hat", 46},
    {"hi.?hat|hihat|\\bhh\\b|\\bch\\b|\\bhat", "Hat", 42},
    {"snare|\\bsnr|\\bsd\\b", "Snare", 38},
    {"clap|\\bclp", "Clap", 39},
    {"kick|\\bkik|\\bbd\\b|bass.?drum", "Kick", 36},
    {"808", "808", 35},
    {"rim", "Rim", 37},
    {"tom", "Tom", 45},
    {"crash", "Crash", 49},
    {"ride", "Ride", 51},
    {"shaker", "Shaker", 70},
    {"cowbell", "Cowbell", 56},
    {"perc", "Perc", 56},
    {"snap", "Snap", 39},
    {"vox|vocal", "Vox", std::nullopt},
}};

// A file's stem (its name without the last extension) as text; a stem that is not UTF-8 is empty.
std::string file_stem_text(const std::filesystem::path& path);

struct PadName {
    std::string name;
    std::optional<std::uint8_t> note;
};

// The pad name and note that one dropped file gives a pad: the first rule whose pattern matches
// anywhere in the stem, else the stem itself with no note.
PadName pad_name_for_file(const std::filesystem::path& path);

} // namespace kit

#pragma once

#include "kit/pad_kind.h"
#include "kit_build/measure.h"

#include <array>
#include <optional>
#include <string_view>

namespace kit_build {

// Stems of files that are no single drum hit (loops, effects, voices, tunes) and are never decoded.
inline constexpr std::string_view KIT_SKIP_PATTERN = "loop|\\bfx\\b|vox|vocal|\\d{2,3}\\s?bpm|melod|chord";

// A file whose stem matches a name rule keeps that rule's kind up to this length.
inline constexpr double KIT_NAMED_MAX_SECONDS = 8.0;
// A file sorted by its measures alone is dropped past this length.
inline constexpr double KIT_UNNAMED_MAX_SECONDS = 4.0;

struct KitNameRule {
    std::string_view pattern;
    kit::PadKind kind;
};

// Tested in this order; the first match decides (so "OpenHat" is an open hat, not a hat).
inline constexpr std::array<KitNameRule, 9> KIT_NAME_RULES = {{
    {"open.?hat|\\boh\\b|\\bopen\\b", kit::PadKind::OpenHat},
    {"hi.?hat|hihat|\\bhh\\b|\\bch\\b|closed|\\bhat", kit::PadKind::Hat},
    {"snare|\\bsnr|\\bsd\\b", kit::PadKind::Snare},
    {"clap|\\bclp|snap", kit::PadKind::Clap},
    {"808|\\bsub\\b", kit::PadKind::Bass808},
    {"kick|\\bkik|\\bbd\\b|bass.?drum", kit::PadKind::Kick},
    {"rim|stick|tom|cowbell|perc|conga|bongo|block", kit::PadKind::Rim},
    {"shaker|tamb|maraca", kit::PadKind::Shaker},
    {"crash|ride|cymbal|splash", kit::PadKind::CrashCymbal},
}};

// Any thread. True when KIT_SKIP_PATTERN matches anywhere in the stem (ignoring case).
bool is_skipped_stem(std::string_view stem);

// Any thread. The kind of the first name rule that matches anywhere in the stem (ignoring case).
std::optional<kit::PadKind> name_rule_kind(std::string_view stem);

// The kind a measured sound takes in the kit, or none when it is dropped: a name rule's kind up to
// KIT_NAMED_MAX_SECONDS, else its feature kind when that is not weak and the sound lasts at most
// KIT_UNNAMED_MAX_SECONDS.
std::optional<kit::PadKind> kit_kind(std::optional<kit::PadKind> named, const SoundMeasures& measures);

} // namespace kit_build

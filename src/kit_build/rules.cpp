#include "kit_build/rules.h"

#include "kit/sound_names.h"

#include <memory>

namespace kit_build {

bool is_skipped_stem(std::string_view stem) {
    // Compiled once and never freed: RE2 objects are safe to share between threads, and a "kit"
    // thread may still be sorting while the program exits.
    static const RE2* const skip = kit::kit_regex(KIT_SKIP_PATTERN).release();
    return RE2::PartialMatch(stem, *skip);
}

std::optional<kit::PadKind> name_rule_kind(std::string_view stem) {
    static const std::array<const RE2*, KIT_NAME_RULES.size()> compiled = [] {
        std::array<const RE2*, KIT_NAME_RULES.size()> out{};
        for (std::size_t i = 0; i < KIT_NAME_RULES.size(); ++i)
            out[i] = kit::kit_regex(KIT_NAME_RULES[i].pattern).release();
        return out;
    }();
    for (std::size_t i = 0; i < KIT_NAME_RULES.size(); ++i)
        if (RE2::PartialMatch(stem, *compiled[i]))
            return KIT_NAME_RULES[i].kind;
    return std::nullopt;
}

std::optional<kit::PadKind> kit_kind(std::optional<kit::PadKind> named, const SoundMeasures& measures) {
    const double d = measures.length_seconds;
    if (named) {
        if (d > KIT_NAMED_MAX_SECONDS)
            return std::nullopt;
        return named;
    }
    const FeatureKind feature = feature_kind(measures);
    if (feature.weak || d > KIT_UNNAMED_MAX_SECONDS)
        return std::nullopt;
    return feature.kind;
}

} // namespace kit_build

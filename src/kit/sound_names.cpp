/*
 * Derives a pad's name and note from a sound file's name. pad_name_for_file takes the stem as text
 * and tries the patterns of PAD_NAME_RULES in table order, each compiled by kit_regex on the first
 * call.
 */
#include "kit/sound_names.h"

#include "base/panic.h"
#include "base/utf8.h"

#include <vector>

namespace kit {

std::unique_ptr<RE2> kit_regex(std::string_view pattern) {
    std::string full = "(?i)" + std::string(pattern);
    RE2::Options options;
    options.set_log_errors(false);
    auto compiled = std::make_unique<RE2>(full, options);
    if (!compiled->ok())
        base::panic("bad name pattern " + full);
    return compiled;
}

bool is_audio_extension(std::string_view extension) {
    // Compared exactly and without a dot, so "WAV" and ".wav" are both refused.
    for (std::string_view known : {"wav", "wave", "aif", "aiff", "aifc", "mp3", "m4a", "caf", "flac"})
        if (extension == known)
            return true;
    return false;
}

std::string file_stem_text(const std::filesystem::path& path) {
    std::string stem = path.stem().native();
    return base::is_valid_utf8(stem) ? stem : std::string();
}

PadName pad_name_for_file(const std::filesystem::path& path) {
    // Compiled once; RE2 objects are safe to share between threads.
    static const std::vector<std::unique_ptr<RE2>> compiled = [] {
        // Built in table order, since the loop below pairs compiled[i] with rule i.
        std::vector<std::unique_ptr<RE2>> out;
        for (const PadNameRule& rule : PAD_NAME_RULES)
            out.push_back(kit_regex(rule.pattern));
        return out;
    }();
    std::string stem = file_stem_text(path);
    // The order decides between rules: "snare 808" becomes Snare because that rule stands before
    // "808".
    for (std::size_t i = 0; i < PAD_NAME_RULES.size(); ++i)
        if (RE2::PartialMatch(stem, *compiled[i]))
            return {std::string(PAD_NAME_RULES[i].pad_name), PAD_NAME_RULES[i].note};
    // A stem that is not UTF-8 arrives here empty and gives an empty name.
    return {stem, std::nullopt};
}

} // namespace kit

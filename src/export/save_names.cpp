/*
 * Works out file names for saving an export: a starting name taken from the produced file, and the
 * chosen path completed with its extension.
 */
#include "export/save_names.h"

#include "base/utf8.h"

#include <algorithm>
#include <cctype>

namespace exporting {

std::string default_save_name(const std::filesystem::path& produced) {
    std::string stem = produced.stem().string();
    if (stem.empty() || !base::is_valid_utf8(stem))
        return "take";
    return stem;
}

std::filesystem::path with_extension(const std::filesystem::path& chosen, std::string_view extension) {
    const std::string name = chosen.filename().string();
    const std::string suffix = "." + std::string(extension);
    // Taking unsigned char keeps bytes above 127 from reaching tolower as negative values, which
    // is undefined.
    auto lower = [](unsigned char c) { return std::tolower(c); };
    // Strictly longer, so a file named just ".wav" becomes ".wav.wav".
    bool has = name.size() > suffix.size() &&
               std::equal(suffix.begin(), suffix.end(), name.end() - std::ptrdiff_t(suffix.size()),
                          [&](char a, char b) { return lower(a) == lower(b); });
    if (has)
        return chosen;
    std::filesystem::path result = chosen;
    // Appended rather than replaced: "beat.v2" becomes "beat.v2.wav" and keeps its "v2".
    result += suffix;
    return result;
}

} // namespace exporting

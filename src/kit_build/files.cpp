/*
 * Flattens a drop into one ordered list of candidate sound files. list_dropped_files sends each
 * folder to collect_audio_files, which walks it recursively, and each other existing path to
 * add_audio_file, which judges the file name. The list being filled is also the cap's counter, so
 * files from earlier paths leave less room for later ones. Visited folders are remembered per
 * dropped folder, so dropping a folder along with its subfolder can list the same files twice.
 */
#include "kit_build/files.h"

#include "kit/sound_names.h"

#include <algorithm>
#include <set>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <utility>

namespace kit_build {
namespace {

namespace fs = std::filesystem;

using FolderId = std::pair<dev_t, ino_t>;

bool starts_with_dot(const fs::path& path) {
    return path.filename().native().starts_with('.');
}

// True for a folder, also one reached through a link; false when its kind cannot be read.
bool is_folder(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void walk(const fs::path& folder, std::vector<fs::path>& list, std::set<FolderId>& visited) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return;
    // Recorded before descending, so a link from below back to this folder finds the pair present
    // and ends the recursion.
    if (!visited.insert({info.st_dev, info.st_ino}).second)
        return;

    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error)
        return;
    // Read in full, then sorted: directory iteration has no specified order, and the cap would
    // otherwise keep an arbitrary set.
    std::vector<fs::path> entries;
    // An error part way through keeps the entries read so far.
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            break;
        entries.push_back(it->path());
    }
    // path's ordering compares component by component.
    std::sort(entries.begin(), entries.end());

    for (const fs::path& entry : entries) {
        if (list.size() >= KIT_MAX_FILES)
            return;
        if (starts_with_dot(entry))
            continue;
        if (is_folder(entry))
            walk(entry, list, visited);
        else
            add_audio_file(entry, list);
    }
}

} // namespace

void add_audio_file(const fs::path& path, std::vector<fs::path>& list) {
    if (list.size() >= KIT_MAX_FILES)
        return;
    const std::string name = path.filename().native();
    if (name.starts_with('.'))
        return;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return;
    // "Kick.01.WAV" gives "wav"; "kick." gives an empty extension.
    std::string extension = name.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (!kit::is_audio_extension(extension))
        return;
    list.push_back(path);
}

void collect_audio_files(const fs::path& folder, std::vector<fs::path>& list) {
    std::set<FolderId> visited;
    walk(folder, list, visited);
}

std::vector<fs::path> list_dropped_files(const std::vector<fs::path>& dropped) {
    std::vector<fs::path> list;
    for (const fs::path& path : dropped) {
        std::error_code error;
        // A dropped folder's own name is not tested for a leading dot; only the names inside it
        // are.
        if (is_folder(path))
            collect_audio_files(path, list);
        else if (fs::exists(path, error))
            add_audio_file(path, list);
    }
    return list;
}

} // namespace kit_build

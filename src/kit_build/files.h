#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

namespace kit_build {

// A kit drop considers at most this many files in all.
inline constexpr std::size_t KIT_MAX_FILES = 400;

// Appends path to list when the list holds fewer than KIT_MAX_FILES paths, the file name does not
// start with "." and its extension (after the last dot, lower-cased) is a sound file's.
void add_audio_file(const std::filesystem::path& path, std::vector<std::filesystem::path>& list);

// Walks a folder depth first into list, entries in path order, until the list is full. Names
// starting with "." are skipped; folders (also through links) are walked, each at most once
// (by device and inode), so links that loop back end the walk there; every other entry goes
// through add_audio_file. A folder that cannot be read is skipped.
void collect_audio_files(const std::filesystem::path& folder, std::vector<std::filesystem::path>& list);

// The files of a drop in order: each folder walked, each other existing path added; a missing path
// is skipped. All share one list of at most KIT_MAX_FILES paths.
std::vector<std::filesystem::path> list_dropped_files(const std::vector<std::filesystem::path>& dropped);

} // namespace kit_build

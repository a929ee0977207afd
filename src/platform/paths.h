#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The program's data folder: $XDG_DATA_HOME/Quillon, else $HOME/.local/share/Quillon, else the
// relative folder "Quillon".
std::filesystem::path app_data_dir();

// The user's temporary folder: $TMPDIR, else /tmp.
std::filesystem::path temp_dir();

// The user's private folder for files the program writes and later reads back or starts (take
// exports, the update download): $XDG_CACHE_HOME/Quillon, else $HOME/.cache/Quillon, made with
// mode 0700 when missing. Refused unless it is a real folder (not a link) owned by the user that
// neither group nor others can write; the shared /tmp is never used for such files.
std::expected<std::filesystem::path, std::string> private_cache_dir();

// The folder holding the running executable, when the system tells it.
std::optional<std::filesystem::path> executable_dir();

} // namespace platform

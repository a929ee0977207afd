#pragma once

#include <filesystem>
#include <optional>

namespace platform {

// The program's data folder: $XDG_DATA_HOME/Quillon, else $HOME/.local/share/Quillon, else the
// relative folder "Quillon".
std::filesystem::path app_data_dir();

// The user's temporary folder: $TMPDIR, else /tmp.
std::filesystem::path temp_dir();

// The folder holding the running executable, when the system tells it.
std::optional<std::filesystem::path> executable_dir();

} // namespace platform

#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace platform {

// The program's data folder: $XDG_DATA_HOME/Quillon, else $HOME/.local/share/Quillon, else the
// relative folder "Quillon".
std::filesystem::path app_data_dir();

// The user's temporary folder: $TMPDIR, else /tmp. Shared with other users: nothing that is read
// back or started later may live there (use private_cache_dir).
std::filesystem::path temp_dir();

// The program's private folder for files it writes and later reads back or hands on (exported
// takes, downloads): $XDG_CACHE_HOME/Quillon, else $HOME/.cache/Quillon. Made with mode 0700 when
// missing (missing parents too). It is used only when it is a real folder, not a link, owned by
// the user, with no write access for group or others; otherwise the error says why. The shared
// /tmp is never used for such files.
std::expected<std::filesystem::path, std::string> private_cache_dir();

// The private folder rule applied to `folder` itself: creates it with mode 0700 (an existing entry
// is accepted) and checks that it is a real folder owned by the user with no group or other write.
std::expected<void, std::error_code> ensure_private_folder(const std::filesystem::path& folder);

// The folder holding the running executable, when the system tells it.
std::optional<std::filesystem::path> executable_dir();

} // namespace platform

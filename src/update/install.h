#pragma once

#include "update/feed.h"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace update {

// True when the download is the installer the feed announced: its length matches (unless the
// feed's is 0) and its Ed25519 signature verifies against the public key (both base64).
bool verify_installer(std::string_view bytes, const UpdateItem& item, std::string_view public_key_base64);

// "Quillon <version> Setup.run", every character that could leave the folder or confuse a shell
// ("/", "\\", control characters, : * ? < > | and the double quote) replaced by "_", so that the
// file always lies inside the download folder.
std::string installer_file_name(std::string_view short_version);

// Writes the installer into `folder` (made if missing) under a temporary name with an exclusive,
// link-refusing create, syncs it, checks that what was written is still the verified installer,
// makes it executable by the user only (0700) and renames it into place. Nothing executable is
// left behind on failure. Returns the installer's path or the error text.
std::expected<std::filesystem::path, std::string>
save_verified_installer(std::string_view bytes, const UpdateItem& item, std::string_view public_key_base64,
                        const std::filesystem::path& folder);

} // namespace update

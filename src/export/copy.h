#pragma once

#include <expected>
#include <filesystem>
#include <system_error>

namespace exporting {

// Copies `source` to `target`, replacing an existing file there without ever leaving it half
// written: the bytes go to a new hidden sibling of the target, which is synced and then renamed
// over it, so that a failure half way (a full disk) leaves the old file as it was. An existing
// target keeps its permissions; one the user may not write is refused (as the system would refuse
// writing into it), as is a folder. A target that is the source itself is left untouched. The
// first failure is returned; no temporary file stays behind.
std::expected<void, std::error_code> copy_file_replacing(const std::filesystem::path& source,
                                                         const std::filesystem::path& target);

} // namespace exporting

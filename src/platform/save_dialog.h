#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The system's save dialog with one file type.
struct SaveDialogSpec {
    // The filter's name ("WAV audio") and its one extension without the dot ("wav"); the pattern
    // is "*." and the extension.
    std::string filter_name;
    std::string extension;
    // The file name the dialog starts with.
    std::string default_name;
};

// UI thread: shows the dialog modally (no owner, no starting folder, no title of ours) and returns
// the path chosen, or none when it was cancelled. The dialog asks before replacing a file of the
// name as typed; the caller adds a missing extension and must ask about that name itself.
std::optional<std::filesystem::path> run_save_dialog(const SaveDialogSpec& request);

} // namespace platform

#pragma once

#include "platform/window.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace platform {

enum class DragOutcome {
    // The file was dropped somewhere, or the drag was cancelled: the drag is over either way.
    Dropped,
    Cancelled,
    // No drag began (not the window's thread, not a window of the system's, the button no longer
    // held, or the system refused it): nothing waits for it.
    NotStarted,
};

// UI thread: drags the one file out of `window` as a file list (text/uri-list) allowing only a
// copy, with the PNG picture under the pointer (a picture that does not load leaves the system's
// own), started by the mouse button held now (1 primary, 3 secondary). Returns when the file has
// been dropped or the drag cancelled; events of the window meanwhile queue up as usual.
DragOutcome drag_file_out(Window& window, const std::filesystem::path& file,
                          std::span<const std::uint8_t> png, int button);

// PNG bytes (8-bit RGBA, colour type 6) of a straight-alpha RGBA picture, rows top to bottom.
std::expected<std::vector<std::uint8_t>, std::string> encode_png_rgba(int width, int height,
                                                                      std::span<const std::uint8_t> rgba);

} // namespace platform

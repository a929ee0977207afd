#pragma once
// Files dragged over and dropped on the main window.

#include "app/app.h"

namespace app {

// UI thread. Recomputes the drop marks while files are dragged over the window: the whole window
// for a kit (several paths or one folder), else the pad under the pointer, or the window when no
// pad is. Nothing while no file is hovered.
void update_drop_hover(App& app);

// UI thread, from the tick. Takes the dropped paths: one file on a pad replaces that pad's sound;
// anything else (several paths, a folder, a drop off the pads, a file the pad could not take) starts
// a "kit" thread that builds a kit from all the paths and posts it back for on_user_sounds_imported.
void handle_dropped_paths(App& app);

// UI thread. Starts the "kit" thread for a drop; false (the paths let go) when no thread starts.
bool start_kit_build(App& app, std::vector<std::filesystem::path> paths);

// UI thread. The hover ended without a drop.
void cancel_drop_hover(App& app);

} // namespace app

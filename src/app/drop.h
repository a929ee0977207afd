#pragma once
// Files dragged over and dropped on the main window.

#include "app/app.h"

namespace app {

// UI thread. Recomputes the drop marks while files are dragged over the window: the whole window
// for a kit (several paths or one folder), else the pad under the pointer, or the window when no
// pad is. Nothing while no file is hovered.
void update_drop_hover(App& app);

// UI thread, from the tick. Takes the dropped paths: one file on a pad replaces that pad's sound;
// anything else would build a kit, which this build does not do yet, so those paths are let go.
void handle_dropped_paths(App& app);

// UI thread. The hover ended without a drop.
void cancel_drop_hover(App& app);

} // namespace app

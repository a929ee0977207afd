#pragma once

#include "app/app.h"

namespace app {

// UI thread: shows and focuses the main window. from_tray tells whether a click on the
// notification-area icon asked for it.
void show_main_window(App& app, bool from_tray);

} // namespace app

#pragma once
// The About window on the UI thread: opening it from the menu, its events and its frames.

#include "app/app.h"

namespace app {

inline constexpr const char* ABOUT_TITLE = "About Quillon";

// UI thread: the menu's "about": opens the window, or brings the open one back, with its face's
// cycle started again.
void open_about_window(App& app, platform::EventLoop& event_loop);

// UI thread: an event of the About window. Without one the event is dropped.
void handle_about_window_event(App& app, const platform::WindowEventKind& event);

} // namespace app

#pragma once
// The main window's accessibility on the UI thread: its adapter, the tree sent after each frame,
// and the actions screen readers ask for.

#include "app/app.h"

namespace app {

// UI thread: gives the main window its adapter, before the window is first shown.
void start_accessibility(App& app);

// UI thread: device pixels per logical pixel of the main window's drawing.
double accessibility_scale(const App& app);

// UI thread: hands the adapter a new tree when the signature changed (or when forced) and a
// reader has asked for one; keeps the signature only when a tree was built.
void update_accessibility_tree(App& app, bool forced);

// UI thread: a request of the main window's adapter.
void handle_accessibility_event(App& app, const AccessibilityEvent& event);

// UI thread: does what a reader asked of a node: a click exactly as the pointer would, the focus,
// or a step or value of the tempo or the volume. Requests for ids that name no control, and clicks
// on controls not in the last frame, do nothing.
void perform_accessibility_action(App& app, const platform::AccessRequest& request);

} // namespace app

#pragma once

#include "app/app.h"
#include "platform/tray.h"

#include <vector>

namespace app {

// The context menu wanted for the model's current layout, quantise, theme and kit state.
std::vector<platform::MenuItemSpec> wanted_menu(const model::Model& model);

// True when the kit differs from the defaults: a user sound, a moved pad, a changed key or a
// learned note.
bool kit_differs_from_defaults(const model::Model& model);

// The 36 × 36 icon picture of the nine pads, dark grey on a light desktop, light grey otherwise.
platform::IconPicture tray_icon_picture(bool light_desktop);

// UI thread.
void make_tray_icon(App& app);
void sync_tray_menu(App& app);
void handle_menu_command(App& app, const std::string& id, platform::EventLoop& event_loop);

} // namespace app

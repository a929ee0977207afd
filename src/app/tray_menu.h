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
// The size the tray icon is drawn at when the notification area does not ask for another.
inline constexpr int TRAY_ICON_SIZE = 36;
// The nine pads in grey on a transparent square of `size` pixels (26 on a light desktop, 242 on a
// dark one): at TRAY_ICON_SIZE the 36 × 36 picture; at any other size its proportions with every
// pad edge on a pixel boundary, centred.
platform::IconPicture tray_icon_picture(bool light_desktop, int size = TRAY_ICON_SIZE);

// UI thread.
void make_tray_icon(App& app);
void sync_tray_menu(App& app);
void handle_menu_command(App& app, const std::string& id, platform::EventLoop& event_loop);

} // namespace app

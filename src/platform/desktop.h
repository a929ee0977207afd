#pragma once

#include "platform/tray.h"

#include <optional>

namespace platform {

// The work area of the primary monitor in physical pixels, when the desktop tells it.
std::optional<ScreenRect> primary_work_area();

// True only when the desktop is known to use a light theme (GTK's prefer-dark setting off and a
// theme name not ending in "-dark"); anything unknown counts as dark.
bool desktop_uses_light_theme();

} // namespace platform

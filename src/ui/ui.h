// The main window's layout, drawing, click targets and the display's overlays.
#pragma once

#include "ui/colours.h"
#include "ui/display.h"
#include "ui/items.h"
#include "ui/layout.h"
#include "ui/window.h"

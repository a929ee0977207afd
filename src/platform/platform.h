// The platform layer: everything that speaks to Linux, GTK and the desktop, behind small interfaces.
#pragma once

#include "platform/desktop.h"
#include "platform/event_loop.h"
#include "platform/event_proxy.h"
#include "platform/frame_target.h"
#include "platform/instance_socket.h"
#include "platform/paths.h"
#include "platform/tray.h"
#include "platform/window.h"

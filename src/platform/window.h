#pragma once

#include "platform/events.h"
#include "platform/frame_target.h"

#include <string>
#include <vector>

namespace platform {

struct WindowAttributes {
    std::string title;
    // Inner size in logical pixels.
    int width = 0;
    int height = 0;
    bool resizable = false;
    bool decorated = true;
    // Per-pixel alpha: an RGBA visual, so that what the back buffer leaves transparent shows the
    // desktop behind (with a compositor).
    bool transparent = false;
    bool visible = false;
    bool skip_taskbar = false;
    bool accept_file_drops = false;
};

// A tooltip over a rectangle of a window, in physical pixels from the window's top left.
struct TooltipArea {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    std::string text;
};

// A top-level window. Its events arrive through the event loop. UI thread only.
class Window : public FrameTarget {
  public:
    ~Window() override = default;

    virtual WindowId id() const = 0;

    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool is_visible() const = 0;
    // Raises the window and gives it the keyboard focus.
    virtual void focus() = 0;

    // Inner size in logical pixels.
    virtual void set_inner_size(int width, int height) = 0;
    virtual void inner_size(int& width, int& height) const = 0;
    // Outer position in logical pixels on the screen.
    virtual void set_outer_position(int x, int y) = 0;
    virtual void outer_position(int& x, int& y) const = 0;
    virtual void set_keep_above(bool above) = 0;

    // Device pixels per logical pixel.
    virtual double scale_factor() const = 0;

    // Replaces the window's tooltips.
    virtual void set_tooltips(std::vector<TooltipArea> areas) = 0;

    // Asks for a RedrawRequested event on the next loop turn (several asks give one event).
    virtual void request_redraw() = 0;
};

} // namespace platform

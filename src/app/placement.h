#pragma once

#include "app/app.h"
#include "platform/tray.h"

#include <cstdint>
#include <optional>

namespace app {

inline constexpr int TALL_WIDTH = 328;
inline constexpr int TALL_HEIGHT = 684;
inline constexpr int WIDE_WIDTH = 548;
inline constexpr int WIDE_HEIGHT = 320;

// The work area used when the desktop does not tell it, physical pixels.
inline constexpr platform::ScreenRect FALLBACK_WORK_AREA{0, 0, 1920, 1040};

// A focus-loss hide blocks a show by an icon click for this long, so that the click that took the
// focus away does not show the window again.
inline constexpr double TRAY_CLICK_BLOCK_MS = 400;

// The UI zoom for a window of scale factor `scale` on a work area (physical pixels): the tall layout
// takes at most three quarters of the area's height, in steps that keep device pixels per logical
// pixel a multiple of 1/16 and at least 0.72 × scale; never above 1.
double compute_ui_zoom(double scale, const platform::ScreenRect& work_area);

struct ScreenPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// Where a window of physical size width × height goes: centred over the icon on the taskbar's side
// when the icon's rectangle is known, else centred above the bottom edge; then kept 8 × scale
// inside the work area.
ScreenPosition main_window_position(double width, double height, double scale,
                                    const platform::ScreenRect& work_area,
                                    const std::optional<TrayIconRect>& icon);

// UI thread.
void show_main_window(App& app, bool from_tray);
void hide_main_window(App& app);
void handle_focus_change(App& app, bool focused);
void handle_tray_click(App& app, const TrayIconRect& rect);
void toggle_pin(App& app);
void set_wide_layout(App& app, bool wide);
void fit_window_to_layout(App& app, double now);

} // namespace app

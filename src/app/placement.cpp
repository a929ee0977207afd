/*
 * Sizes, places, shows and hides the main window. Showing it picks the UI zoom from the work area,
 * sizes the window with it and then computes the position from the zoomed size. Work areas and
 * computed positions are in physical pixels, while the window takes logical ones, hence the
 * divisions by the scale factor. Hiding by focus loss and by a tray click share hide_window_steps,
 * but only the former records focus_lost_ms.
 */
#include "app/placement.h"

#include "app/tick.h"
#include "audio/control.h"
#include "engine/engine.h"
#include "model/settings.h"
#include "platform/desktop.h"
#include "ui/layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace app {
namespace {

platform::ScreenRect work_area() {
    return platform::primary_work_area().value_or(FALLBACK_WORK_AREA);
}

// Rounds halves away from zero and saturates; not-a-number becomes 0.
std::int32_t to_i32(double value) {
    if (std::isnan(value))
        return 0;
    // Limits are tested before the cast, since converting an out-of-range double to an integer is
    // undefined.
    double rounded = std::round(value);
    if (rounded >= double(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (rounded <= double(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(rounded);
}

double layout_width(bool wide) {
    return wide ? WIDE_WIDTH : TALL_WIDTH;
}
double layout_height(bool wide) {
    return wide ? WIDE_HEIGHT : TALL_HEIGHT;
}

// MIDI learn ends whenever the window hides or loses the focus.
void end_learn(App& app) {
    if (app.model.learn_pad) {
        app.model.learn_pad.reset();
        engine::midi_set_blocked(0);
    }
}

void hide_window_steps(App& app) {
    end_learn(app);
    // A pin lasts only until the window hides.
    app.model.pinned = false;
    if (app.main_window)
        app.main_window->hide();
    app.model.lit = false;
    app.model.visible = false;
    if (app.model.audio_control.shared) {
        app.model.audio_control.shared->window_visible.store(false);
        app.model.audio_control.shared->hidden_at_ms.store(now_ms());
    }
}

} // namespace

double compute_ui_zoom(double scale, const platform::ScreenRect& area) {
    if (scale <= 0 || area.height / scale <= 0)
        return 1;
    // On a work area 800 high at scale 1, fit is 600 / 684 = 0.877, and rounding down to
    // sixteenths gives 0.875.
    double fit = std::min(0.75 * (area.height / scale) / TALL_HEIGHT, 1.0);
    if (fit >= 1)
        return 1;
    double steps = std::floor(fit * scale * 16) / 16;
    // The lower bound rounds up instead: at scale 2 and height 1040, steps is 1.125, below 1.44,
    // so it becomes 1.5 and the zoom 0.75.
    if (0.72 * scale > steps)
        steps = std::ceil(0.72 * scale * 16) / 16;
    return std::min(steps / scale, 1.0);
}

ScreenPosition main_window_position(double width, double height, double scale,
                                    const platform::ScreenRect& area,
                                    const std::optional<TrayIconRect>& icon) {
    double l = area.x, t = area.y, r = area.x + area.width, b = area.y + area.height;
    double margin = 12 * scale;
    double x0, y0;
    if (icon) {
        x0 = icon->x + icon->width / 2 - width / 2;
        // The icon's place tells the taskbar's side, with one pixel of tolerance: below the work
        // area, above it, or else at its right or left.
        if (icon->y >= b - 1) {
            y0 = b - margin - height;
        } else if (t + 1 >= icon->y + icon->height) {
            y0 = t + margin;
        } else {
            y0 = icon->y + icon->height / 2 - height / 2;
            x0 = icon->x >= r - 1 ? r - margin - width : l + margin;
        }
    } else {
        x0 = (l + r) / 2 - width / 2;
        y0 = b - margin - height;
    }
    // At scale 1 on the fallback area, an icon centred at x = 1812 asks a window 328 wide to start
    // at 1648; the limit 1920 - 328 - 8 moves it to 1584. The lower bound is applied last, so a
    // window too large for the area keeps its left and top edges inside.
    double inset = 8 * scale;
    double x = std::max(std::min(x0, r - width - inset), l + inset);
    double y = std::max(std::min(y0, b - height - inset), t + inset);
    return {to_i32(x), to_i32(y)};
}

void show_main_window(App& app, bool from_tray) {
    if (!app.main_window)
        return;
    platform::Window& window = *app.main_window;
    double scale = window.scale_factor();
    app.ui_zoom = compute_ui_zoom(scale, work_area());
    bool wide = app.model.wide;
    window.set_inner_size(int(std::lround(layout_width(wide) * app.ui_zoom)),
                          int(std::lround(layout_height(wide) * app.ui_zoom)));
    // The output should be running by the time the user plays.
    if (app.model.audio_control.shared) {
        app.model.audio_control.shared->window_visible.store(true);
        audio::wake_audio(app.model.audio_control);
    }
    app.model.lit = app.model.visible = true;

    // Read again after the resize, so the position uses the scale now in force.
    scale = window.scale_factor();
    double width = layout_width(wide) * app.ui_zoom * scale;
    double height = layout_height(wide) * app.ui_zoom * scale;
    std::optional<TrayIconRect> icon = from_tray ? app.tray_rect : std::nullopt;
    ScreenPosition position = main_window_position(width, height, scale, work_area(), icon);
    window.set_outer_position(int(position.x / scale), int(position.y / scale));
    window.show();
    redraw_main_window(app);
    window.focus();
    window.request_redraw();
}

void hide_main_window(App& app) {
    hide_window_steps(app);
}

void handle_focus_change(App& app, bool focused) {
    if (focused) {
        app.model.lit = app.model.visible;
        return;
    }
    app.model.lit = false;
    end_learn(app);
    // A pinned window, or one with a modal task running, stays open without the focus. A window
    // already hidden also returns here, so its late focus loss does not touch focus_lost_ms.
    if (app.model.pinned || app.modal_busy || !app.model.visible)
        return;
    hide_main_window(app);
    app.focus_lost_ms = now_ms();
}

void handle_tray_click(App& app, const TrayIconRect& rect) {
    app.tray_rect = rect;
    if (app.model.visible) {
        hide_window_steps(app);
        return;
    }
    // The click that took the focus may already have hidden the window: if that was 120 ms ago, it
    // stays hidden. A hide made by the branch above sets no such time, so the next click can show
    // it at once.
    if (now_ms() - app.focus_lost_ms > TRAY_CLICK_BLOCK_MS)
        show_main_window(app, true);
}

void toggle_pin(App& app) {
    app.model.pinned = !app.model.pinned;
    if (!app.main_window)
        return;
    app.main_window->set_keep_above(true);
    render::drop_window_backbuffer(app.presenter, main_present_window(app));
    redraw_main_window(app);
}

void set_wide_layout(App& app, bool wide) {
    if (wide == app.model.wide)
        return;
    bool old = app.model.wide;
    app.model.wide = wide;
    (void)model::save_settings(app.model);
    app.model.previous_layout = old ? 1 : 0;
    app.model.layout_switch_ms = now_ms();
    if (app.main_window) {
        double scale = app.main_window->scale_factor();
        int x = 0, y = 0;
        app.main_window->outer_position(x, y);
        // outer_position is logical already; keep the new layout's right edge inside the work area.
        platform::ScreenRect area = work_area();
        double l = area.x / scale, r = (area.x + area.width) / scale;
        // At scale and zoom 1, a window at x = 1700 switching to the 548 wide layout on an area
        // ending at 1920 is anchored at 1372. The left bound wins if both cannot be met.
        double ax = std::max(std::min(double(x), r - layout_width(wide) * app.ui_zoom), l);
        app.anchor_position = LogicalPoint{ax, double(y)};
    }
    fit_window_to_layout(app, now_ms());
}

void fit_window_to_layout(App& app, double now) {
    if (!app.main_window)
        return;
    // The layout depends on the time passed in, so the size fitted is the one for that moment.
    ui::WindowLayout layout = ui::compute_layout(app.model, now);
    double w = std::round(layout.width * app.ui_zoom);
    double h = std::round(layout.height * app.ui_zoom);
    int current_w = 0, current_h = 0;
    app.main_window->inner_size(current_w, current_h);
    if (std::abs(current_w - w) < 0.25 && std::abs(current_h - h) < 0.25)
        return;
    app.main_window->set_inner_size(int(w), int(h));
    // The anchor is applied after each resize, which holds the window at the place chosen by
    // set_wide_layout.
    if (app.anchor_position)
        app.main_window->set_outer_position(int(std::lround(app.anchor_position->x)),
                                            int(std::lround(app.anchor_position->y)));
}

} // namespace app

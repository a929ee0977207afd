#include "app/tick.h"

#include "app/placement.h"
#include "app/tray_menu.h"
#include "engine/engine.h"

#include <algorithm>
#include <fmt/format.h>

namespace app {
namespace {

// The tools of the window's tooltips: one per pad-reset button of the last frame.
void update_tooltips(App& app) {
    std::vector<platform::TooltipArea> tools;
    std::string signature = fmt::format("{}", app.ui_zoom);
    if (signature == app.tooltip_signature)
        return;
    app.main_window->set_tooltips(std::move(tools));
    app.tooltip_signature = std::move(signature);
}

} // namespace

std::optional<platform::Instant> next_wake(const WakeInputs& in) {
    if (!in.visible && !in.animating && !in.about_window)
        return std::nullopt;
    if (in.animating || (in.visible && in.fast))
        return in.now + TICK_PERIOD;
    platform::Instant earliest = in.now + IDLE_FRAME_PERIOD;
    if (in.visible)
        earliest = std::min(earliest, in.last_redraw + in.frame_period);
    if (in.about_window)
        earliest = std::min(earliest, in.about_last_redraw + IDLE_FRAME_PERIOD);
    return std::max(in.now + TICK_PERIOD, earliest);
}

void tick(App& app, platform::EventLoop& event_loop) {
    model::Model& m = app.model;
    sync_tray_menu(app);

    platform::Instant now = platform::Clock::now();
    if ((m.animating || m.visible) && now >= app.last_tick && now - app.last_tick >= TICK_PERIOD) {
        double t = now_ms();
        if (m.learn_pad && t > m.learn_deadline_ms) {
            m.learn_pad.reset();
            engine::midi_set_blocked(0);
        }
        app.last_tick = now;
    }

    auto frame_period = platform::Clock::duration(FRAME_PERIOD);
    bool fast = true;
    bool recording =
        m.record_state == model::RecordState::CountIn || m.record_state == model::RecordState::Recording;
    if (now_ms() - m.square_state.idle_since_ms > IDLE_THRESHOLD_MS && !recording) {
        fast = m.playing;
        frame_period = m.playing ? platform::Clock::duration(FRAME_PERIOD)
                                 : platform::Clock::duration(IDLE_FRAME_PERIOD);
    }
    if (m.visible && now - app.last_redraw >= frame_period)
        redraw_main_window(app);

    event_loop.set_wait_until(next_wake(WakeInputs{now, m.visible, m.animating, false, fast, frame_period,
                                                   app.last_redraw, app.about_last_redraw}));
}

void redraw_main_window(App& app) {
    if (!app.main_window || !app.model.visible)
        return;
    fit_window_to_layout(app, now_ms());
    app.last_redraw = platform::Clock::now();
    update_tooltips(app);
}

} // namespace app

/*
 * Drives the UI thread's timed work: it expires learn mode and feedback, plays due previews,
 * passes the engine's counters to recording and playback, and redraws windows whose frame is due.
 * tick reads the clock once for its rate limits, compares it with app.last_tick, last_redraw and
 * about_last_redraw, and finishes by handing the same facts to next_wake, which computes the sleep
 * from its input alone. redraw_main_window draws into app.frame_list, presents it, and then brings
 * accessibility and tooltips in line with the frame.
 */
#include "app/tick.h"

#include "a11y/a11y.h"
#include "app/a11y.h"
#include "app/about.h"
#include "app/drop.h"
#include "app/input.h"
#include "app/placement.h"
#include "app/take.h"
#include "app/tray_menu.h"
#include "engine/engine.h"
#include "ui/layout.h"
#include "ui/window.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <thread>

namespace app {
namespace {

// Saturating conversion; not-a-number becomes 0.
int saturate_i32(double value) {
    // NaN passes through std::clamp unchanged, and converting it to int is undefined.
    if (std::isnan(value))
        return 0;
    // The clamp comes before the cast because an out-of-range double has no defined int value: 3e9
    // becomes 2147483647.
    return int(
        std::clamp(value, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

// The tools of the window's tooltips: one per pad-reset button of the last frame, replaced only
// when a button moved, came or went, or the zoom changed.
void update_tooltips(App& app) {
    std::vector<platform::TooltipArea> tools;
    std::string signature = fmt::format("{}", app.ui_zoom);
    // Turns layout units into device pixels: zoom 1.5 on a window scale of 2 gives 3, so an x0 of
    // 10 becomes 30.
    double factor = app.ui_zoom * app.main_window->scale_factor();
    for (const ui::UiItem& item : app.frame.items) {
        if (item.kind.tag != ui::ItemTag::Reset)
            continue;
        signature += fmt::format(";{},{},{},{}", item.x0, item.y0, item.x1, item.y1);
        tools.push_back({saturate_i32(item.x0 * factor), saturate_i32(item.y0 * factor),
                         saturate_i32(item.x1 * factor), saturate_i32(item.y1 * factor), RESET_TOOLTIP});
    }
    if (signature == app.tooltip_signature)
        return;
    app.main_window->set_tooltips(std::move(tools));
    app.tooltip_signature = std::move(signature);
}

// Plays, in list order, the previews whose time has come; the later ones stay in order.
void play_due_previews(App& app, double t) {
    std::vector<model::PreviewTrigger>& previews = app.model.previews;
    // Due pads are gathered first and played after the erase, because trigger_pad gets the whole
    // App and must not meet the list while it is being compacted.
    std::vector<std::uint64_t> due;
    std::erase_if(previews, [&](const model::PreviewTrigger& preview) {
        if (preview.time_ms > t)
            return false;
        due.push_back(preview.pad);
        return true;
    });
    for (std::uint64_t pad : due)
        trigger_pad(app, pad, false, INPUT_VELOCITY);
}

} // namespace

// Returns no time when nothing is shown or animating, so the loop then sleeps until an event
// arrives.
std::optional<platform::Instant> next_wake(const WakeInputs& in) {
    if (!in.visible && !in.animating && !in.about_window)
        return std::nullopt;
    // Animation keeps the short period even with the window hidden, since previews and take
    // playback are served from tick.
    if (in.animating || (in.visible && in.fast))
        return in.now + TICK_PERIOD;
    platform::Instant earliest = in.now + IDLE_FRAME_PERIOD;
    // With a frame period of 33.333 ms and a redraw 10 ms ago, the next frame is due 23.333 ms
    // from now.
    if (in.visible)
        earliest = std::min(earliest, in.last_redraw + in.frame_period);
    if (in.about_window)
        earliest = std::min(earliest, in.about_last_redraw + IDLE_FRAME_PERIOD);
    // An overdue frame gives a time in the past; the floor of one TICK_PERIOD keeps the loop from
    // spinning.
    return std::max(in.now + TICK_PERIOD, earliest);
}

void tick(App& app, platform::EventLoop& event_loop) {
    model::Model& m = app.model;
    sync_tray_menu(app);
    update_drop_hover(app);
    if (!app.dropped_paths.empty())
        handle_dropped_paths(app);

    platform::Instant now = platform::Clock::now();
    // Events can wake the loop sooner than TICK_PERIOD, so this block is rate-limited apart from
    // the redraws below.
    if ((m.animating || m.visible) && now >= app.last_tick && now - app.last_tick >= TICK_PERIOD) {
        double t = now_ms();
        if (m.learn_pad && t > m.learn_deadline_ms) {
            // The model's learn pad and the engine's block are cleared together, as in reset_kit.
            m.learn_pad.reset();
            engine::midi_set_blocked(0);
        }
        if (m.learned_feedback && t > m.learned_feedback->until_ms)
            m.learned_feedback.reset();
        play_due_previews(app, t);
        // Without a current engine the whole block is skipped, including the test that ends
        // animation.
        if (engine::EngineCore* core =
                m.audio_control.shared ? m.audio_control.shared->current_engine.load() : nullptr) {
            std::int64_t beat = engine::engine_beat(core);
            std::int64_t next_click = engine::engine_next_click_frame(core);
            std::int64_t frames = engine::engine_frames_rendered(core);
            double rate = stream_sample_rate(m.audio_control);
            advance_count_in(app, beat, next_click, frames, t);
            if (m.playing)
                schedule_take_playback(app);
            drain_take_hits(app, frames, rate, t);
            double last_hit = *std::max_element(m.pad_hit_ms.begin(), m.pad_hit_ms.end());
            // Animation ends only when nothing timed is pending and the latest hit on any pad is
            // over 2000 ms old.
            if (m.record_state == model::RecordState::Idle && !m.metronome &&
                t - last_hit > IDLE_THRESHOLD_MS && !m.playing && m.previews.empty() && !m.learn_pad &&
                !m.learned_feedback)
                m.animating = false;
        }
        app.last_tick = now;
    }

    auto frame_period = platform::Clock::duration(FRAME_PERIOD);
    bool fast = true;
    bool recording =
        m.record_state == model::RecordState::CountIn || m.record_state == model::RecordState::Recording;
    // The slower rate needs a still frame, over two seconds of idleness and no recording; a
    // playing take keeps the full rate even then.
    if (!app.frame.animating && now_ms() - m.square_state.idle_since_ms > IDLE_THRESHOLD_MS && !recording) {
        fast = m.playing;
        frame_period = m.playing ? platform::Clock::duration(FRAME_PERIOD)
                                 : platform::Clock::duration(IDLE_FRAME_PERIOD);
    }
    if (m.visible && now - app.last_redraw >= frame_period)
        redraw_main_window(app);
    if (app.about_window && now - app.about_last_redraw >= IDLE_FRAME_PERIOD) {
        app.about_last_redraw = now;
        handle_about_window_event(app, platform::RedrawRequested{});
    }

    // Built after the redraws because they move last_redraw and about_last_redraw.
    event_loop.set_wait_until(
        next_wake(WakeInputs{now, m.visible, m.animating, app.about_window != nullptr, fast, frame_period,
                             app.last_redraw, app.about_last_redraw}));
}

render::PresentWindow main_present_window(App& app) {
    render::PresentWindow window;
    if (!app.main_window)
        return window;
    int width = 0, height = 0;
    app.main_window->inner_size(width, height);
    double scale = app.main_window->scale_factor();
    // The target is a borrowed pointer; app.main_window keeps ownership.
    window.target = app.main_window.get();
    window.width = std::uint32_t(std::max(0.0, std::round(width * scale)));
    window.height = std::uint32_t(std::max(0.0, std::round(height * scale)));
    window.scale_factor = scale;
    window.thread = std::this_thread::get_id();
    return window;
}

void redraw_main_window(App& app) {
    if (!app.main_window || !app.model.visible)
        return;
    double t = now_ms();
    // Fitting comes before main_present_window measures the window, so the frame is presented at
    // the size then in force.
    fit_window_to_layout(app, t);
    draw::clear_display_list(app.frame_list);
    ui::DrawInputs inputs;
    inputs.video_progress = app.model.video_progress->load(std::memory_order_relaxed);
    if (app.frame.focus)
        inputs.focus_ring = a11y::item_for_node_id(*app.frame.focus);
    // Checks the expiry itself, because a redraw can happen before tick has cleared old feedback.
    if (const auto& feedback = app.model.learned_feedback; feedback && t <= feedback->until_ms)
        inputs.learned_feedback = ui::LearnedNote{feedback->pad, feedback->note};
    ui::draw_main_window(app.frame_list, app.fonts, app.model, app.frame, inputs, t);
    render::present_frame(app.presenter, main_present_window(app), app.frame_list, app.ui_zoom);
    app.last_redraw = platform::Clock::now();
    update_accessibility_tree(app, false);
    update_tooltips(app);
}

} // namespace app

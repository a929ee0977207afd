#pragma once

#include "app/app.h"

namespace app {

inline constexpr auto TICK_PERIOD = std::chrono::nanoseconds(8'333'000);
inline constexpr auto FRAME_PERIOD = std::chrono::nanoseconds(16'667'000);
inline constexpr auto IDLE_FRAME_PERIOD = std::chrono::nanoseconds(33'333'000);
inline constexpr double IDLE_THRESHOLD_MS = 2000;
inline constexpr std::size_t MAX_HITS_PER_TICK = 128;

// UI thread: the per-turn work after the loop handled its events; ends by setting how long the
// loop may sleep.
void tick(App& app, platform::EventLoop& event_loop);

// UI thread: draws and presents one frame of the main window when it is shown.
void redraw_main_window(App& app);

// The presenter's view of the main window now: its back buffer and device size.
render::PresentWindow main_present_window(App& app);

inline constexpr const char* RESET_TOOLTIP = "Put back its own key, note and sound";

// The wake-up rule of the tick, from what it saw this turn.
struct WakeInputs {
    platform::Instant now;
    bool visible = false;
    bool animating = false;
    bool about_window = false;
    bool fast = false;
    platform::Clock::duration frame_period{};
    platform::Instant last_redraw;
    platform::Instant about_last_redraw;
};
std::optional<platform::Instant> next_wake(const WakeInputs& in);

} // namespace app

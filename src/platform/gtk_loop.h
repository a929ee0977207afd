#pragma once
// Internal to the platform layer: the GTK event loop that the GTK windows push their events into.

#include "platform/event_loop.h"

#include <deque>
#include <glib.h>

namespace platform::gtk {

class GtkEventLoop final : public EventLoop {
  public:
    GtkEventLoop();
    ~GtkEventLoop() override;

    std::expected<void, std::string> run(Handler handler) override;
    void exit() override;
    bool exiting() const override { return m_exiting; }
    void set_wait_until(std::optional<Instant> deadline) override { m_deadline = deadline; }
    std::shared_ptr<LoopWaker> waker() override;
    std::expected<std::unique_ptr<Window>, std::string>
    create_window(const WindowAttributes& attributes) override;

    // Called by the windows' signal handlers: queues the event and makes sure a turn follows.
    void push(LoopEvent event);
    WindowId next_window_id() { return WindowId{++m_last_window_id}; }

  private:
    struct WakerShared;
    class Waker;

    void schedule_turn();
    void run_turn();
    void arm_deadline_timer();
    static gboolean on_turn(gpointer self);
    static gboolean on_deadline(gpointer self);

    GMainLoop* m_main_loop = nullptr;
    Handler m_handler;
    std::deque<LoopEvent> m_queue;
    bool m_turn_scheduled = false;
    guint m_turn_source = 0;
    bool m_dispatching = false;
    bool m_exiting = false;
    std::optional<Instant> m_deadline;
    guint m_deadline_source = 0;
    std::uint64_t m_last_window_id = 0;
    std::shared_ptr<WakerShared> m_waker_shared;
};

} // namespace platform::gtk

#include "platform/gtk_loop.h"

#include "platform/window.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <gtk/gtk.h>

namespace platform {

void EventLoop::prepare() {
    // The window is placed next to the notification-area icon, which needs X11 (XWayland on a
    // Wayland session).
    setenv("GDK_BACKEND", "x11", 1);
    // Screen readers list the program under this name.
    g_set_prgname("Quillon");
    // GTK's set-up short of the display; later calls do nothing.
    gtk_parse_args(nullptr, nullptr);
}

std::expected<std::unique_ptr<EventLoop>, std::string> EventLoop::create() {
    prepare();
    if (!gtk_init_check(nullptr, nullptr))
        return std::unexpected(std::string("cannot open the display"));
    return std::make_unique<gtk::GtkEventLoop>();
}

namespace gtk {

// Shared by the loop and every waker handed to other threads. The loop marks it ended; a wake
// after that fails. The idle callback it adds holds a reference, so the state outlives it.
struct GtkEventLoop::WakerShared {
    std::atomic<bool> alive{true};
    std::atomic<bool> wake_pending{false};
    std::atomic<GtkEventLoop*> loop{nullptr};
};

class GtkEventLoop::Waker final : public LoopWaker {
  public:
    explicit Waker(std::shared_ptr<WakerShared> shared) : m_shared(std::move(shared)) {}

    bool wake() override {
        if (!m_shared->alive.load())
            return false;
        if (!m_shared->wake_pending.exchange(true)) {
            // g_idle_add_full is safe from any thread: it attaches to the default main context
            // and wakes it.
            auto* ref = new std::shared_ptr<WakerShared>(m_shared);
            g_idle_add_full(
                G_PRIORITY_DEFAULT,
                [](gpointer data) -> gboolean {
                    auto& shared = *static_cast<std::shared_ptr<WakerShared>*>(data);
                    shared->wake_pending.store(false);
                    if (GtkEventLoop* loop = shared->loop.load(); loop && shared->alive.load())
                        loop->push(UserEventsPosted{});
                    return G_SOURCE_REMOVE;
                },
                ref, [](gpointer data) { delete static_cast<std::shared_ptr<WakerShared>*>(data); });
        }
        return true;
    }

  private:
    std::shared_ptr<WakerShared> m_shared;
};

GtkEventLoop::GtkEventLoop() : m_waker_shared(std::make_shared<WakerShared>()) {
    m_waker_shared->loop.store(this);
}

GtkEventLoop::~GtkEventLoop() {
    m_waker_shared->alive.store(false);
    m_waker_shared->loop.store(nullptr);
    if (m_turn_source)
        g_source_remove(m_turn_source);
    if (m_deadline_source)
        g_source_remove(m_deadline_source);
    if (m_main_loop)
        g_main_loop_unref(m_main_loop);
}

std::shared_ptr<LoopWaker> GtkEventLoop::waker() {
    return std::make_shared<Waker>(m_waker_shared);
}

std::expected<void, std::string> GtkEventLoop::run(Handler handler) {
    if (m_main_loop)
        return std::unexpected(std::string("the event loop is already running"));
    m_handler = std::move(handler);
    m_main_loop = g_main_loop_new(nullptr, FALSE);
    push(Resumed{});
    g_main_loop_run(m_main_loop);
    m_waker_shared->alive.store(false);
    return {};
}

void GtkEventLoop::exit() {
    m_exiting = true;
    if (m_main_loop)
        g_main_loop_quit(m_main_loop);
}

namespace {

bool is_redraw_of(const LoopEvent& event, WindowId id) {
    const auto* window_event = std::get_if<WindowEvent>(&event);
    return window_event && window_event->window == id &&
           std::holds_alternative<RedrawRequested>(window_event->kind);
}

} // namespace

void GtkEventLoop::push(LoopEvent event) {
    // A redraw request joins one of the same window that is still waiting in the queue; once that
    // one has been handed out, the next request is queued again, whether or not a paint followed.
    if (const auto* window_event = std::get_if<WindowEvent>(&event);
        window_event && std::holds_alternative<RedrawRequested>(window_event->kind) &&
        std::any_of(m_queue.begin(), m_queue.end(),
                    [&](const LoopEvent& queued) { return is_redraw_of(queued, window_event->window); }))
        return;
    m_queue.push_back(std::move(event));
    schedule_turn();
}

void GtkEventLoop::schedule_turn() {
    if (m_turn_scheduled || m_exiting)
        return;
    m_turn_scheduled = true;
    m_turn_source = g_idle_add_full(G_PRIORITY_DEFAULT, on_turn, this, nullptr);
}

gboolean GtkEventLoop::on_turn(gpointer self) {
    auto* loop = static_cast<GtkEventLoop*>(self);
    loop->m_turn_scheduled = false;
    loop->m_turn_source = 0;
    loop->run_turn();
    return G_SOURCE_REMOVE;
}

gboolean GtkEventLoop::on_deadline(gpointer self) {
    auto* loop = static_cast<GtkEventLoop*>(self);
    loop->m_deadline_source = 0;
    loop->run_turn();
    return G_SOURCE_REMOVE;
}

void GtkEventLoop::run_turn() {
    // A turn requested from inside the handler (a nested loop of a dialog) waits: the outer
    // turn goes on draining the queue when the handler returns.
    if (m_dispatching || m_exiting)
        return;
    m_dispatching = true;
    while (!m_queue.empty() && !m_exiting) {
        LoopEvent event = std::move(m_queue.front());
        m_queue.pop_front();
        m_handler(event, *this);
    }
    if (!m_exiting)
        m_handler(AboutToWait{}, *this);
    m_dispatching = false;
    if (m_exiting)
        return;
    if (!m_queue.empty())
        schedule_turn();
    arm_deadline_timer();
}

void GtkEventLoop::arm_deadline_timer() {
    if (m_deadline_source) {
        g_source_remove(m_deadline_source);
        m_deadline_source = 0;
    }
    if (!m_deadline)
        return;
    auto wait = std::chrono::duration_cast<std::chrono::microseconds>(*m_deadline - Clock::now()).count();
    if (wait <= 0) {
        m_deadline_source = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, on_deadline, this, nullptr);
        return;
    }
    // Round up, so that the turn never comes before the instant.
    guint ms = guint((wait + 999) / 1000);
    m_deadline_source = g_timeout_add_full(G_PRIORITY_DEFAULT, ms, on_deadline, this, nullptr);
}

} // namespace gtk
} // namespace platform

#pragma once

#include "platform/events.h"

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

class Window;
struct WindowAttributes;

// Wakes the loop from any thread so that it delivers UserEventsPosted on its next turn. Several
// wakes before that turn give one event. Any thread.
class LoopWaker {
  public:
    virtual ~LoopWaker() = default;
    // False once the loop has ended; the caller then drops what it wanted to post.
    virtual bool wake() = 0;
};

// The UI thread's event loop. Events are delivered one at a time, in order, and never re-entrantly:
// an event that arrives while the handler runs (for example inside a modal dialog's nested loop)
// is queued and delivered after the handler returns.
class EventLoop {
  public:
    using Handler = std::function<void(const LoopEvent&, EventLoop&)>;

    virtual ~EventLoop() = default;

    // Sets the toolkit up as far as it goes without the display: it loads and looks up libraries
    // of its own meanwhile. Other threads that load libraries hold the system loader, and with it
    // this set-up, so they are best started after it. Optional; create does it when it was not
    // done. UI thread.
    static void prepare();
    // Connects to the display. Fails when there is none. UI thread.
    static std::expected<std::unique_ptr<EventLoop>, std::string> create();

    // Runs until exit() is asked; the first event is Resumed. UI thread.
    virtual std::expected<void, std::string> run(Handler handler) = 0;
    // Ends the loop after the current event. UI thread.
    virtual void exit() = 0;
    virtual bool exiting() const = 0;

    // How long the loop may sleep after the next AboutToWait: until the next event (none), or
    // until the instant. UI thread.
    virtual void set_wait_until(std::optional<Instant> deadline) = 0;

    virtual std::shared_ptr<LoopWaker> waker() = 0;

    // UI thread.
    virtual std::expected<std::unique_ptr<Window>, std::string>
    create_window(const WindowAttributes& attributes) = 0;
};

} // namespace platform

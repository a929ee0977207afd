#pragma once

#include "platform/accessibility.h"
#include "platform/event_loop.h"

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

namespace app {

struct App;

// Work posted to run once on the UI thread with the App. It owns its payload and consumes it when
// it runs.
class UiTask {
  public:
    UiTask() = default;
    template <class F> static UiTask from(F function) {
        UiTask task;
        task.m_body = std::make_unique<Body<F>>(std::move(function));
        return task;
    }
    explicit operator bool() const { return m_body != nullptr; }
    // Runs the task once; a task that ran is empty.
    void run(App& app, platform::EventLoop& event_loop) {
        if (auto body = std::move(m_body))
            body->call(app, event_loop);
    }

  private:
    struct BodyBase {
        virtual ~BodyBase() = default;
        virtual void call(App& app, platform::EventLoop& event_loop) = 0;
    };
    template <class F> struct Body final : BodyBase {
        explicit Body(F f) : function(std::move(f)) {}
        void call(App& app, platform::EventLoop& event_loop) override {
            std::move(function)(app, event_loop);
        }
        F function;
    };
    std::unique_ptr<BodyBase> m_body;
};

// The notification-area icon's rectangle on the screen, in physical pixels.
struct TrayIconRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

struct TaskEvent {
    UiTask task;
};
struct MidiNote {
    std::uint32_t note = 0;
    std::uint32_t velocity = 0;
    // 0..8, −1 not mapped, −2 learn mode.
    std::int32_t pad = -1;
};
struct MidiSources {
    std::uint64_t count = 0;
};
struct TrayClick {
    TrayIconRect rect;
};
struct MenuCommand {
    std::string id;
};
struct InstanceMessage {
    std::string text;
};

struct AccessibilityInitialTree {};
struct AccessibilityAction {
    platform::AccessRequest request;
};
struct AccessibilityDeactivated {};
struct AccessibilityEvent {
    platform::WindowId window;
    std::variant<AccessibilityInitialTree, AccessibilityAction, AccessibilityDeactivated> request;
};

// What threads (and the program itself) post to the event loop.
using UserEvent = std::variant<TaskEvent, MidiNote, MidiSources, TrayClick, MenuCommand, InstanceMessage,
                               AccessibilityEvent>;

} // namespace app

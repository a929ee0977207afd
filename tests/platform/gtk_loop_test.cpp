// The GTK event loop on a real display (the test scripts start Xvfb and set DISPLAY).

#include "platform/event_loop.h"
#include "platform/event_proxy.h"
#include "platform/window.h"

#include <chrono>
#include <glib.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records a failure and returns null when no loop could be created. ADD_FAILURE does not leave the
// function, so a caller has to follow up with ASSERT_TRUE(loop), which ends its test before the
// null pointer is used.
std::unique_ptr<platform::EventLoop> make_loop() {
    auto loop = platform::EventLoop::create();
    if (!loop)
        ADD_FAILURE() << "no display: " << loop.error();
    return loop ? std::move(*loop) : nullptr;
}

// The last return is a catch-all: a LoopEvent that is none of the three tested alternatives is
// reported as "window".
const char* name_of(const platform::LoopEvent& event) {
    if (std::holds_alternative<platform::Resumed>(event))
        return "resumed";
    if (std::holds_alternative<platform::AboutToWait>(event))
        return "wait";
    if (std::holds_alternative<platform::UserEventsPosted>(event))
        return "posted";
    return "window";
}

} // namespace

TEST(GtkLoop, PostsFromOtherThreadsArriveInOrderAfterResumed) {
    auto loop = make_loop();
    ASSERT_TRUE(loop);
    platform::EventProxy<int> proxy(loop->waker());
    std::vector<int> received;
    std::vector<std::string> kinds;
    auto result = loop->run([&](const platform::LoopEvent& event, platform::EventLoop& l) {
        kinds.push_back(name_of(event));
        if (std::holds_alternative<platform::Resumed>(event)) {
            // The detached thread owns a copy of the proxy, so it can go on posting after this
            // handler and its locals are gone. Starting it from Resumed also means none of its
            // posts can come before that event.
            std::thread([proxy] {
                for (int i = 0; i < 500; ++i)
                    proxy.post(i);
            }).detach();
        }
        if (std::holds_alternative<platform::UserEventsPosted>(event)) {
            // One event may stand for several posts, so the whole batch is drained and the total
            // received, not the number of events, decides when to exit.
            for (int value : proxy.take_posted())
                received.push_back(value);
            if (received.size() == 500)
                l.exit();
        }
    });
    ASSERT_TRUE(result);
    ASSERT_EQ(received.size(), 500u);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(received[std::size_t(i)], i);
    // Index 1 exists because 500 values can only have arrived through at least one
    // UserEventsPosted besides Resumed. It has to be "wait" even if the thread was already
    // posting: the first turn reaches AboutToWait before any post is delivered.
    EXPECT_EQ(kinds.front(), "resumed");
    EXPECT_EQ(kinds[1], "wait");
    // After the loop ended, posting fails.
    EXPECT_FALSE(proxy.post(1));
}

TEST(GtkLoop, NothingIsDeliveredInsideAHandlerThatRunsANestedLoop) {
    auto loop = make_loop();
    ASSERT_TRUE(loop);
    platform::EventProxy<int> proxy(loop->waker());
    // Counts handler calls that are on the stack at once. A delivery made from within the nested
    // loop would enter the handler again and raise the maximum to 2.
    int depth = 0;
    int max_depth = 0;
    std::vector<int> received;
    auto result = loop->run([&](const platform::LoopEvent& event, platform::EventLoop& l) {
        ++depth;
        max_depth = std::max(max_depth, depth);
        if (std::holds_alternative<platform::Resumed>(event)) {
            // As a modal dialog does: spin a nested main loop for a while; a post made meanwhile
            // must wait until this handler has returned.
            proxy.post(1);
            // A null context selects the default main context, the one GTK's own sources are
            // attached to. The nested loop can therefore dispatch them while this handler is still
            // on the stack, which is the situation under test.
            GMainLoop* nested = g_main_loop_new(nullptr, FALSE);
            // Fires once, 100 ms in, and removes itself, so the timer holds no pointer to the
            // nested loop by the time that is released below.
            g_timeout_add(
                100,
                [](gpointer data) -> gboolean {
                    g_main_loop_quit(static_cast<GMainLoop*>(data));
                    return G_SOURCE_REMOVE;
                },
                nested);
            g_main_loop_run(nested);
            g_main_loop_unref(nested);
            // Checked before this call returns: the value posted above has had the full 100 ms to
            // slip through and must still be undelivered.
            EXPECT_TRUE(received.empty());
        }
        if (std::holds_alternative<platform::UserEventsPosted>(event)) {
            for (int value : proxy.take_posted())
                received.push_back(value);
            l.exit();
        }
        // Each path through the handler has to reach this line; an early return added above would
        // leave the depth too high and make the next event look nested.
        --depth;
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(max_depth, 1);
    EXPECT_EQ(received, std::vector<int>{1});
}

TEST(GtkLoop, WakesAtTheDeadlineWithoutEvents) {
    auto loop = make_loop();
    ASSERT_TRUE(loop);
    int waits = 0;
    // Taken before the loop runs, so both the deadline and the measured time count from here,
    // start-up included.
    auto start = platform::Clock::now();
    platform::Instant woke{};
    auto result = loop->run([&](const platform::LoopEvent& event, platform::EventLoop& l) {
        if (!std::holds_alternative<platform::AboutToWait>(event))
            return;
        // The first wait sets the deadline and the second is taken as the wake-up. With a deadline
        // 50 ms after start, a second wait at 20 ms fails the lower bound below, and one at 1000
        // ms or later fails the upper.
        if (++waits == 1) {
            l.set_wait_until(start + std::chrono::milliseconds(50));
        } else {
            woke = platform::Clock::now();
            l.exit();
        }
    });
    ASSERT_TRUE(result);
    EXPECT_GE(woke - start, std::chrono::milliseconds(50));
    EXPECT_LT(woke - start, std::chrono::milliseconds(1000));
}

TEST(GtkLoop, WindowsStartHiddenAndRedrawRequestsCoalesce) {
    auto loop = make_loop();
    ASSERT_TRUE(loop);
    // Declared outside the handler so that the window outlives the run and its buffer can be asked
    // for afterwards.
    std::unique_ptr<platform::Window> window;
    int redraws = 0;
    auto result = loop->run([&](const platform::LoopEvent& event, platform::EventLoop& l) {
        if (std::holds_alternative<platform::Resumed>(event)) {
            platform::WindowAttributes attributes{.title = "Quillon test",
                                                  .width = 328,
                                                  .height = 684,
                                                  .decorated = false,
                                                  .transparent = true,
                                                  .skip_taskbar = true};
            auto created = l.create_window(attributes);
            ASSERT_TRUE(created);
            window = std::move(*created);
            EXPECT_FALSE(window->is_visible());
            // Two requests before the handler returns must lead to a single RedrawRequested,
            // delivered before this turn's AboutToWait, where the loop exits.
            window->request_redraw();
            window->request_redraw();
        }
        if (auto* window_event = std::get_if<platform::WindowEvent>(&event))
            if (std::holds_alternative<platform::RedrawRequested>(window_event->kind))
                ++redraws;
        // Both requests were made in the first turn, whose queue they joined.
        if (std::holds_alternative<platform::AboutToWait>(event))
            l.exit();
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(redraws, 1);
    auto buffer = window->back_buffer(10, 4);
    // Four bytes for each pixel: 10 × 4 pixels make 160.
    EXPECT_EQ(buffer.size(), 160u);
}

TEST(GtkLoop, EveryRedrawRequestAfterTheLastOneWasHandledIsDelivered) {
    // Nothing is painted in between (the window is hidden, as after a frame with nothing new):
    // each request made after the previous one was handed out still arrives.
    constexpr int REQUESTS = 20;
    auto loop = make_loop();
    ASSERT_TRUE(loop);
    std::unique_ptr<platform::Window> window;
    int redraws = 0;
    int waits = 0;
    auto result = loop->run([&](const platform::LoopEvent& event, platform::EventLoop& l) {
        if (std::holds_alternative<platform::Resumed>(event)) {
            auto created = l.create_window(
                platform::WindowAttributes{.title = "Quillon test", .width = 100, .height = 100});
            ASSERT_TRUE(created);
            window = std::move(*created);
        }
        if (auto* window_event = std::get_if<platform::WindowEvent>(&event))
            if (std::holds_alternative<platform::RedrawRequested>(window_event->kind))
                ++redraws;
        if (std::holds_alternative<platform::AboutToWait>(event)) {
            // Waits 1 to 20 see the counter at 0 to 19 and each make one request; wait 21 sees 20
            // and exits. The twentieth request thus still has a turn in which to arrive, and the
            // return keeps a twenty-first from being made.
            if (waits++ == REQUESTS) {
                l.exit();
                return;
            }
            window->request_redraw();
            // A dropped request would leave the loop nothing to wake for.
            l.set_wait_until(platform::Clock::now() + std::chrono::milliseconds(5));
        }
    });
    ASSERT_TRUE(result);
    // Equality catches both faults: a lost request gives fewer than 20, a repeated delivery more.
    EXPECT_EQ(redraws, REQUESTS);
}

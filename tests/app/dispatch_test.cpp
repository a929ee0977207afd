/*
 * Checks how app::handle_app_event turns platform events into changes to the App, its window and
 * the loop. User events take two steps: proxy.post queues them, and a UserEventsPosted event makes
 * the dispatcher work through the queue. Window events go in directly with the window's id. The
 * Dispatch tests read the outcome from the counters and flags of the fake loop and window, while
 * StartSoundsDispatch uses real sound files that are still decoding and checks that the first
 * event waits for them.
 */
#include "app/app.h"
#include "audio/shared.h"
#include "fakes.h"
#include "input_fixture.h"
#include "kit/pad_kind.h"
#include "model/settings.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct Dispatch : ::testing::Test {
    Dispatch() : app(app::app_new(model::Model{}, app::Proxy(loop.shared_waker))) {
        auto owned = std::make_unique<fakes::Window>();
        window = owned.get();
        app.main_window = std::move(owned);
    }

    // ASSERT_TRUE leaves only this helper when it fails, not the calling test, so the test's own
    // checks still run after a failed post.
    void post_and_dispatch(app::UserEvent event) {
        ASSERT_TRUE(app.proxy.post(std::move(event)));
        app::handle_app_event(app, platform::UserEventsPosted{}, loop);
    }
    void window_event(platform::WindowEventKind kind) {
        app::handle_app_event(app, platform::WindowEvent{window->id(), std::move(kind)}, loop);
    }

    fakes::Loop loop;
    app::App app;
    // Points at the fake that app.main_window owns, so it dangles once a test replaces or resets
    // that window.
    fakes::Window* window = nullptr;
};

} // namespace

TEST_F(Dispatch, QuitEndsTheLoopWithoutARedraw) {
    post_and_dispatch(app::InstanceMessage{"quit"});
    EXPECT_TRUE(loop.exit_asked);
    EXPECT_EQ(window->redraws, 0);
}

TEST_F(Dispatch, OtherTextsShowTheHiddenWindow) {
    // "Quit" with a capital letter is here because the quit text is matched by exact case; a
    // different spelling just shows the window.
    for (const char* text : {"Quit", "open", "quillon://x"}) {
        // The model keeps a visible flag besides the window's own. Both are reset, as the pass
        // before left them true.
        window->visible = false;
        app.model.visible = false;
        post_and_dispatch(app::InstanceMessage{text});
        EXPECT_FALSE(loop.exit_asked) << text;
        EXPECT_TRUE(window->visible) << text;
        EXPECT_TRUE(app.model.visible) << text;
    }
}

TEST_F(Dispatch, EveryUserEventButQuitAsksForARedrawEvenWhenHidden) {
    post_and_dispatch(app::MidiSources{0});
    post_and_dispatch(app::AccessibilityEvent{});
    EXPECT_EQ(window->redraws, 2);
    EXPECT_FALSE(window->visible);
}

// Each task flips modal_busy, so three runs take it from false to true, false and true again. The
// second dispatch finds an empty queue; a task run twice would show in both the order and the
// flag.
TEST_F(Dispatch, PostedEventsArriveInOrderAndTasksRunOnceWithTheApp) {
    std::vector<int> order;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(app.proxy.post(
            app::TaskEvent{app::UiTask::from([&order, i](app::App& target, platform::EventLoop&) {
                target.modal_busy = !target.modal_busy;
                order.push_back(i);
            })}));
    app::handle_app_event(app, platform::UserEventsPosted{}, loop);
    app::handle_app_event(app, platform::UserEventsPosted{}, loop);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(app.modal_busy);
}

// Both posts succeed because the loop still runs when they are made. The quit is handled first,
// and the rest of the queue is then dropped in the same pass.
TEST_F(Dispatch, EventsAfterQuitInTheSameTurnAreNotHandled) {
    int ran = 0;
    ASSERT_TRUE(app.proxy.post(app::InstanceMessage{"quit"}));
    ASSERT_TRUE(app.proxy.post(
        app::TaskEvent{app::UiTask::from([&ran](app::App&, platform::EventLoop&) { ++ran; })}));
    app::handle_app_event(app, platform::UserEventsPosted{}, loop);
    EXPECT_EQ(ran, 0);
}

TEST_F(Dispatch, MidiSourcesAreLogged) {
    testing::internal::CaptureStderr();
    post_and_dispatch(app::MidiSources{3});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[midi] 3 sources\n");
}

// While hidden, the modifiers are stored but no redraw is asked for. Once visible, the two events
// together add a single redraw: if RedrawRequested asked for another one, the window would repaint
// without end.
TEST_F(Dispatch, MainWindowEventsRedrawOnlyWhileVisibleAndNeverForARedraw) {
    window_event(platform::ModifiersChanged{platform::MODIFIER_CTRL});
    EXPECT_EQ(app.modifiers, platform::MODIFIER_CTRL);
    EXPECT_EQ(window->redraws, 0);
    app.model.visible = true;
    window_event(platform::CloseRequested{});
    window_event(platform::RedrawRequested{});
    EXPECT_EQ(window->redraws, 1);
}

// The physical position is divided by window scale times zoom: 2 * 0.75 = 1.5, so 300 becomes 200
// and 150 becomes 100.
TEST_F(Dispatch, CursorIsKeptInLogicalPixels) {
    window->scale = 2;
    app.ui_zoom = 0.75;
    window_event(platform::CursorMoved{300, 150});
    EXPECT_DOUBLE_EQ(app.cursor.x, 200);
    EXPECT_DOUBLE_EQ(app.cursor.y, 100);
}

TEST_F(Dispatch, DropsAndHoversAreCollected) {
    window_event(platform::FileHovered{"/a.wav"});
    window_event(platform::FileHovered{"/b.wav"});
    EXPECT_EQ(app.hovered_paths.size(), 2u);
    window_event(platform::HoveredFilesCancelled{});
    EXPECT_TRUE(app.hovered_paths.empty());
    window_event(platform::FileDropped{"/a.wav"});
    EXPECT_EQ(app.dropped_paths, (std::vector<std::filesystem::path>{"/a.wav"}));
}

// With alive false the waker's wake() returns false, which post passes on. The second post checks
// that the first failure left nothing behind that lets a later one succeed, and the event itself
// must not stay queued.
TEST_F(Dispatch, APostAfterTheLoopEndedFails) {
    loop.shared_waker->alive = false;
    EXPECT_FALSE(app.proxy.post(app::MidiSources{1}));
    EXPECT_FALSE(app.proxy.post(app::MidiSources{1}));
    EXPECT_TRUE(app.proxy.take_posted().empty());
}

namespace {

// Apps whose start's sounds are still decoding, as when the loop first runs.
struct StartSoundsDispatch : input_test::AppFixture {
    // Puts a tiny WAV file where the kit expects each pad's sound, so that decoding has real input
    // for all pads.
    StartSoundsDispatch() {
        for (std::size_t pad = 0; pad < model::PAD_COUNT; ++pad) {
            std::filesystem::path file = kit::kit_file(root / "Kit", pad);
            std::filesystem::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary) << tiny_wav();
        }
    }
    // A new App and its own audio side, the sounds decoding.
    void start() {
        // A fresh audio side and model for each case, so that no case can pass on the sounds the
        // one before installed.
        shared = std::make_shared<audio::AudioShared>(nullptr, [] { return 0.0; });
        app.model =
            model::begin_load_model({audio::WakeSender(), shared}, root / "Quillon", root / "Kit", {}, 0);
        model::start_decoding_sounds(app.model);
        app.main_window = std::make_unique<fakes::Window>();
    }
    bool every_pad_has_its_sound() {
        std::lock_guard guard(shared->pad_sounds_lock);
        return std::all_of(shared->pad_sounds.begin(), shared->pad_sounds.end(),
                           [](const auto& sound) { return sound.has_value(); });
    }

    std::shared_ptr<audio::AudioShared> shared;
};

} // namespace

// Whatever comes first after the first resume (a key, a MIDI note, a posted task, a tick) is
// handled only once the start's sounds are installed, so nothing plays or shows a pad without them.
TEST_F(StartSoundsDispatch, NoEventIsHandledBeforeTheSoundsAreInstalled) {
    struct Case {
        const char* name;
        std::function<void()> dispatch;
    };
    // Set from inside the posted task, since a check after the dispatch could not tell whether the
    // sounds came before or after the task ran.
    bool installed_when_run = false;
    const Case cases[] = {
        {"key",
         [&] {
             // In the default layout Q plays pad 0. A hit time above -9999 means that the pad was
             // hit.
             platform::KeyboardInput key{platform::NamedKey::None, "q", true, false};
             app::handle_app_event(app, platform::WindowEvent{app.main_window->id(), key}, loop);
             EXPECT_GT(app.model.pad_hit_ms[0], -9999);
         }},
        {"midi note",
         [&] {
             ASSERT_TRUE(app.proxy.post(app::MidiNote{36, 100, 6}));
             app::handle_app_event(app, platform::UserEventsPosted{}, loop);
             EXPECT_GT(app.model.pad_hit_ms[6], -9999);
         }},
        {"task",
         [&] {
             installed_when_run = false;
             ASSERT_TRUE(app.proxy.post(app::TaskEvent{app::UiTask::from(
                 [&](app::App&, platform::EventLoop&) { installed_when_run = every_pad_has_its_sound(); })}));
             app::handle_app_event(app, platform::UserEventsPosted{}, loop);
             EXPECT_TRUE(installed_when_run);
         }},
        {"tick", [&] { app::handle_app_event(app, platform::AboutToWait{}, loop); }},
    };
    for (const Case& c : cases) {
        start();
        // Without this check a case could pass although its event waited for nothing.
        ASSERT_FALSE(model::sounds_installed(app.model)) << c.name;
        c.dispatch();
        EXPECT_TRUE(every_pad_has_its_sound()) << c.name;
        EXPECT_TRUE(model::sounds_installed(app.model)) << c.name;
    }
}

// The About window's events: each window's events reach only its own handler, a click on the link
// (and just around it) opens the site, and a closed window's late events are dropped.
#include "app/about.h"
#include "app/clock.h"
#include "app/tick.h"
#include "input_fixture.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace {

struct About : input_test::AppFixture {
    About() {
        auto main = std::make_unique<fakes::Window>();
        main_window = main.get();
        main_window->visible = true;
        app.main_window = std::move(main);
        app.model.visible = app.model.lit = true;
        auto about = std::make_unique<fakes::Window>();
        about->window_id = {2};
        about->width = 280;
        about->height = 330;
        app.about_window = std::move(about);
        app.about_opened_ms = 0;
        send(ABOUT, platform::RedrawRequested{});
        send(MAIN, platform::RedrawRequested{});
    }

    void send(platform::WindowId window, platform::WindowEventKind kind) {
        app::handle_app_event(app, platform::WindowEvent{window, std::move(kind)}, loop);
    }
    void click(platform::WindowId window, double x, double y) {
        send(window, platform::CursorMoved{x, y});
        send(window, platform::MouseInput{platform::MouseButton::Left, true});
        send(window, platform::MouseInput{platform::MouseButton::Left, false});
    }

    static constexpr platform::WindowId MAIN{1};
    static constexpr platform::WindowId ABOUT{2};
    fakes::Window* main_window = nullptr;
};

TEST_F(About, ClicksAndKeysInTheAboutWindowLeaveTheMainWindowAlone) {
    // Where the Record button and the first pad lie in the main window.
    for (auto [x, y] : {std::pair{26.0, 658.0}, std::pair{60.0, 376.0}}) {
        click(ABOUT, x, y);
        send(ABOUT, platform::KeyboardInput{platform::NamedKey::None, "q", true, false});
        send(ABOUT, platform::Focused{false});
    }
    EXPECT_EQ(app.model.record_state, model::RecordState::Idle);
    EXPECT_TRUE(hit_pads().empty());
    EXPECT_TRUE(app.model.visible);
    EXPECT_EQ(app.cursor.x, 0);
    // The same click in the main window presses its pad.
    click(MAIN, 60, 376);
    EXPECT_EQ(hit_pads(), (std::vector<std::uint64_t>{0}));
}

TEST_F(About, AClosedWindowsLateEventsAreDropped) {
    send(ABOUT, platform::CloseRequested{});
    EXPECT_FALSE(app.about_window);
    click(ABOUT, 26, 658);
    click({99}, 60, 376);
    EXPECT_EQ(app.model.record_state, model::RecordState::Idle);
    EXPECT_TRUE(hit_pads().empty());
}

struct FakeBrowser {
    explicit FakeBrowser(const std::filesystem::path& folder) : log(folder / "opened") {
        std::filesystem::create_directories(folder / "bin");
        const std::filesystem::path script = folder / "bin" / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << log.string() << "'\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", ((folder / "bin").string() + ":" + old_path).c_str(), 1);
    }
    ~FakeBrowser() { setenv("PATH", old_path.c_str(), 1); }
    // What was opened, once something was: every handler started before the last one has had
    // its time to write too.
    std::string opened() const {
        for (int i = 0; i < 100 && !std::filesystem::exists(log); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        return model::read_whole_file(log).value_or("");
    }
    std::filesystem::path log;
    std::string old_path;
};

TEST_F(About, TheLinkAndTwoPixelsAroundItOpenTheSiteAndNoFurther) {
    const ui::AboutLink link = app.about_view.link;
    ASSERT_GT(link.x1, link.x0);
    FakeBrowser browser(root);
    const double mid_x = (link.x0 + link.x1) / 2;
    click(ABOUT, mid_x, link.y0 - 3);                   // 3 px above: nothing
    click(ABOUT, link.x1 + 2, (link.y0 + link.y1) / 2); // 2 px right of the end: the edge is open
    send(ABOUT, platform::CursorMoved{mid_x, link.y0 - 1});
    send(ABOUT, platform::MouseInput{platform::MouseButton::Right, true}); // other buttons: nothing
    send(ABOUT, platform::MouseInput{platform::MouseButton::Left, false}); // releases: nothing
    send(ABOUT, platform::MouseInput{platform::MouseButton::Left, true});  // 1 px above: opens
    EXPECT_EQ(browser.opened(), "https://halvane.audio\n");
    EXPECT_TRUE(hit_pads().empty());
}

TEST_F(About, BeforeItsFirstFrameNoClickHitsTheLink) {
    app.about_view = {};
    EXPECT_FALSE(app.about_view.link.hit(0, 0));
    EXPECT_FALSE(app.about_view.link.hit(-1, 1));
}

} // namespace

namespace {

TEST_F(About, ReopeningBringsTheSameWindowBackWithTheFaceStartedAgain) {
    auto* window = static_cast<fakes::Window*>(app.about_window.get());
    app.about_opened_ms = -50000;
    app::open_about_window(app, loop);
    EXPECT_EQ(app.about_window.get(), window);
    EXPECT_NEAR(app.about_opened_ms, app::now_ms(), 1000);
    EXPECT_TRUE(window->visible);
    EXPECT_EQ(window->focus_calls, 1);
}

TEST_F(About, AWindowThatCannotBeMadeLeavesNone) {
    send(ABOUT, platform::CloseRequested{});
    app::open_about_window(app, loop); // the fake loop makes no windows
    EXPECT_FALSE(app.about_window);
}

TEST_F(About, TheWindowAskedForHasATitleBarAndEndsBelowTheLastLine) {
    send(ABOUT, platform::CloseRequested{});
    app::open_about_window(app, loop);
    ASSERT_EQ(loop.asked_windows.size(), 1u);
    const platform::WindowAttributes& asked = loop.asked_windows[0];
    EXPECT_EQ(asked.title, "About Quillon");
    EXPECT_EQ(asked.width, 280);
    // As tall as the texts drawn in it: 32 pixels below the link, the last line.
    const double height = ui::about_window_height(app.fonts);
    EXPECT_EQ(asked.height, std::lround(height));
    draw::DisplayList list;
    const ui::AboutLink link = ui::draw_about(list, app.fonts, 0, 0);
    EXPECT_NEAR(asked.height, link.y1 + 32, 0.5);
    EXPECT_TRUE(asked.decorated);
    EXPECT_FALSE(asked.resizable);
    EXPECT_FALSE(asked.transparent);
    EXPECT_FALSE(asked.skip_taskbar);
    EXPECT_FALSE(asked.accept_file_drops);
    // Reopening an open window asks for none.
    app.about_window = std::make_unique<fakes::Window>();
    app::open_about_window(app, loop);
    EXPECT_EQ(loop.asked_windows.size(), 1u);
}

TEST_F(About, WhileOpenItIsRedrawnEvery33MsAndTheLoopWakesForIt) {
    // The main window hidden, nothing moving: only the About window keeps the loop awake.
    app.model.visible = false;
    app.model.animating = false;
    app.about_view.link = {};
    app.about_last_redraw = platform::Clock::now() - std::chrono::milliseconds(40);
    app::tick(app, loop);
    EXPECT_GT(app.about_view.link.x1, 0) << "not redrawn";
    ASSERT_TRUE(loop.deadline);
    EXPECT_LE(*loop.deadline - platform::Clock::now(), std::chrono::nanoseconds(33'334'000));
    // Redrawn just now: the next tick leaves it.
    app.about_view.link = {};
    app::tick(app, loop);
    EXPECT_EQ(app.about_view.link.x1, 0);
    // Closed, the loop sleeps until the next event.
    send(ABOUT, platform::CloseRequested{});
    app::tick(app, loop);
    EXPECT_FALSE(loop.deadline);
}

} // namespace

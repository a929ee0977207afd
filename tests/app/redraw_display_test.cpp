// The main window on a real display (the test scripts start Xvfb and set DISPLAY): events that
// each change the picture, one after another, are each presented by the redraw they ask for,
// without waiting for the tick's paced frame.
#include "app/app.h"
#include "input_fixture.h"
#include "platform/event_loop.h"
#include "platform/window.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A real window that notes, for every frame put into its back buffer, the tempo it showed and the
// kind of event it was presented in.
class CountingWindow final : public platform::Window {
  public:
    CountingWindow(std::unique_ptr<platform::Window> inner, const model::Model& model, const char*& handling)
        : m_inner(std::move(inner)), m_model(model), m_handling(handling) {}

    platform::WindowId id() const override { return m_inner->id(); }
    void show() override { m_inner->show(); }
    void hide() override { m_inner->hide(); }
    bool is_visible() const override { return m_inner->is_visible(); }
    void focus() override { m_inner->focus(); }
    void set_inner_size(int w, int h) override { m_inner->set_inner_size(w, h); }
    void inner_size(int& w, int& h) const override { m_inner->inner_size(w, h); }
    void set_outer_position(int x, int y) override { m_inner->set_outer_position(x, y); }
    void outer_position(int& x, int& y) const override { m_inner->outer_position(x, y); }
    void set_keep_above(bool above) override { m_inner->set_keep_above(above); }
    double scale_factor() const override { return m_inner->scale_factor(); }
    void set_tooltips(std::vector<platform::TooltipArea> areas) override {
        m_inner->set_tooltips(std::move(areas));
    }
    void request_redraw() override { m_inner->request_redraw(); }
    std::span<std::uint8_t> back_buffer(int w, int h) override {
        presented_bpm.push_back(m_model.bpm);
        presented_in.push_back(m_handling);
        return m_inner->back_buffer(w, h);
    }
    void invalidate(int x, int y, int w, int h) override { m_inner->invalidate(x, y, w, h); }
    void drop_back_buffer() override { m_inner->drop_back_buffer(); }

    std::vector<std::int32_t> presented_bpm;
    std::vector<std::string> presented_in;

  private:
    std::unique_ptr<platform::Window> m_inner;
    const model::Model& m_model;
    const char*& m_handling;
};

const char* kind_of(const platform::LoopEvent& event) {
    if (std::holds_alternative<platform::AboutToWait>(event))
        return "tick";
    if (const auto* window_event = std::get_if<platform::WindowEvent>(&event))
        return std::holds_alternative<platform::RedrawRequested>(window_event->kind) ? "redraw" : "window";
    return "other";
}

struct Redraws : input_test::AppFixture {};

TEST_F(Redraws, EveryWheelStepOnTheTempoIsPresentedByItsOwnRedraw) {
    constexpr int STEPS = 12;
    constexpr auto PATIENCE = std::chrono::seconds(1);
    auto display = platform::EventLoop::create();
    ASSERT_TRUE(display) << "no display: " << display.error();
    // The window goes before the loop that made it.
    struct DropWindow {
        app::App& app;
        ~DropWindow() { app.main_window.reset(); }
    } drop_window{app};

    const char* handling = "";
    CountingWindow* window = nullptr;
    int sent = 0;
    platform::Instant sent_at = platform::Clock::now();
    auto result = (*display)->run([&](const platform::LoopEvent& event, platform::EventLoop& l) {
        if (std::holds_alternative<platform::Resumed>(event)) {
            // The main window as the program makes it, shown, with the pointer over the tempo.
            auto made = l.create_window(platform::WindowAttributes{.title = "Quillon",
                                                                   .width = 328,
                                                                   .height = 684,
                                                                   .decorated = false,
                                                                   .transparent = true,
                                                                   .skip_taskbar = true});
            if (!made) {
                ADD_FAILURE() << made.error();
                l.exit();
                return;
            }
            auto counting = std::make_unique<CountingWindow>(std::move(*made), app.model, handling);
            window = counting.get();
            app.main_window = std::move(counting);
            app.model.visible = true;
            app.main_window->show();
            app::handle_app_event(app, platform::WindowEvent{window->id(), platform::CursorMoved{60, 658}},
                                  l);
            sent_at = platform::Clock::now();
            return;
        }
        // The desktop's own input (the pointer, the focus) is left out: the steps below are the
        // only events that ask for a redraw.
        const char* kind = kind_of(event);
        if (std::string_view(kind) == "window")
            return;
        // The tick runs, but its paced frame is held off: only a redraw that was asked for presents.
        const bool waiting = std::holds_alternative<platform::AboutToWait>(event);
        if (waiting)
            app.last_redraw = platform::Clock::now() + std::chrono::hours(1);
        handling = kind;
        app::handle_app_event(app, event, l);
        handling = "";
        if (!waiting || !window)
            return;
        // The next step once the last one was presented (the first frame shows the cursor's move),
        // or once it has had its time.
        const bool shown = window->presented_bpm.size() > std::size_t(sent);
        if (!shown && platform::Clock::now() - sent_at < PATIENCE)
            return;
        if (sent == STEPS) {
            l.exit();
            return;
        }
        ++sent;
        sent_at = platform::Clock::now();
        app::handle_app_event(app, platform::WindowEvent{window->id(), platform::MouseWheel{1}}, l);
    });
    ASSERT_TRUE(result) << result.error();
    ASSERT_TRUE(window);

    std::vector<std::int32_t> steps;
    for (int i = 0; i <= STEPS; ++i)
        steps.push_back(120 + i);
    EXPECT_EQ(window->presented_bpm, steps) << "one frame for the first picture and one per step";
    EXPECT_EQ(window->presented_in, std::vector<std::string>(steps.size(), "redraw"));
    EXPECT_EQ(app.model.bpm, 120 + STEPS);
}

} // namespace

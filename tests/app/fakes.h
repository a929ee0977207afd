/*
 * Implements the platform interfaces with public fields: calls set a field, count themselves or do
 * nothing, and tests read or preset the same fields. Nothing runs by itself, so a test has to hand
 * its events to the dispatcher. The loop shares one Waker with whoever asks for it, which lets a
 * test end the loop as far as posting is concerned by clearing alive.
 */
#pragma once
// Stand-ins for the event loop and a window, so that the dispatcher runs without a display.

#include "platform/event_loop.h"
#include "platform/window.h"

#include <vector>

namespace fakes {

class Waker final : public platform::LoopWaker {
  public:
    // Counts the call even when alive is false; the return value alone tells the poster that the
    // loop is gone.
    bool wake() override {
        ++wakes;
        return alive;
    }
    int wakes = 0;
    bool alive = true;
};

class Loop final : public platform::EventLoop {
  public:
    std::expected<void, std::string> run(Handler) override { return {}; }
    // Only raises the flag that exiting() reports. Nothing lowers it again, so a test has to check
    // for "no exit" before it provokes one.
    void exit() override { exit_asked = true; }
    bool exiting() const override { return exit_asked; }
    void set_wait_until(std::optional<platform::Instant> deadline) override { this->deadline = deadline; }
    std::shared_ptr<platform::LoopWaker> waker() override { return shared_waker; }
    std::expected<std::unique_ptr<platform::Window>, std::string>
    create_window(const platform::WindowAttributes& attributes) override {
        asked_windows.push_back(attributes);
        // Callers get their error path. A test that needs a main window puts a fakes::Window into
        // app.main_window itself.
        return std::unexpected(std::string("no windows here"));
    }

    bool exit_asked = false;
    // What each create_window call asked for; no window is ever made.
    std::vector<platform::WindowAttributes> asked_windows;
    std::optional<platform::Instant> deadline;
    std::shared_ptr<Waker> shared_waker = std::make_shared<Waker>();
};

class Window final : public platform::Window {
  public:
    platform::WindowId id() const override { return window_id; }
    void show() override { visible = true; }
    void hide() override { visible = false; }
    bool is_visible() const override { return visible; }
    void focus() override { ++focus_calls; }
    void set_inner_size(int w, int h) override {
        width = w;
        height = h;
    }
    void inner_size(int& w, int& h) const override {
        w = width;
        h = height;
    }
    void set_outer_position(int, int) override {}
    void outer_position(int& x, int& y) const override { x = y = 0; }
    void set_keep_above(bool) override {}
    double scale_factor() const override { return scale; }
    void request_redraw() override { ++redraws; }
    void set_tooltips(std::vector<platform::TooltipArea> areas) override { tooltips = std::move(areas); }
    // Empty whatever size is asked for, so code that paints must not write to it without checking
    // its size.
    std::span<std::uint8_t> back_buffer(int, int) override { return {}; }
    void invalidate(int, int, int, int) override {}
    void drop_back_buffer() override {}

    // The same id for each fake unless a test changes it, which is why tests can address the main
    // window as {1}.
    platform::WindowId window_id{1};
    bool visible = false;
    int focus_calls = 0;
    int redraws = 0;
    double scale = 1.0;
    int width = 328;
    int height = 684;
    std::vector<platform::TooltipArea> tooltips;
};

} // namespace fakes

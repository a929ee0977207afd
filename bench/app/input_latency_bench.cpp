// The time from a key event reaching the program to the first frame of its pad leaving the output
// callback, on the real sound server: the key goes through the dispatcher, the key handler and the
// pad trigger into the engine's ring. The reference in the same run is the engine's own trigger
// called directly, which leaves out the program's part of the road; the device buffer's period is
// reported beside both.
//
// Needs a running sound server with a default sink; a null sink of a private PulseAudio, as the
// end-to-end tests start one, serves.
#include "app/app.h"
#include "app/clock.h"
#include "audio/control.h"
#include "engine/engine.h"
#include "model/model.h"
#include "platform/audio_output.h"
#include "platform/window.h"
#include "support/probing_backend.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>
#include <utility>
#include <vector>

namespace {

using bench_support::g_probe;
using bench_support::ProbingBackend;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A 50 ms tone that starts at full level on its first frame.
audio::Sound tone() {
    audio::Sound sound;
    sound.rate = 48000;
    for (int i = 0; i < 2400; ++i) {
        float v = 0.5f * float(std::cos(2 * std::numbers::pi * 440.0 * i / 48000.0));
        sound.left.push_back(v);
        sound.right.push_back(v);
    }
    return sound;
}

// The main window's stand-in: the dispatcher passes a key on only to the window it belongs to, and
// nothing here draws.
class StandInWindow final : public platform::Window {
  public:
    static constexpr platform::WindowId ID{1};
    platform::WindowId id() const override { return ID; }
    void show() override {}
    void hide() override {}
    bool is_visible() const override { return false; }
    void focus() override {}
    void set_inner_size(int, int) override {}
    void inner_size(int& width, int& height) const override { width = height = 0; }
    void set_outer_position(int, int) override {}
    void outer_position(int& x, int& y) const override { x = y = 0; }
    void set_keep_above(bool) override {}
    double scale_factor() const override { return 1.0; }
    void set_tooltips(std::vector<platform::TooltipArea>) override {}
    void request_redraw() override {}
    std::span<std::uint8_t> back_buffer(int, int) override { return {}; }
    void invalidate(int, int, int, int) override {}
    void drop_back_buffer() override {}
};

const platform::LoopEvent KEY_Q = platform::WindowEvent{
    StandInWindow::ID, platform::KeyboardInput{platform::NamedKey::None, "q", true, false}};

struct Fixture {
    Fixture() : app(app::app_new(model::Model{}, app::Proxy{})) {
        app.main_window = std::make_unique<StandInWindow>();
        app.model.audio_control = audio::start_audio_control(
            std::make_shared<ProbingBackend>(platform::make_audio_output_backend()),
            [] { return app::now_ms(); });
        audio::set_pad_sound(app.model.audio_control, 0, tone());
        audio::wake_audio(app.model.audio_control);
        // Let the stream settle, and play a few untimed hits, before anything is timed.
        std::this_thread::sleep_for(1s);
        for (int i = 0; i < 10; ++i) {
            if (engine::EngineCore* core = app.model.audio_control.shared->current_engine.load())
                engine::engine_trigger(core, 0, 1.0f, 100);
            std::this_thread::sleep_for(60ms);
        }
    }
    bool running() const { return app.model.audio_control.shared->output_running.load(); }

    app::App app;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Null loop: Q plays a pad and nothing here asks the loop for anything.
class NoLoop final : public platform::EventLoop {
  public:
    std::expected<void, std::string> run(Handler) override { return {}; }
    void exit() override {}
    bool exiting() const override { return false; }
    void set_wait_until(std::optional<platform::Instant>) override {}
    std::shared_ptr<platform::LoopWaker> waker() override { return nullptr; }
    std::expected<std::unique_ptr<platform::Window>, std::string>
    create_window(const platform::WindowAttributes&) override {
        return std::unexpected(std::string("none"));
    }
};

// Opens the output when it closed (after its idle minute, between repetitions) and waits until it
// runs; false when it does not come back.
bool output_ready(Fixture& f) {
    audio::AudioShared& shared = *f.app.model.audio_control.shared;
    shared.last_activity_ms.store(app::now_ms());
    if (f.running())
        return true;
    audio::wake_audio(f.app.model.audio_control);
    const auto start = Clock::now();
    while (!f.running() && Clock::now() - start < 3s)
        std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(200ms);
    return f.running();
}

// Called on a repetition's first iteration, with the timer paused. The skip comes from inside the
// loop: a repetition that returns before it has no iteration count, and the statistics over
// repetitions stop the whole run on a count unlike the others'.
bool output_ready_or_skip(benchmark::State& state, Fixture& f) {
    state.PauseTiming();
    const bool ready = output_ready(f);
    state.ResumeTiming();
    if (!ready)
        state.SkipWithError("no audio output (is a sound server running?)");
    return ready;
}

template <class Trigger> void measure(benchmark::State& state, Trigger trigger) {
    Fixture& f = fixture();
    std::vector<double> samples;
    bool first = true;
    for (auto _ : state) {
        if (std::exchange(first, false) && !output_ready_or_skip(state, f))
            break;
        std::this_thread::sleep_for(60ms + std::chrono::microseconds(samples.size() * 397 % 3000));
        // Counts as activity, as a key does, so that the output stays open for the direct trigger too.
        f.app.model.audio_control.shared->last_activity_ms.store(app::now_ms());
        g_probe.seen.store(false);
        g_probe.armed.store(true, std::memory_order_release);
        const auto start = Clock::now();
        trigger(f.app);
        while (!g_probe.seen.load() && Clock::now() - start < 2s)
            std::this_thread::yield();
        g_probe.armed.store(false);
        if (!g_probe.seen.load()) {
            // A hit that never sounded is a failure, not a fast result.
            state.SkipWithError("a hit did not reach the output within 2 s");
            break;
        }
        const auto left = Clock::time_point(std::chrono::nanoseconds(g_probe.left_ns.load()));
        const double seconds = std::chrono::duration<double>(left - start).count();
        state.SetIterationTime(std::max(seconds, 0.0));
        samples.push_back(seconds * 1e6);
    }
    if (samples.empty())
        return;
    std::ranges::sort(samples);
    auto at = [&](double q) {
        return samples[std::min(samples.size() - 1, std::size_t(q * samples.size()))];
    };
    state.counters["p50_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = samples.back();
    state.counters["buffer_us"] =
        1e6 * double(g_probe.frames.load()) / std::max<double>(g_probe.rate.load(), 1);
}

void BM_KeyEventToFirstFrame(benchmark::State& state) {
    NoLoop loop;
    measure(state, [&](app::App& app) { app::handle_app_event(app, KEY_Q, loop); });
}

void BM_EngineTriggerToFirstFrame(benchmark::State& state) {
    measure(state, [](app::App& app) {
        if (engine::EngineCore* core = app.model.audio_control.shared->current_engine.load())
            engine::engine_trigger(core, 0, 1.0f, 100);
    });
}

// The program's own part: the dispatcher, the key handler and the trigger up to the engine's ring
// (the output already runs, so waking it returns at once).
void BM_KeyEventHandling(benchmark::State& state) {
    Fixture& f = fixture();
    NoLoop loop;
    bool first = true;
    for (auto _ : state) {
        if (std::exchange(first, false) && !output_ready_or_skip(state, f))
            break;
        app::handle_app_event(f.app, KEY_Q, loop);
        // Keeps the engine's command ring from filling: the callback drains it every buffer.
        state.PauseTiming();
        std::this_thread::sleep_for(3ms);
        state.ResumeTiming();
    }
}

BENCHMARK(BM_KeyEventHandling)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineTriggerToFirstFrame)->Iterations(300)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyEventToFirstFrame)->Iterations(300)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

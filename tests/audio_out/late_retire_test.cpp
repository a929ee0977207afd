// Replacing the sound of a ringing pad over and over while hits keep coming and the render stalls or
// its stream is reopened under a voice: with the default retirement, no voice ever reads a freed
// sample (AddressSanitizer watches the dev build).
#include "audio/control.h"
#include "audio/retire.h"
#include "audio_out/keeper_fixture.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace fake_audio {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double steady_ms() {
    static const Clock::time_point start = Clock::now();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// 0.3 s at 48 kHz: a sample replaced under a voice would be freed 1.3 s after the swap by a clock.
constexpr std::size_t RING_FRAMES = 14400;
// Longer than a replaced sample's delay, so that a stalled render outlives the clock's guess.
constexpr auto STALL = 1600ms;

TEST(LateRetire, ReplacedSoundsOfARingingPadAreNeverReadAfterTheyAreFreed) {
    auto backend = std::make_shared<FakeOutputBackend>();
    std::optional<audio::AudioControl> control = audio::start_audio_control(backend, steady_ms);
    std::weak_ptr<audio::AudioShared> shared_alive = control->shared;
    audio::wake_audio(*control);
    ASSERT_TRUE(control->shared->output_running.load());
    engine::EngineCore* core = control->shared->current_engine.load();

    std::atomic<bool> stalled{false};
    std::atomic<bool> done{false};
    std::thread render_thread([&] {
        while (!done.load()) {
            if (!stalled.load())
                backend->render(128);
            std::this_thread::sleep_for(2ms);
        }
    });

    std::int32_t pads[64], velocities[64];
    std::int64_t frames[64];
    float gains[64];
    auto hit_and_replace = [&](int rounds) {
        for (int i = 0; i < rounds; ++i) {
            engine::engine_trigger_default(core, 0);
            engine::engine_trigger_default(core, std::uint32_t(1 + i % 3));
            std::this_thread::sleep_for(3ms);
            audio::set_pad_sound(*control, 0, test_sound(RING_FRAMES - std::size_t(i % 7) * 100, 48000));
            audio::set_pad_sound(*control, std::size_t(1 + i % 3), test_sound(4800, 44100));
            engine::engine_drain_hits(core, pads, frames, velocities, gains, 64);
        }
    };
    hit_and_replace(40);

    // The server stalls under ringing voices whose samples are swapped out meanwhile.
    engine::engine_trigger_default(core, 0);
    std::this_thread::sleep_for(20ms);
    stalled = true;
    hit_and_replace(5);
    std::this_thread::sleep_for(STALL);
    stalled = false;
    hit_and_replace(40);

    // The stream fails and the keeper reopens it at the same rate with the same engine, under a
    // voice whose sample was swapped out; then the render stalls again.
    engine::engine_trigger_default(core, 0);
    std::this_thread::sleep_for(20ms);
    hit_and_replace(3);
    stalled = true;
    backend->raise_stream_error("gone");
    std::this_thread::sleep_for(STALL);
    ASSERT_EQ(control->shared->current_engine.load(), core);
    stalled = false;
    hit_and_replace(60);
    std::this_thread::sleep_for(400ms);

    done = true;
    render_thread.join();
    control.reset();
    const auto end = Clock::now() + 3s;
    while (!shared_alive.expired() && Clock::now() < end)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(shared_alive.expired());
}

// A MIDI callback (or the UI thread) that read the core before its swap may still push onto it after
// the delay has passed, on a stalled machine: the core stays until no hold is open.
TEST(LateRetire, AReplacedEngineOutlivesEveryHoldOpenAtItsSwap) {
    audio::Retirement retirement = audio::default_retirement();
    engine::EngineCore* core = engine::engine_new(48000);
    std::optional<engine::EngineHold> hold(std::in_place);
    retirement.engine(core, 0.01);
    std::this_thread::sleep_for(10 * std::chrono::duration<double, std::milli>(audio::RETIRE_POLL_MS));
    engine::engine_trigger_default(core, 0); // AddressSanitizer: a freed core fails here
    hold.reset();
    EXPECT_TRUE(engine::engine_holds_released());
}

} // namespace
} // namespace fake_audio

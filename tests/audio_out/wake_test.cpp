// wake_audio against the real audio-control thread on a fake device: it returns when the output
// runs or the keeper's attempt ends, holds back for two seconds after a failure, and the thread ends
// with the last handle.
#include "audio/control.h"
#include "audio_out/keeper_fixture.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace fake_audio {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double elapsed_ms(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

template <class Condition> bool eventually(Condition condition, std::chrono::milliseconds limit = 3000ms) {
    const auto end = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class WakeTest : public ::testing::Test {
  protected:
    void SetUp() override { testing::internal::CaptureStderr(); }
    void TearDown() override {
        control.reset();
        // The keeper drops its stream once the last handle is gone, then lets go of the shared
        // state, whose clock and retirement reach into this fixture: wait for both before the
        // fixture goes.
        EXPECT_TRUE(eventually([&] { return backend->live_streams() == 0; }));
        EXPECT_TRUE(eventually([&] { return shared_alive.expired(); }));
        stderr_text = testing::internal::GetCapturedStderr();
        retired.free_all();
    }
    audio::AudioControl& start() {
        control = audio::start_audio_control(
            backend, [this] { return clock_ms.load(); }, retired.retirement());
        shared_alive = control->shared;
        return *control;
    }

    std::atomic<double> clock_ms{10000};
    std::shared_ptr<FakeOutputBackend> backend = std::make_shared<FakeOutputBackend>();
    Retired retired;
    std::optional<audio::AudioControl> control;
    std::weak_ptr<audio::AudioShared> shared_alive;
    std::string stderr_text;
};

TEST_F(WakeTest, ReturnsOnceTheOutputRuns) {
    audio::AudioControl& c = start();
    audio::wake_audio(c);
    EXPECT_TRUE(c.shared->output_running.load());
    EXPECT_EQ(backend->live_streams(), 1);
    // Running, a wake sends nothing.
    audio::wake_audio(c);
    EXPECT_EQ(backend->builds_started(), 1);
}

TEST_F(WakeTest, AWakeWhileOpeningReturnsWhenTheAttemptEndsEvenIfItFailed) {
    audio::AudioControl& c = start();
    backend->fail_build("device busy");
    backend->hold_builds();
    const auto started = Clock::now();
    auto woken = std::async(std::launch::async, [&c] { audio::wake_audio(c); });
    ASSERT_TRUE(eventually([&] { return backend->builds_started() == 1; }));
    // A second caller joins the wait on the same attempt.
    auto joined = std::async(std::launch::async, [&c] { audio::wake_audio(c); });
    EXPECT_EQ(woken.wait_for(50ms), std::future_status::timeout);
    backend->release_builds();
    woken.get();
    joined.get();
    // Well before the 1.5 s limit: the attempt's end, not the limit, ended both waits.
    EXPECT_LT(elapsed_ms(started), 1000);
    EXPECT_FALSE(c.shared->output_running.load());
    EXPECT_GE(c.shared->open_generation.load(), 1u);
}

TEST_F(WakeTest, WithinTwoSecondsOfAFailedOpenNothingIsAsked) {
    backend->set_device(std::nullopt);
    audio::AudioControl& c = start();
    audio::wake_audio(c);
    ASSERT_EQ(c.shared->failed_at_ms.load(), 10000);
    const int queries = backend->device_queries();

    clock_ms = 11999;
    const auto started = Clock::now();
    for (int i = 0; i < 50; ++i)
        audio::wake_audio(c);
    EXPECT_LT(elapsed_ms(started), 200);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(backend->device_queries(), queries);

    // Two seconds on, the next wake tries again, and succeeds once a device is there.
    clock_ms = 12000;
    backend->set_device(FakeDevice{});
    audio::wake_audio(c);
    EXPECT_TRUE(c.shared->output_running.load());
    EXPECT_EQ(c.shared->open_generation.load(), 2u);
}

TEST_F(WakeTest, AWakeGivesUpAfterItsWait) {
    audio::AudioControl& c = start();
    backend->hold_builds();
    const auto started = Clock::now();
    audio::wake_audio(c);
    const double waited = elapsed_ms(started);
    EXPECT_GE(waited, audio::WAKE_WAIT_MS);
    EXPECT_FALSE(c.shared->output_running.load());
    backend->release_builds();
    EXPECT_TRUE(eventually([&] { return c.shared->output_running.load(); }));
}

TEST_F(WakeTest, TheKeeperEndsWithTheLastHandle) {
    audio::AudioControl& c = start();
    audio::AudioControl copy = c;
    audio::wake_audio(copy);
    ASSERT_EQ(backend->live_streams(), 1);
    control.reset();
    std::this_thread::sleep_for(700ms);
    // A copy still holds the channel open.
    EXPECT_EQ(backend->live_streams(), 1);
    { audio::AudioControl gone = std::move(copy); }
    EXPECT_TRUE(eventually([&] { return backend->live_streams() == 0; }));
}

} // namespace
} // namespace fake_audio

// The keeper's decisions on a fake device: opening on a wake request, device checks, reopening on a
// new device, a new rate or a stream error, and the idle close.
#include "audio/control.h"
#include "audio_out/keeper_fixture.h"

#include <functional>
#include <gmock/gmock.h>

namespace fake_audio {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using KeeperTest = KeeperFixture;

// The search moves on by one character after a match, so overlapping matches count too: "aa"
// occurs twice in "aaa".
int count_of(const std::string& text, const std::string& needle) {
    int count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

TEST_F(KeeperTest, AWakeRequestOpensTheDefaultDevice) {
    testing::internal::CaptureStderr();
    turn_at(250, true);
    std::string err = testing::internal::GetCapturedStderr();

    ASSERT_TRUE(keeper.stream);
    EXPECT_EQ(keeper.stream->device_id, "fake-sink");
    EXPECT_TRUE(shared.output_running.load());
    // open_generation counts finished attempts made for a wake request, and engine_generation
    // counts engines made. The tests below tell reopens, failures and rate changes apart by these
    // two.
    EXPECT_EQ(shared.open_generation.load(), 1u);
    EXPECT_EQ(shared.engine_generation.load(), 1u);
    // The wake request itself counts as activity, so the idle minute runs from 250 and not from 0.
    EXPECT_EQ(shared.last_activity_ms.load(), 250);
    ASSERT_NE(shared.current_engine.load(), nullptr);
    EXPECT_EQ(engine::engine_sample_rate(shared.current_engine.load()), 48000);
    EXPECT_THAT(err, HasSubstr("[audio] started at 48000 Hz, fake-sink\n"));
    auto request = backend->last_request();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->sample_rate, 48000u);
    EXPECT_EQ(request->channels, 2u);

    // A second request while the output runs opens nothing more.
    turn_at(300, true);
    EXPECT_EQ(backend->builds_started(), 1);
    EXPECT_EQ(shared.open_generation.load(), 1u);
}

// The range includes both its ends: 128 to 128 accepts the size, while 16 to 127 misses it by one
// frame. Outside the range, or with no range known, no buffer size is requested.
TEST_F(KeeperTest, BuffersAre128FramesOnlyWhenTheDeviceAcceptsThem) {
    struct Case {
        std::optional<platform::AudioBufferRange> range;
        std::optional<std::uint32_t> frames;
    } cases[] = {
        {platform::AudioBufferRange{16, 4096}, 128},
        {platform::AudioBufferRange{128, 128}, 128},
        {platform::AudioBufferRange{16, 127}, std::nullopt},
        {platform::AudioBufferRange{256, 1024}, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    double t = 0;
    for (const Case& c : cases) {
        FakeDevice device;
        device.buffer_range = c.range;
        backend->set_device(device);
        // A wake request opens nothing while a stream is live. Without this reset, last_request()
        // would still describe the first case's device.
        keeper.stream.reset();
        testing::internal::CaptureStderr();
        turn_at(t += 1, true);
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(keeper.stream);
        EXPECT_EQ(backend->last_request()->buffer_frames, c.frames);
    }
}

TEST_F(KeeperTest, TheLogSaysOnceWhenRealTimeIsRefusedAndEachTimeUnderrunsGrow) {
    testing::internal::CaptureStderr();
    turn_at(0, true);
    platform::AudioStreamHealth health;
    // The refusal stays set in the health passed to every later turn, so the single log line
    // counted below shows that the keeper remembers having reported it.
    health.realtime = platform::AudioStreamHealth::Realtime::Refused;
    health.realtime_error = EPERM;
    backend->set_health(health);
    turn_at(1000, false);
    health.underruns = 3;
    backend->set_health(health);
    turn_at(1500, false); // within the second: nothing yet
    turn_at(2000, false);
    turn_at(3000, false); // unchanged: nothing
    // The log gives the stream's running total, so the rise from 3 to 5 must appear as 5 and not
    // as 2.
    health.underruns = 5;
    backend->set_health(health);
    turn_at(4000, false);
    std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(count_of(err, "[audio] real-time scheduling refused: Operation not permitted"), 1);
    EXPECT_EQ(count_of(err, "[audio] 3 underruns"), 1);
    EXPECT_EQ(count_of(err, "[audio] 5 underruns"), 1);
    // The total also rules out extra lines with some other number, such as a difference of 2 or a
    // repeat at 3000.
    EXPECT_EQ(count_of(err, "underruns"), 2);
}

// Each stream counts its underruns from zero, and a new stream may well get the address of the one
// freed just before it: what the log said of the old stream must not hide the new one's underruns,
// and what the old one counted since the last check is logged before it goes.
TEST_F(KeeperTest, EveryStreamHasItsOwnUnderrunsLoggedThoughItTakesTheOldOnesAddress) {
    struct Case {
        const char* name;
        // Makes the keeper drop the live stream and open a new one, on turns after `at`.
        std::function<void(KeeperTest&, double& at)> replace;
    } cases[] = {
        {"a stream error",
         [](KeeperTest& t, double& at) {
             // The error alone replaces nothing. The turn a second later is a due check, and that
             // is where the keeper drops the stream and opens the next.
             t.backend->raise_stream_error("device lost");
             t.turn_at(at += 1000, false);
         }},
        {"a new default device",
         [](KeeperTest& t, double& at) {
             // The rate stays at 48000, so only the stream is replaced. This device also remains
             // the default for the case after it.
             t.backend->set_device(FakeDevice{"usb-headset", 48000, 2});
             t.turn_at(at += 1000, false);
         }},
        {"the idle close and a wake request",
         [](KeeperTest& t, double& at) {
             // One jump past the idle limit is enough, because no window, MIDI, take or transport
             // holds the output open here. The wake request 1 ms later then opens the new stream.
             t.turn_at(at += audio::IDLE_CLOSE_MS + 1000, false);
             EXPECT_FALSE(t.keeper.stream);
             t.turn_at(at += 1, true);
         }},
    };
    // One keeper and one clock run through all the cases. That is why each replacement advances
    // `at` by reference: the next turn must be at least a second after the last check.
    double at = 0;
    turn_at(at, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::AudioStreamHealth health;
        testing::internal::CaptureStderr();
        health.underruns = 5;
        backend->set_health(health);
        turn_at(at += 1000, false);
        // No turn runs between this rise to 7 and the replacement, so the replacing turn has to
        // log it before the old stream goes.
        health.underruns = 7;
        backend->set_health(health);
        ASSERT_TRUE(keeper.stream);
        // Kept for comparing addresses only. The stream it points to is freed during the
        // replacement, so it must not be dereferenced afterwards.
        const platform::AudioOutputStream* old_stream = keeper.stream->stream.get();
        c.replace(*this, at);
        ASSERT_TRUE(keeper.stream);
        // This is the test's precondition: only when the new stream sits at the old address could
        // a count remembered by address be mistaken for the new stream's.
        ASSERT_EQ(keeper.stream->stream.get(), old_stream);
        // 2 is below the 7 already logged. A keeper still holding the old count would see no
        // growth and log nothing.
        health.underruns = 2;
        backend->set_health(health);
        turn_at(at += 1000, false);
        std::string err = testing::internal::GetCapturedStderr();

        EXPECT_EQ(count_of(err, "[audio] 5 underruns"), 1);
        EXPECT_EQ(count_of(err, "[audio] 7 underruns"), 1);
        EXPECT_EQ(count_of(err, "[audio] 2 underruns"), 1);
        EXPECT_EQ(count_of(err, "underruns"), 3);
    }
}

TEST_F(KeeperTest, AFailedOpenOnRequestIsReportedAndBlocksRetries) {
    // The faults hit three successive needs of an open: finding a device, getting its
    // configuration and building the stream. Each must lead to the same state and differ only in
    // the reported text.
    struct Case {
        std::function<void(FakeOutputBackend&)> fault;
        std::string text;
    } cases[] = {
        {[](FakeOutputBackend& b) { b.set_device(std::nullopt); }, "no output device"},
        {[](FakeOutputBackend& b) { b.fail_config("config refused"); }, "config refused"},
        {[](FakeOutputBackend& b) { b.fail_build("device busy"); }, "device busy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new backend, shared state and keeper for each case keep one fault out of the next and
        // let the generation start from zero again.
        auto fresh = std::make_shared<FakeOutputBackend>();
        c.fault(*fresh);
        audio::AudioShared failing(
            fresh, [this] { return clock_ms; }, retired.retirement());
        audio::Keeper k;
        clock_ms = 5000;
        testing::internal::CaptureStderr();
        audio::keeper_turn(k, failing, true);
        std::string err = testing::internal::GetCapturedStderr();

        EXPECT_FALSE(k.stream);
        EXPECT_FALSE(failing.output_running.load());
        EXPECT_EQ(failing.failed_at_ms.load(), 5000);
        // A failed attempt raises the generation as well: it marks that an attempt ended, not that
        // it succeeded.
        EXPECT_EQ(failing.open_generation.load(), 1u);
        EXPECT_THAT(err, HasSubstr("Quillon: audio didn't start: " + c.text + "\n"));
        EXPECT_THAT(err, HasSubstr("[audio] didn't start: " + c.text + "\n"));
        // With the output closed the keeper checks no device on its time-outs.
        int queries = fresh->device_queries();
        // Four seconds on, a check would be long due if the output were open, so the unchanged
        // query count comes from its being closed.
        clock_ms = 9000;
        audio::keeper_turn(k, failing, false);
        EXPECT_EQ(fresh->device_queries(), queries);
        // The fixture's destructor frees only the engine in its own shared state, so this case has
        // to release whatever `failing` holds.
        engine::engine_free(failing.current_engine.exchange(nullptr));
    }
}

TEST_F(KeeperTest, TheDeviceIsCheckedAtMostOnceASecond) {
    turn_at(0, true);
    // Opening queries the device too, so the later counts are taken relative to this one.
    const int after_open = backend->device_queries();
    for (double t : {100.0, 500.0, 999.0})
        turn_at(t, false);
    EXPECT_EQ(backend->device_queries(), after_open);
    turn_at(1000, false);
    EXPECT_EQ(backend->device_queries(), after_open + 1);
    // The wake request finds a running stream and queries nothing. 1999 is 999 ms after the check
    // at 1000, so still too early, while 2600 is well past the second.
    turn_at(1500, true);
    turn_at(1999, false);
    EXPECT_EQ(backend->device_queries(), after_open + 1);
    turn_at(2600, false);
    EXPECT_EQ(backend->device_queries(), after_open + 2);
    EXPECT_EQ(backend->builds_started(), 1);
}

TEST_F(KeeperTest, ANewDefaultDeviceAtTheSameRateKeepsTheEngine) {
    turn_at(0, true);
    engine::EngineCore* first = shared.current_engine.load();
    backend->set_device(FakeDevice{"usb-headset", 48000, 2});
    testing::internal::CaptureStderr();
    turn_at(1000, false);
    std::string err = testing::internal::GetCapturedStderr();

    EXPECT_THAT(err, HasSubstr("Quillon: output changed or failed: fake-sink -> usb-headset\n"));
    EXPECT_THAT(err, HasSubstr("[audio] started at 48000 Hz, usb-headset\n"));
    ASSERT_TRUE(keeper.stream);
    EXPECT_EQ(keeper.stream->device_id, "usb-headset");
    EXPECT_EQ(shared.current_engine.load(), first);
    EXPECT_EQ(shared.engine_generation.load(), 1u);
    // The engine moves over to the new stream, so there is nothing to retire and its pads need no
    // reloading.
    EXPECT_TRUE(retired.engines.empty());
    // A reopen is not a wake request.
    EXPECT_EQ(shared.open_generation.load(), 1u);
}

TEST_F(KeeperTest, ReopeningAtANewRateMakesANewEngineAndRetiresTheOld) {
    // No engine exists yet, so both sounds are only stored. The first open installs them, and the
    // reopen at 44100 Hz builds its samples from the same stored sounds.
    audio::set_pad_sound(shared, 0, test_sound(48000, 48000));
    audio::set_pad_sound(shared, 7, test_sound(24000, 48000));
    turn_at(0, true);
    engine::EngineCore* first = shared.current_engine.load();
    EXPECT_EQ(pad_sample_frames(first, 0), 48000);
    engine::engine_set_volume(first, 0.3f);

    backend->set_device(FakeDevice{"hdmi", 44100, 2});
    testing::internal::CaptureStderr();
    turn_at(1000, false);
    std::string err = testing::internal::GetCapturedStderr();

    engine::EngineCore* second = shared.current_engine.load();
    // The retirement here only records the old engine, which is therefore still allocated, and the
    // new one cannot have its address by chance.
    ASSERT_NE(second, first);
    EXPECT_EQ(engine::engine_sample_rate(second), 44100);
    EXPECT_EQ(shared.engine_rate, 44100);
    EXPECT_EQ(shared.engine_generation.load(), 2u);
    // Every stored sound is resampled into the new engine (lengths truncated).
    EXPECT_EQ(pad_sample_frames(second, 0), 44099);
    // 24000 frames at 48000 Hz correspond to 22050 at 44100 Hz, and 48000 to 44100. Both results
    // end one frame below that.
    EXPECT_EQ(pad_sample_frames(second, 7), 22049);
    EXPECT_EQ(pad_sample_frames(second, 1), 0);
    // The old engine goes to retirement, to be freed two seconds later.
    ASSERT_EQ(retired.engines.size(), 1u);
    EXPECT_EQ(retired.engines[0].first, first);
    EXPECT_EQ(retired.engines[0].second, audio::ENGINE_RETIRE_SECS);
    EXPECT_EQ(backend->last_request()->sample_rate, 44100u);
    EXPECT_THAT(err, HasSubstr("[audio] started at 44100 Hz, hdmi\n"));
}

TEST_F(KeeperTest, AStreamErrorReopensTheSameDeviceAtTheNextCheck) {
    turn_at(0, true);
    testing::internal::CaptureStderr();
    backend->raise_stream_error("device lost");
    // Only 500 ms have passed since the open, so the error waits for the check at 1000 and the
    // build count stays at 1.
    turn_at(500, false);
    EXPECT_EQ(backend->builds_started(), 1);
    turn_at(1000, false);
    std::string err = testing::internal::GetCapturedStderr();

    EXPECT_THAT(err, HasSubstr("Quillon: audio error: device lost\n"));
    EXPECT_THAT(err, HasSubstr("Quillon: output changed or failed: fake-sink -> fake-sink\n"));
    EXPECT_EQ(backend->builds_started(), 2);
    // Two builds but one live stream: the failed stream is gone and not kept beside its successor.
    EXPECT_EQ(backend->live_streams(), 1);
    EXPECT_TRUE(shared.output_running.load());
    // The reopen has to clear this flag. If it stayed set, the check at 2000 would take the new
    // stream for a failed one and build a third.
    EXPECT_FALSE(shared.stream_failed.load());
    EXPECT_EQ(shared.engine_generation.load(), 1u);

    // Without a further error the next check keeps the stream.
    turn_at(2000, false);
    EXPECT_EQ(backend->builds_started(), 2);
}

TEST_F(KeeperTest, AVanishedDeviceClosesTheOutputUntilAWakeRequestFindsOne) {
    turn_at(0, true);
    backend->set_device(std::nullopt);
    testing::internal::CaptureStderr();
    turn_at(1000, false);
    std::string err = testing::internal::GetCapturedStderr();

    EXPECT_THAT(err, HasSubstr("Quillon: output changed or failed: fake-sink -> \n"));
    EXPECT_THAT(err, Not(HasSubstr("didn't start")));
    EXPECT_FALSE(keeper.stream);
    EXPECT_FALSE(shared.output_running.load());
    // Losing the device during a check is not a failed wake request. No failure time is recorded,
    // so the hold-back after a failed open does not apply to the next wake.
    EXPECT_EQ(shared.failed_at_ms.load(), audio::NEVER_MS);
    EXPECT_EQ(shared.open_generation.load(), 1u);
    // Closed, the keeper makes no more checks.
    const int queries = backend->device_queries();
    // 1500 ms after the last check another would be due, so only the closed output explains that
    // no query is made.
    turn_at(2500, false);
    EXPECT_EQ(backend->device_queries(), queries);

    backend->set_device(FakeDevice{"speakers", 48000, 2});
    testing::internal::CaptureStderr();
    turn_at(3000, true);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(keeper.stream);
    EXPECT_EQ(keeper.stream->device_id, "speakers");
    // The two wake requests account for both counts, and the loss in between added none.
    EXPECT_EQ(shared.open_generation.load(), 2u);
}

TEST_F(KeeperTest, TheOutputClosesAfterAMinuteOnlyWhenNothingNeedsIt) {
    // The minute must be exceeded, not just reached. With the hide at 30000 it is up at 90000,
    // where the check still keeps the stream, and the check at 91000 closes it. Activity at 45000
    // gives 106000 in the same way.
    struct Case {
        const char* name;
        std::function<void(KeeperTest&)> setup;
        // The first device check (once a second) more than a minute after the later of the hide and
        // the last activity; none: still open at 200 s.
        std::optional<double> closes_at;
    } cases[] = {
        {"nothing needs it", [](KeeperTest&) {}, 61000},
        {"hidden 30 s after the last activity", [](KeeperTest& t) { t.shared.hidden_at_ms = 30000; }, 91000},
        {"activity at 45 s", [](KeeperTest& t) { t.shared.last_activity_ms = 45000; }, 106000},
        {"window visible", [](KeeperTest& t) { t.shared.window_visible = true; }, std::nullopt},
        {"MIDI present", [](KeeperTest& t) { t.shared.midi_present = true; }, std::nullopt},
        {"take playing", [](KeeperTest& t) { t.shared.take_playing = true; }, std::nullopt},
        {"transport running",
         [](KeeperTest& t) {
             engine::engine_start_transport(t.shared.current_engine.load(), 0.0, 0);
             t.backend->render(128);
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keeper.stream.reset();
        // The clock starts again at 0 for each case. A check time left from the previous case,
        // such as 61000, would put off this case's checks until the clock had passed it.
        keeper.last_check_ms = 0;
        shared.hidden_at_ms = audio::NEVER_MS;
        shared.window_visible = shared.midi_present = shared.take_playing = false;
        // The engine outlives the cases, so a transport left running would hold the next case's
        // output open. In the first case there is no engine yet.
        if (engine::EngineCore* core = shared.current_engine.load()) {
            engine::engine_stop_transport(core);
        }
        testing::internal::CaptureStderr();
        // This wake also sets the last activity back to 0, which undoes the 45000 an earlier case
        // stored. The case's setup must therefore come after it.
        turn_at(0, true);
        testing::internal::GetCapturedStderr();
        backend->render(128);
        c.setup(*this);

        std::optional<double> closed_at;
        // Turns come every 500 ms but checks only every second, so the stream can close on whole
        // seconds only. The loop stops at the first turn that leaves no stream.
        for (double t = 500; t <= 200000 && !closed_at; t += 500) {
            turn_at(t, false);
            if (!keeper.stream)
                closed_at = t;
        }
        EXPECT_EQ(closed_at, c.closes_at);
        if (closed_at) {
            EXPECT_FALSE(shared.output_running.load());
            // The engine stays for the next open.
            EXPECT_NE(shared.current_engine.load(), nullptr);
            EXPECT_EQ(backend->live_streams(), 0);
        }
    }
    // All the cases together made one engine: closing keeps it, and each reopen at the same rate
    // takes it up again.
    EXPECT_EQ(shared.engine_generation.load(), 1u);
}

} // namespace
} // namespace fake_audio

#include "app/app.h"
#include "app/take.h"
#include "app/tray_menu.h"
#include "audio/control.h"
#include "engine/engine.h"
#include "fakes.h"
#include "support/alloc_guard.h"

#include <array>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

using model::RecordState;
using model::TakeEvent;

constexpr std::uint64_t KICK = 6;
constexpr std::uint64_t SNARE = 7;

struct Quantize : ::testing::Test {
    Quantize() : app(app::app_new(model::Model{}, app::Proxy(loop.shared_waker))) {}

    // A take recorded at 120 BPM: one bar is 2 s, one step 0.125 s.
    void take(double length, std::vector<TakeEvent> events, bool quantize = true) {
        app.model.raw_take = std::move(events);
        app.model.raw_length = length;
        app.model.take_bpm = 120;
        app.model.quantize = quantize;
        app::quantize_take(app);
    }

    fakes::Loop loop;
    app::App app;
};

TEST_F(Quantize, KeepsTheStrongerOfTwoHitsOfAPadInOneStep) {
    take(2.0, {{KICK, 1.03, 127, 1.0f}, {KICK, 1.01, 100, 1.0f}, {SNARE, 1.02, 60, 1.0f}});
    // The Kick keeps the stronger hit, moved 40 % toward 1.0 s; the Snare of the same step stays.
    // The result is in time order of the moved hits.
    ASSERT_EQ(app.model.take_events.size(), 2u);
    EXPECT_EQ(app.model.take_events[0].pad, SNARE);
    EXPECT_NEAR(app.model.take_events[0].time, 1.02 + 0.4 * (1.0 - 1.02), 1e-12);
    EXPECT_EQ(app.model.take_events[1].pad, KICK);
    EXPECT_NEAR(app.model.take_events[1].time, 1.03 + 0.4 * (1.0 - 1.03), 1e-12);
    EXPECT_EQ(app.model.take_events[1].velocity, 127);
    EXPECT_DOUBLE_EQ(app.model.loop_length, 2.0);

    // On a tie the first keeps its place; velocity times gain decides.
    take(
        2.0,
        {{KICK, 1.01, 100, 1.0f}, {KICK, 1.03, 100, 1.0f}, {KICK, 0.51, 127, 0.5f}, {KICK, 0.49, 100, 0.5f}});
    ASSERT_EQ(app.model.take_events.size(), 2u);
    EXPECT_NEAR(app.model.take_events[0].time, 0.51 + 0.4 * (0.5 - 0.51), 1e-12);
    EXPECT_EQ(app.model.take_events[0].velocity, 127);
    EXPECT_NEAR(app.model.take_events[1].time, 1.01 + 0.4 * (1.0 - 1.01), 1e-12);
}

TEST_F(Quantize, TheMenuCommandRebuildsAReadyTakeAndRestartsAPlayingOne) {
    app.model.data_folder =
        std::filesystem::temp_directory_path() / ("quillon-quantize-" + std::to_string(getpid()));
    std::filesystem::create_directories(app.model.data_folder);
    take(2.0, {{KICK, 1.03, 127, 1.0f}});
    app.model.record_state = RecordState::TakeReady;
    ASSERT_NEAR(app.model.take_events[0].time, 1.018, 1e-12);

    // Off: the take goes back to the times as played.
    app::handle_menu_command(app, "quantize", loop);
    EXPECT_FALSE(app.model.quantize);
    EXPECT_DOUBLE_EQ(app.model.take_events[0].time, 1.03);
    EXPECT_FALSE(app.model.playing);

    // On again while it plays: re-quantised and started again from its first loop.
    app::toggle_take_playback(app);
    ASSERT_TRUE(app.model.playing);
    app.model.loop_index = 3;
    app::handle_menu_command(app, "quantize", loop);
    EXPECT_TRUE(app.model.quantize);
    EXPECT_NEAR(app.model.take_events[0].time, 1.018, 1e-12);
    EXPECT_TRUE(app.model.playing);
    EXPECT_EQ(app.model.loop_index, 0);
    std::filesystem::remove_all(app.model.data_folder);
}

TEST_F(Quantize, AHitRoundingToTheLoopEndMovesToItsStart) {
    take(2.0, {{KICK, 0.01, 50, 1.0f}, {SNARE, 1.0, 100, 1.0f}, {KICK, 1.97, 110, 1.0f}});
    ASSERT_EQ(app.model.take_events.size(), 2u);
    EXPECT_EQ(app.model.take_events[0], (TakeEvent{KICK, 0.0, 110, 1.0f}));
    EXPECT_EQ(app.model.take_events[1].pad, SNARE);
    EXPECT_DOUBLE_EQ(app.model.loop_length, 2.0);

    // A weaker late hit merges into the stronger one on step 0, which keeps its time.
    take(2.0, {{KICK, 0.01, 110, 1.0f}, {KICK, 1.97, 50, 1.0f}});
    ASSERT_EQ(app.model.take_events.size(), 1u);
    EXPECT_NEAR(app.model.take_events[0].time, 0.006, 1e-12);
}

TEST_F(Quantize, TheLengthIsRoundedToWholeBars) {
    // Half a second at 120 BPM becomes one bar, with or without quantise.
    take(0.5, {{KICK, 0.2, 100, 1.0f}});
    EXPECT_DOUBLE_EQ(app.model.loop_length, 2.0);
    take(0.5, {{KICK, 0.2, 100, 1.0f}}, false);
    EXPECT_DOUBLE_EQ(app.model.loop_length, 2.0);
    EXPECT_EQ(app.model.take_events, (std::vector<TakeEvent>{{KICK, 0.2, 100, 1.0f}}));

    // 3.4 bars round to 3 bars (6 s)...
    take(6.8, {{KICK, 5.0, 100, 1.0f}}, false);
    EXPECT_DOUBLE_EQ(app.model.loop_length, 6.0);
    take(6.8, {{KICK, 5.0, 100, 1.0f}});
    EXPECT_DOUBLE_EQ(app.model.loop_length, 6.0);
    // ...unless a hit lies at or beyond them: quantise off adds whole bars past it,
    take(6.8, {{KICK, 6.0, 100, 1.0f}}, false);
    EXPECT_DOUBLE_EQ(app.model.loop_length, 8.0);
    // quantise on extends to the bar that covers the hit's step,
    take(6.8, {{KICK, 6.1, 100, 1.0f}});
    EXPECT_DOUBLE_EQ(app.model.loop_length, 8.0);
    // and a hit on the step at the loop end belongs to the start of the loop.
    take(6.8, {{KICK, 5.95, 100, 1.0f}});
    EXPECT_DOUBLE_EQ(app.model.loop_length, 6.0);
    EXPECT_DOUBLE_EQ(app.model.take_events[0].time, 0.0);
}

TEST_F(Quantize, SortsByTimeAndMarksTheTakeChanged) {
    std::uint64_t version = app.model.take_version;
    take(2.0, {{SNARE, 1.5, 100, 1.0f}, {KICK, 0.5, 100, 1.0f}, {KICK, 1.0, 100, 1.0f}}, false);
    EXPECT_EQ(app.model.take_version, version + 1);
    ASSERT_EQ(app.model.take_events.size(), 3u);
    EXPECT_EQ(app.model.take_events[0].time, 0.5);
    EXPECT_EQ(app.model.take_events[2].time, 1.5);
    // The raw take stays as recorded, so quantise can be turned off again.
    EXPECT_EQ(app.model.raw_take[0].time, 1.5);

    take(0.0, {});
    EXPECT_TRUE(app.model.take_events.empty());
    EXPECT_DOUBLE_EQ(app.model.loop_length, 2.0);
    EXPECT_EQ(app.model.take_version, version + 2);
}

} // namespace

// The take driven by a real engine rendered here block by block, with the tick's take steps run
// after every block as the tick runs them. No device: the output counts as running.
namespace {

constexpr double RATE = 48000;
constexpr std::int32_t BLOCK = 128;

struct Takes : ::testing::Test {
    Takes() : app(app::app_new(model::Model{}, app::Proxy(loop.shared_waker))) {
        shared = std::make_shared<audio::AudioShared>(nullptr, [this] { return now; });
        shared->output_running = true;
        app.model.audio_control.shared = shared;
        install_engine();
    }
    ~Takes() override {
        shared->current_engine = nullptr;
        for (engine::EngineCore* core : cores)
            engine::engine_free(core);
    }

    // A new engine, as the output makes one when it opens.
    void install_engine() {
        core = engine::engine_new(RATE);
        cores.push_back(core);
        shared->current_engine = core;
        ++shared->engine_generation;
    }

    std::int64_t clock() const { return engine::engine_frames_rendered(core); }

    // The tick's take steps: counters read once, count-in, playback schedule, hit intake.
    void tick() {
        std::int64_t beat = engine::engine_beat(core);
        std::int64_t next_click = engine::engine_next_click_frame(core);
        std::int64_t frames = engine::engine_frames_rendered(core);
        app::advance_count_in(app, beat, next_click, frames, now);
        if (app.model.playing)
            app::schedule_take_playback(app);
        if (drain)
            app::drain_take_hits(app, frames, RATE, now);
    }

    // Renders blocks, ticking after each, until the engine clock reaches `frame`.
    void render_until(std::int64_t frame) {
        std::vector<float> left(BLOCK), right(BLOCK);
        while (clock() < frame) {
            std::int32_t n = std::int32_t(std::min<std::int64_t>(BLOCK, frame - clock()));
            engine::engine_render(core, left.data(), right.data(), n);
            now += 1000.0 * n / RATE;
            tick();
        }
    }
    void render_seconds(double seconds) { render_until(clock() + std::int64_t(seconds * RATE)); }

    // A key press: it starts at the next block, at the engine's clock.
    void hit(std::uint64_t pad) { engine::engine_trigger(core, std::uint32_t(pad), 1.0f, 100); }

    // Presses record and renders until the take's first frame is known.
    std::int64_t count_in() {
        app::press_record(app);
        while (!app.model.start_frame_known)
            render_until(clock() + BLOCK);
        return app.model.record_start_frame;
    }

    // A ready take of `events` looping every `loop_length` seconds at 120 BPM.
    void ready_take(std::vector<TakeEvent> events, double loop_length) {
        app.model.take_events = std::move(events);
        app.model.loop_length = loop_length;
        app.model.record_state = RecordState::TakeReady;
    }

    // The hits the engine started since the last call.
    std::vector<std::int64_t> started_frames() {
        std::array<std::int32_t, 256> pads, velocities;
        std::array<std::int64_t, 256> frames;
        std::array<float, 256> gains;
        std::int32_t n =
            engine::engine_drain_hits(core, pads.data(), frames.data(), velocities.data(), gains.data(), 256);
        return std::vector<std::int64_t>(frames.begin(), frames.begin() + n);
    }

    fakes::Loop loop;
    app::App app;
    std::shared_ptr<audio::AudioShared> shared;
    std::vector<engine::EngineCore*> cores;
    engine::EngineCore* core = nullptr;
    double now = 1000;
    bool drain = true;
};

TEST_F(Takes, AHitUpToASixteenthBeforeTheFirstBeatLandsOnIt) {
    const std::int64_t start = count_in();
    // Four clicks half a second apart after the 0.08 s transport delay; the fifth slot starts the take.
    EXPECT_EQ(start, std::int64_t(0.08 * RATE) + 4 * 24000);
    EXPECT_EQ(app.model.count_in_digit, 4);
    render_until(start - std::int64_t(0.2 * RATE));
    hit(SNARE);
    render_until(start - std::int64_t(0.1 * RATE));
    hit(KICK);
    render_until(start + BLOCK);
    EXPECT_EQ(app.model.record_state, RecordState::Recording);
    EXPECT_EQ(app.model.take_events, (std::vector<TakeEvent>{{KICK, 0.0, 100, 1.0f}}));
    // Without the metronome the clicks stop once the recording runs.
    EXPECT_EQ(engine::engine_transport_running(core), 0);

    render_until(start + 24000);
    hit(SNARE);
    render_until(start + 3 * 48000 + 10);
    ASSERT_EQ(app.model.take_events.size(), 2u);
    EXPECT_EQ(app.model.take_events[1], (TakeEvent{SNARE, 0.5, 100, 1.0f}));
    EXPECT_EQ(app.model.recorded_seconds, 3);
}

TEST_F(Takes, CancellingTheCountInKeepsTheMetronomeClicking) {
    app.model.metronome = true;
    engine::engine_set_metronome_enabled(core, 1);
    app::press_record(app);
    EXPECT_EQ(app.model.record_state, RecordState::CountIn);
    render_seconds(0.7);
    EXPECT_EQ(app.model.count_in_digit, 2);

    app::press_record(app);
    EXPECT_EQ(app.model.record_state, RecordState::Idle);
    EXPECT_EQ(app.model.count_in_digit, 0);
    const std::int64_t pressed = clock();
    render_until(pressed + BLOCK);
    EXPECT_EQ(engine::engine_transport_running(core), 1);
    EXPECT_EQ(engine::engine_beat(core), 0);
    EXPECT_EQ(engine::engine_next_click_frame(core), pressed + std::int64_t(0.08 * RATE));
    render_seconds(2);
    EXPECT_EQ(app.model.record_state, RecordState::Idle);
    EXPECT_GE(engine::engine_beat(core), 4);

    // Without the metronome a cancel leaves silence.
    app.model.metronome = false;
    app::press_record(app);
    render_seconds(0.3);
    app::press_record(app);
    render_seconds(0.1);
    EXPECT_EQ(engine::engine_transport_running(core), 0);
}

TEST_F(Takes, StoppingAfterThreeAndAHalfBarsKeepsThreeBars) {
    struct Case {
        double hit_at;
        bool quantize;
        double loop_length;
    };
    for (const Case c :
         {Case{1.0, true, 6.0}, Case{1.0, false, 6.0}, Case{6.1, false, 8.0}, Case{6.1, true, 8.0}}) {
        app.model.quantize = c.quantize;
        const std::int64_t start = count_in();
        render_until(start + std::int64_t(c.hit_at * RATE));
        hit(KICK);
        render_until(start + std::int64_t(6.8 * RATE));
        app::press_record(app);
        EXPECT_EQ(app.model.record_state, RecordState::TakeReady);
        EXPECT_DOUBLE_EQ(app.model.raw_length, 6.8);
        EXPECT_EQ(app.model.take_bpm, 120);
        EXPECT_DOUBLE_EQ(app.model.loop_length, c.loop_length) << c.hit_at << " " << c.quantize;
        render_seconds(0.1);
        EXPECT_EQ(engine::engine_transport_running(core), 0);
    }
}

TEST_F(Takes, AnEmptyRecordingEndsIdleWithTheMetronomeStillOn) {
    app.model.metronome = true;
    engine::engine_set_metronome_enabled(core, 1);
    const std::int64_t start = count_in();
    render_until(start + 48000);
    EXPECT_EQ(app.model.record_state, RecordState::Recording);
    EXPECT_EQ(engine::engine_transport_running(core), 1);
    app::press_record(app);
    EXPECT_EQ(app.model.record_state, RecordState::Idle);
    render_seconds(0.1);
    EXPECT_EQ(engine::engine_transport_running(core), 1);
}

TEST_F(Takes, PlaybackSchedulesEachRepetitionWithinASecond) {
    drain = false;
    ready_take({{KICK, 0.0, 100, 1.0f}, {SNARE, 0.5, 90, 0.5f}}, 2.0);
    render_seconds(0.25);
    const std::int64_t pressed = clock();
    app::toggle_take_playback(app);
    EXPECT_TRUE(app.model.playing);
    EXPECT_TRUE(shared->take_playing);
    const std::int64_t first = pressed + std::int64_t(0.05 * RATE);
    EXPECT_EQ(app.model.playback_start_frame, first);
    // Only the first repetition starts within the next second.
    EXPECT_EQ(app.model.loop_index, 1);

    render_until(first + std::int64_t(5.5 * RATE));
    const std::int64_t loop = 2 * 48000;
    EXPECT_EQ(started_frames(),
              (std::vector<std::int64_t>{first, first + 24000, first + loop, first + loop + 24000,
                                         first + 2 * loop, first + 2 * loop + 24000}));
    EXPECT_EQ(app.model.loop_index, 4);

    // Stopping clears what was scheduled ahead.
    app::toggle_take_playback(app);
    EXPECT_FALSE(app.model.playing);
    EXPECT_FALSE(shared->take_playing);
    render_until(first + 4 * loop);
    EXPECT_TRUE(started_frames().empty());
}

TEST_F(Takes, AHitAtTheLoopEndStretchesTheLoopByTheTail) {
    drain = false;
    ready_take({{KICK, 0.0, 100, 1.0f}, {KICK, 2.0, 100, 1.0f}}, 2.0);
    app::toggle_take_playback(app);
    const std::int64_t first = app.model.playback_start_frame;
    render_until(first + std::int64_t(2.05 * RATE) + 10);
    EXPECT_EQ(started_frames(), (std::vector<std::int64_t>{first, first + 96000, first + 98400}));
}

TEST_F(Takes, PlayingHitsGoToTheSquareNotTheTake) {
    ready_take({{KICK, 0.0, 100, 1.0f}}, 2.0);
    app::toggle_take_playback(app);
    render_seconds(0.2);
    EXPECT_EQ(app.model.take_events.size(), 1u);
    EXPECT_GT(app.model.pad_hit_ms[KICK], 1000.0);
    EXPECT_EQ(app.model.square_state.last_pad, int(KICK));
}

TEST_F(Takes, ANewEngineEndsThePlayback) {
    ready_take({{KICK, 0.0, 100, 1.0f}}, 2.0);
    app::toggle_take_playback(app);
    render_seconds(0.5);
    EXPECT_TRUE(app.model.playing);
    install_engine();
    render_seconds(0.1);
    EXPECT_FALSE(app.model.playing);
    EXPECT_FALSE(shared->take_playing);
    EXPECT_EQ(app.model.record_state, RecordState::TakeReady);
    // The new engine plays nothing of the take.
    drain = false;
    render_seconds(3);
    EXPECT_TRUE(started_frames().empty());
}

TEST_F(Takes, PlayDoesNothingWithoutAReadyTake) {
    app::toggle_take_playback(app);
    EXPECT_FALSE(app.model.playing);
    app.model.record_state = RecordState::TakeReady;
    app::toggle_take_playback(app);
    EXPECT_FALSE(app.model.playing);
}

TEST_F(Takes, DropThenUndoBringsTheSameTakeBack) {
    const std::vector<TakeEvent> events = {{KICK, 0.0, 100, 1.0f}, {SNARE, 1.0, 100, 1.0f}};
    ready_take(events, 4.0);
    app.model.take_version = 7;
    app::toggle_take_playback(app);
    app::drop_take(app);
    EXPECT_EQ(app.model.record_state, RecordState::Idle);
    EXPECT_FALSE(app.model.playing);
    EXPECT_TRUE(app.model.take_events.empty());
    app::undo(app);
    EXPECT_EQ(app.model.record_state, RecordState::TakeReady);
    EXPECT_EQ(app.model.take_events, events);
    EXPECT_DOUBLE_EQ(app.model.loop_length, 4.0);
    EXPECT_EQ(app.model.take_version, 7u);
    // A second undo has no take to bring back.
    app::undo(app);
    EXPECT_EQ(app.model.take_events, events);
}

TEST_F(Takes, ARecordPressAfterADropMakesUndoLeaveTheTakeAlone) {
    ready_take({{KICK, 0.0, 100, 1.0f}}, 2.0);
    app::drop_take(app);
    app::press_record(app);
    EXPECT_EQ(app.model.record_state, RecordState::CountIn);
    app::undo(app);
    EXPECT_EQ(app.model.record_state, RecordState::CountIn);
    EXPECT_TRUE(app.model.take_events.empty());
    EXPECT_TRUE(app.model.dropped_take.empty());
}

TEST_F(Takes, DrainingAllocatesNothingAndTakesAtMost128HitsATick) {
    const std::int64_t start = count_in();
    render_until(start + BLOCK);
    ASSERT_EQ(app.model.record_state, RecordState::Recording);
    app.model.take_events.reserve(512);
    for (int i = 0; i < 200; ++i)
        hit(std::uint64_t(i % 9));
    drain = false;
    render_until(clock() + BLOCK);
    std::size_t after_first = 0;
    std::size_t violations = 0;
    {
        test_support::NoAllocationGuard guard;
        app::drain_take_hits(app, clock(), RATE, now);
        after_first = app.model.take_events.size();
        app::drain_take_hits(app, clock(), RATE, now);
        violations = guard.violations();
    }
    EXPECT_EQ(violations, 0u);
    EXPECT_EQ(after_first, 128u);
    EXPECT_EQ(app.model.take_events.size(), 200u);
    EXPECT_EQ(app.model.take_events[9].pad, 0u);
}

} // namespace

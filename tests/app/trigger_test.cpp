#include "app/input.h"
#include "app/pointer.h"
#include "app/user_sounds.h"
#include "audio/control.h"
#include "input_fixture.h"

#include <gtest/gtest.h>

namespace {

// No device at all: the tests hand the audio side an engine of their own and mark the output
// running, so nothing ever opens one.
class NoDevice final : public platform::AudioOutputBackend {
  public:
    std::optional<platform::AudioOutputDevice> default_output_device() override { return std::nullopt; }
    std::expected<platform::AudioOutputConfig, std::string>
    default_config(const platform::AudioOutputDevice&) override {
        return std::unexpected(std::string("none"));
    }
    std::expected<std::unique_ptr<platform::AudioOutputStream>, std::string>
    build_output_stream(const platform::AudioOutputDevice&, const platform::AudioStreamRequest&,
                        platform::AudioDataCallback, platform::AudioErrorCallback) override {
        return std::unexpected(std::string("none"));
    }
};

struct Hit {
    std::int32_t pad, velocity;
    float gain;
    bool operator==(const Hit&) const = default;
};

struct Trigger : input_test::AppFixture {
    Trigger() {
        // Nothing renders but the test itself, so replaced samples may go at once.
        audio::Retirement now{[](engine::EngineCore*, engine::EngineSample* s, std::int64_t, double) {
                                  engine::sample_free(s);
                              },
                              [](engine::EngineCore* c, double) { engine::engine_free(c); },
                              {}};
        shared = std::make_shared<audio::AudioShared>(
            std::make_shared<NoDevice>(), [] { return app::now_ms(); }, std::move(now));
        shared->current_engine.store(engine::engine_new(48000));
        shared->output_running.store(true);
        app.model.audio_control = audio::AudioControl{audio::WakeSender{}, shared};
        app.model.kit_sounds[0] = sound(100);
    }
    static audio::Sound sound(std::size_t frames) {
        audio::Sound s;
        s.rate = 48000;
        s.left.assign(frames, 0.25f);
        s.right.assign(frames, 0.25f);
        return s;
    }
    // Renders a block and returns the hits the engine started in it.
    std::vector<Hit> render() {
        engine::EngineCore* core = shared->current_engine.load();
        std::vector<float> left(256), right(256);
        engine::engine_render(core, left.data(), right.data(), 256);
        std::int32_t pads[16], velocities[16];
        std::int64_t frames[16];
        float gains[16];
        std::int32_t n = engine::engine_drain_hits(core, pads, frames, velocities, gains, 16);
        std::vector<Hit> hits;
        for (std::int32_t i = 0; i < n; ++i)
            hits.push_back({pads[i], velocities[i], gains[i]});
        return hits;
    }
    std::size_t stored_frames(std::size_t pad) {
        std::lock_guard lock(shared->pad_sounds_lock);
        return shared->pad_sounds[pad] ? shared->pad_sounds[pad]->left.size() : 0;
    }

    std::shared_ptr<audio::AudioShared> shared;
};

TEST_F(Trigger, KeysPlayAtVelocity100AndMidiAtItsOwn) {
    for (std::size_t pad : {2, 5})
        audio::set_pad_sound(app.model.audio_control, pad, sound(480));
    const double before = app::now_ms();
    app::trigger_pad_from_input(app, 2);
    app::trigger_pad(app, 5, true, 64);
    EXPECT_GE(shared->last_activity_ms.load(), before);
    EXPECT_EQ(render(), (std::vector<Hit>{{2, 100, 1.0f}, {5, 64, engine::velocity_to_gain(64)}}));
    EXPECT_TRUE(app.model.animating);
    EXPECT_GE(app.model.pad_hit_ms[5], before);
}

TEST_F(Trigger, PadSoundsReachTheAudioSideOnDropResetAndUndo) {
    ASSERT_TRUE(app::replace_pad_sound(app, 0, wav("snare.wav")));
    EXPECT_EQ(stored_frames(0), 64u);                        // the tiny file's frames
    EXPECT_EQ(render(), (std::vector<Hit>{{0, 100, 1.0f}})); // and it plays at once

    app::put_back_kit_sound(app, 0);
    EXPECT_EQ(stored_frames(0), 100u);

    app::KitResult kit;
    kit[kit::PadKind::Bass808] = {wav("big 808.wav"), sound(300)};
    app::on_user_sounds_imported(std::move(kit), app, loop);
    EXPECT_EQ(stored_frames(0), 300u);
    app::undo_sounds(app);
    EXPECT_EQ(stored_frames(0), 100u);
}

} // namespace

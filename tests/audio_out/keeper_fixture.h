#pragma once
// The keeper on a fake device and a clock the test moves, with retirement recorded instead of
// threads that sleep.

#include "audio/keeper.h"
#include "audio_out/fake_output_backend.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace fake_audio {

struct Retired {
    std::vector<std::pair<engine::EngineCore*, double>> engines;
    std::vector<std::pair<engine::EngineSample*, double>> samples;

    audio::Retirement retirement() {
        return {[this](engine::EngineCore*, engine::EngineSample* sample, std::int64_t, double seconds) {
                    samples.emplace_back(sample, seconds);
                },
                [this](engine::EngineCore* core, double seconds) { engines.emplace_back(core, seconds); },
                {}};
    }
    void free_all() {
        for (auto [core, seconds] : engines)
            engine::engine_free(core);
        for (auto [sample, seconds] : samples)
            engine::sample_free(sample);
        engines.clear();
        samples.clear();
    }
};

// A sound of `frames` frames at `rate`, left a ramp and right its negation.
inline audio::Sound test_sound(std::size_t frames, double rate) {
    audio::Sound sound;
    sound.rate = rate;
    for (std::size_t i = 0; i < frames; ++i) {
        sound.left.push_back(float(i % 100) / 100.0f);
        sound.right.push_back(-float(i % 100) / 100.0f);
    }
    return sound;
}

// The frames of the sample a core holds on a pad (0 for none), leaving the core as it was.
inline std::int32_t pad_sample_frames(engine::EngineCore* core, std::uint32_t pad) {
    engine::EngineSample* sample = engine::engine_set_pad_sample(core, pad, nullptr);
    std::int32_t frames = engine::sample_frames(sample);
    engine::engine_set_pad_sample(core, pad, sample);
    return frames;
}

class KeeperFixture : public ::testing::Test {
  public:
    ~KeeperFixture() override {
        keeper.stream.reset();
        retired.free_all();
        engine::engine_free(shared.current_engine.exchange(nullptr));
    }

    // One keeper turn at `at_ms` on the shared clock.
    void turn_at(double at_ms, bool wake_request) {
        clock_ms = at_ms;
        audio::keeper_turn(keeper, shared, wake_request);
    }

    double clock_ms = 0;
    std::shared_ptr<FakeOutputBackend> backend = std::make_shared<FakeOutputBackend>();
    Retired retired;
    audio::AudioShared shared{backend, [this] { return clock_ms; }, retired.retirement()};
    audio::Keeper keeper;
};

} // namespace fake_audio

#pragma once
// An App whose audio side runs an engine the test renders itself: no output ever opens, and replaced
// samples are freed at once since nothing else renders.

#include "audio/control.h"
#include "engine/engine.h"
#include "input_fixture.h"
#include "support/no_audio_device.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace input_test {

// A hit the engine started, as engine_drain_hits reports it.
struct Hit {
    std::int32_t pad, velocity;
    float gain;
    bool operator==(const Hit&) const = default;
};

class EngineFixture : public AppFixture {
  protected:
    EngineFixture() {
        audio::Retirement now{[](engine::EngineCore*, engine::EngineSample* s, std::int64_t, double) {
                                  engine::sample_free(s);
                              },
                              [](engine::EngineCore* c, double) { engine::engine_free(c); },
                              {}};
        shared = std::make_shared<audio::AudioShared>(
            std::make_shared<test_support::NoAudioDevice>(), [] { return app::now_ms(); }, std::move(now));
        shared->current_engine.store(engine::engine_new(48000));
        shared->output_running.store(true);
        app.model.audio_control = audio::AudioControl{audio::WakeSender{}, shared};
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

    std::shared_ptr<audio::AudioShared> shared;
};

} // namespace input_test

// Small helpers shared by the engine tests: a core with owned lifetime, constant samples, rendering
// into vectors and draining every hit.
#pragma once

#include "engine/core.h"

#include <memory>
#include <vector>

namespace engine_test {

struct CoreDeleter {
    void operator()(engine::EngineCore* core) const { engine::engine_free(core); }
};
using CorePtr = std::unique_ptr<engine::EngineCore, CoreDeleter>;

inline CorePtr make_core(double rate = 48000.0) {
    return CorePtr(engine::engine_new(rate));
}

// Installs a sample of `frames` frames holding `value` on both channels.
inline void set_constant_sample(engine::EngineCore* core, std::uint32_t pad, std::int32_t frames,
                                float value) {
    std::vector<float> data(static_cast<std::size_t>(frames), value);
    engine::sample_free(
        engine::engine_set_pad_sample(core, pad, engine::sample_new(data.data(), nullptr, frames)));
}

struct Block {
    std::vector<float> left;
    std::vector<float> right;
};

inline Block render(engine::EngineCore* core, std::int32_t n) {
    Block block{std::vector<float>(static_cast<std::size_t>(n) + 1),
                std::vector<float>(static_cast<std::size_t>(n) + 1)};
    engine::engine_render(core, block.left.data(), block.right.data(), n);
    block.left.resize(static_cast<std::size_t>(n));
    block.right.resize(static_cast<std::size_t>(n));
    return block;
}

// Renders `total` frames in blocks of `block` frames and returns the left channel.
inline std::vector<float> render_left(engine::EngineCore* core, std::int32_t total,
                                      std::int32_t block = 128) {
    std::vector<float> out;
    while (static_cast<std::int32_t>(out.size()) < total) {
        const std::int32_t n = std::min(block, total - static_cast<std::int32_t>(out.size()));
        Block b = render(core, n);
        out.insert(out.end(), b.left.begin(), b.left.end());
    }
    return out;
}

struct Hit {
    std::int32_t pad;
    std::int64_t frame;
    std::int32_t velocity;
    float gain;
};

inline std::vector<Hit> drain(engine::EngineCore* core, std::int32_t max = 4096) {
    std::vector<std::int32_t> pads(static_cast<std::size_t>(max));
    std::vector<std::int64_t> frames(static_cast<std::size_t>(max));
    std::vector<std::int32_t> velocities(static_cast<std::size_t>(max));
    std::vector<float> gains(static_cast<std::size_t>(max));
    const std::int32_t count =
        engine::engine_drain_hits(core, pads.data(), frames.data(), velocities.data(), gains.data(), max);
    std::vector<Hit> hits;
    for (std::int32_t i = 0; i < count; ++i) {
        const auto k = static_cast<std::size_t>(i);
        hits.push_back({pads[k], frames[k], velocities[k], gains[k]});
    }
    return hits;
}

// The master factor at a steady volume v.
inline float master_factor(float v) {
    return v * v * 1.4f;
}

inline int busy_voices(const engine::EngineCore* core) {
    int busy = 0;
    for (const auto& voice : core->voices)
        busy += voice.sample != nullptr;
    return busy;
}

} // namespace engine_test

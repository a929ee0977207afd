#pragma once
// An output backend that wraps the real one and watches its callbacks: when the buffer carrying an
// armed hit's first sounding frame left, and how many callbacks took longer than their buffer lasts.
// The latency benchmarks arm it, play a hit and read when the sound left.

#include "platform/audio_output.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>

namespace bench_support {

inline std::int64_t now_ns() {
    return std::chrono::nanoseconds(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Probe {
    std::atomic<bool> armed{false};
    std::atomic<bool> seen{false};
    std::atomic<std::int64_t> left_ns{0};
    std::atomic<std::size_t> frames{0};
    std::atomic<std::uint32_t> rate{0};
    std::atomic<std::uint64_t> callbacks{0};
    std::atomic<std::uint64_t> late{0};
    std::atomic<std::int64_t> longest_ns{0};
};
inline Probe g_probe;

class ProbingBackend final : public platform::AudioOutputBackend {
  public:
    explicit ProbingBackend(std::shared_ptr<platform::AudioOutputBackend> inner)
        : m_inner(std::move(inner)) {}
    std::optional<platform::AudioOutputDevice> default_output_device() override {
        return m_inner->default_output_device();
    }
    std::expected<platform::AudioOutputConfig, std::string>
    default_config(const platform::AudioOutputDevice& device) override {
        return m_inner->default_config(device);
    }
    std::expected<std::unique_ptr<platform::AudioOutputStream>, std::string>
    build_output_stream(const platform::AudioOutputDevice& device,
                        const platform::AudioStreamRequest& request, platform::AudioDataCallback on_data,
                        platform::AudioErrorCallback on_error) override {
        const std::uint32_t channels = std::max<std::uint32_t>(request.channels, 1);
        const std::uint32_t rate = request.sample_rate;
        g_probe.rate.store(rate);
        auto probing = [channels, rate, on_data = std::move(on_data)](std::span<float> buffer) {
            // real-time: the engine's work, a scan and two clock reads.
            const std::int64_t start = now_ns();
            on_data(buffer);
            const std::size_t frames = buffer.size() / channels;
            g_probe.frames.store(frames);
            const std::int64_t took = now_ns() - start;
            g_probe.callbacks.fetch_add(1);
            if (took > std::int64_t(1e9 * double(frames) / std::max<std::uint32_t>(rate, 1)))
                g_probe.late.fetch_add(1);
            if (took > g_probe.longest_ns.load())
                g_probe.longest_ns.store(took);
            if (!g_probe.armed.load(std::memory_order_acquire) || g_probe.seen.load())
                return;
            if (std::ranges::any_of(buffer, [](float v) { return std::fabs(v) > 1e-6f; })) {
                g_probe.left_ns.store(now_ns());
                g_probe.seen.store(true);
            }
        };
        return m_inner->build_output_stream(device, request, std::move(probing), std::move(on_error));
    }

  private:
    std::shared_ptr<platform::AudioOutputBackend> m_inner;
};

} // namespace bench_support

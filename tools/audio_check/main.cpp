// quillon_audio_check: drives the audio output on the real sound server for the end-to-end tests
// and for measuring latency.
//
//   quillon_audio_check play SOUND PAD SECONDS   install SOUND on PAD, wake, hit it once, stay SECONDS
//   quillon_audio_check follow SECONDS           keep the output awake for SECONDS (device changes)
//   quillon_audio_check wake-burst COUNT         COUNT wakes 50 ms apart; prints the longest wait
//   quillon_audio_check measure COUNT            COUNT hits; prints trigger-to-first-frame times
#include "audio/control.h"
#include "audio/sound.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const Clock::time_point g_start = Clock::now();

double now_ms() {
    return std::chrono::duration<double, std::milli>(Clock::now() - g_start).count();
}

// What the render callback saw: when the first buffer with sound began, and the buffer size.
struct Probe {
    std::atomic<bool> armed{false};
    std::atomic<bool> seen{false};
    std::atomic<std::int64_t> first_sound_ns{0};
    std::atomic<std::size_t> buffer_values{0};
};

// The real backend with a look at every buffer the engine fills.
class ProbingBackend final : public platform::AudioOutputBackend {
  public:
    ProbingBackend(std::shared_ptr<platform::AudioOutputBackend> inner, Probe& probe)
        : m_inner(std::move(inner)), m_probe(probe) {}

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
        Probe* probe = &m_probe;
        auto probing = [probe, on_data = std::move(on_data)](std::span<float> buffer) {
            // real-time: a clock read and a scan, nothing else.
            const auto entry = Clock::now();
            on_data(buffer);
            probe->buffer_values.store(buffer.size());
            if (!probe->armed.load(std::memory_order_acquire) || probe->seen.load())
                return;
            if (std::ranges::any_of(buffer, [](float v) { return std::fabs(v) > 1e-6f; })) {
                probe->first_sound_ns.store(std::chrono::nanoseconds(entry.time_since_epoch()).count());
                probe->seen.store(true);
            }
        };
        return m_inner->build_output_stream(device, request, std::move(probing), std::move(on_error));
    }

  private:
    std::shared_ptr<platform::AudioOutputBackend> m_inner;
    Probe& m_probe;
};

Probe g_probe;

audio::AudioControl start() {
    return audio::start_audio_control(
        std::make_shared<ProbingBackend>(platform::make_audio_output_backend(), g_probe), now_ms);
}

// As a key press does: note the activity, wake the output.
void touch(const audio::AudioControl& control) {
    control.shared->last_activity_ms.store(now_ms());
    audio::wake_audio(control);
}

void stay_awake(const audio::AudioControl& control, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        touch(control);
        std::this_thread::sleep_for(100ms);
    }
}

// Hits the pad and returns the milliseconds until the render callback that carried its first frame
// began (0 when that callback had begun just before the trigger), or a negative number when none came
// within two seconds.
double hit_and_time(const audio::AudioControl& control, std::uint32_t pad) {
    g_probe.seen.store(false);
    g_probe.armed.store(true, std::memory_order_release);
    engine::EngineCore* core = control.shared->current_engine.load();
    const auto trigger = Clock::now();
    engine::engine_trigger(core, pad, 1.0f, 100);
    const auto end = trigger + 2s;
    while (!g_probe.seen.load() && Clock::now() < end)
        std::this_thread::sleep_for(100us);
    g_probe.armed.store(false);
    if (!g_probe.seen.load())
        return -1;
    const auto first = Clock::time_point(std::chrono::nanoseconds(g_probe.first_sound_ns.load()));
    return std::max(0.0, std::chrono::duration<double, std::milli>(first - trigger).count());
}

int play(const char* path, std::uint32_t pad, double seconds) {
    auto sound = audio::decode_sound_file(path, audio::PAD_DECODE_SECONDS);
    if (!sound) {
        std::fprintf(stderr, "cannot decode %s: %s\n", path, sound.error().c_str());
        return 2;
    }
    float peak = 0;
    for (std::size_t i = 0; i < sound->left.size(); ++i)
        peak = std::max({peak, std::fabs(sound->left[i]), std::fabs(sound->right[i])});
    audio::AudioControl control = start();
    audio::set_pad_sound(control, pad, *sound);
    touch(control);
    if (!control.shared->output_running.load()) {
        std::puts("no output");
        return 1;
    }
    stay_awake(control, 0.5);
    const double latency = hit_and_time(control, pad);
    // A hit at gain 1 plays at 0.9 of the sample; the master at volume 0.7 is 0.7 × 0.7 × 1.4.
    std::printf("expected peak %.4f\n", double(peak) * 0.9 * 0.7 * 0.7 * 1.4);
    std::printf("trigger to first frame %.3f ms\n", latency);
    std::fflush(stdout);
    stay_awake(control, seconds);
    return latency < 0 ? 1 : 0;
}

int follow(double seconds) {
    audio::AudioControl control = start();
    stay_awake(control, seconds);
    return 0;
}

int wake_burst(int count) {
    audio::AudioControl control = start();
    double longest = 0;
    for (int i = 0; i < count; ++i) {
        const auto begin = Clock::now();
        touch(control);
        longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
        std::this_thread::sleep_for(50ms);
    }
    std::printf("longest wake %.1f ms, running %d\n", longest, int(control.shared->output_running.load()));
    return 0;
}

int measure(int count) {
    audio::AudioControl control = start();
    // A short block of constant level: its first frame is the hit's first frame.
    audio::Sound click{std::vector<float>(480, 0.5f), std::vector<float>(480, 0.5f), 48000};
    audio::set_pad_sound(control, 0, click);
    touch(control);
    if (!control.shared->output_running.load()) {
        std::puts("no output");
        return 1;
    }
    stay_awake(control, 0.5);
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        touch(control);
        double t = hit_and_time(control, 0);
        if (t >= 0)
            times.push_back(t);
        std::this_thread::sleep_for(std::chrono::milliseconds(40 + (i * 7) % 23));
    }
    if (times.empty()) {
        std::puts("no hit reached the callback");
        return 1;
    }
    std::ranges::sort(times);
    std::printf(
        "hits %zu, buffer %zu values, trigger to first frame: min %.3f median %.3f p95 %.3f max %.3f ms\n",
        times.size(), g_probe.buffer_values.load(), times.front(), times[times.size() / 2],
        times[times.size() * 95 / 100], times.back());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "play" && argc == 5)
        return play(argv[2], std::uint32_t(std::atoi(argv[3])), std::atof(argv[4]));
    if (command == "follow" && argc == 3)
        return follow(std::atof(argv[2]));
    if (command == "wake-burst" && argc == 3)
        return wake_burst(std::atoi(argv[2]));
    if (command == "measure" && argc == 3)
        return measure(std::atoi(argv[2]));
    std::fputs("usage: quillon_audio_check play SOUND PAD SECONDS | follow SECONDS | wake-burst COUNT | "
               "measure COUNT\n",
               stderr);
    return 2;
}

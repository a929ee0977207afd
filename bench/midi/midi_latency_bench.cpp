// MIDI on real parts: the time from a note leaving a JACK sender port to the first frame of its pad
// leaving the output callback, through RtMidi's JACK input, the watcher's connection, the note-on
// callback and the engine's MIDI ring; the reference in the same run is the engine's own trigger
// called directly. Then a storm of note-ons (10 000 a second for 10 s): every note must start its
// hit, and the output callbacks that took longer than their buffer's period are counted.
//
// Needs a JACK server (JACK_DEFAULT_SERVER) and a sound server with a default sink:
//   tools/measure/midi.sh build/release/bench/midi/midi_latency_bench
#include "audio/control.h"
#include "engine/core.h"
#include "engine/engine.h"
#include "midi/midi.h"
#include "platform/audio_output.h"
#include "platform/midi_ports.h"
#include "support/probing_backend.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <numbers>
#include <thread>
#include <vector>

namespace {

using bench_support::g_probe;
using bench_support::now_ns;
using bench_support::ProbingBackend;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A JACK client with one MIDI output port: each cycle it writes the notes asked for, spread over
// the cycle's frames, and stamps when the first one left.
struct Sender {
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    std::atomic<std::uint64_t> asked{0};
    std::atomic<std::uint64_t> written{0};
    std::atomic<std::int64_t> first_left_ns{0};
    // Notes per cycle in 1/1000 while a storm runs; 0 sends everything asked for at once.
    std::atomic<std::uint64_t> per_cycle_milli{0};
    std::uint64_t owed_milli = 0;
    std::atomic<std::uint64_t> xruns{0};

    static int on_xrun(void* self) {
        static_cast<Sender*>(self)->xruns.fetch_add(1);
        return 0;
    }

    static int process(jack_nframes_t frames, void* self) {
        auto& s = *static_cast<Sender*>(self);
        void* buffer = jack_port_get_buffer(s.port, frames);
        jack_midi_clear_buffer(buffer);
        const std::uint64_t done = s.written.load();
        std::uint64_t count = s.asked.load() - done;
        if (const std::uint64_t rate = s.per_cycle_milli.load(); rate > 0) {
            s.owed_milli += rate;
            count = std::min<std::uint64_t>(count, s.owed_milli / 1000);
            s.owed_milli -= count * 1000;
        }
        if (count == 0)
            return 0;
        s.first_left_ns.store(now_ns());
        std::uint64_t sent = 0;
        for (; sent < count; ++sent) {
            const jack_midi_data_t kick[] = {0x99, 36, 127};
            if (jack_midi_event_write(buffer, jack_nframes_t(sent * frames / count), kick, 3) != 0)
                break;
        }
        s.written.store(done + sent);
        return 0;
    }
};

// A 50 ms tone that starts at full level on its first frame.
audio::Sound tone() {
    audio::Sound sound;
    sound.rate = 48000;
    for (int i = 0; i < 2400; ++i) {
        float v = 0.5f * float(std::cos(2 * std::numbers::pi * 440.0 * i / 48000.0));
        sound.left.push_back(v);
        sound.right.push_back(v);
    }
    return sound;
}

struct Rig {
    Rig() {
        const auto start = Clock::now();
        control = audio::start_audio_control(
            std::make_shared<ProbingBackend>(platform::make_audio_output_backend()),
            [start] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); });
        audio::set_pad_sound(control, 6, tone());
        (void)midi::rebuild_note_map({});
        sender.client = jack_client_open("latency-sender", JackNoStartServer, nullptr);
        if (!sender.client)
            return;
        sender.port = jack_port_register(sender.client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(sender.client, Sender::process, &sender);
        jack_set_xrun_callback(sender.client, Sender::on_xrun, &sender);
        jack_activate(sender.client);
        midi::start_midi_watch(
            [this](const midi::MidiEvent& event) {
                if (std::holds_alternative<midi::SourcesChanged>(event))
                    sources.store(std::get<midi::SourcesChanged>(event).count);
                else
                    notes_forwarded.fetch_add(1);
            },
            control, platform::make_rtmidi_ports("Quillon"));
        const auto deadline = Clock::now() + 5s;
        while ((sources.load() == 0 || !control.shared->output_running.load()) && Clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(500ms);
    }
    bool ready() const {
        return sender.client && sources.load() > 0 && control.shared->output_running.load();
    }
    engine::EngineCore* core() const { return control.shared->current_engine.load(); }

    audio::AudioControl control;
    Sender sender;
    std::atomic<std::uint64_t> sources{0};
    std::atomic<std::uint64_t> notes_forwarded{0};
};

Rig& rig() {
    static Rig r;
    return r;
}

// Drains the engine's played hits (as the UI thread does) and returns how many there were.
std::uint64_t drain_hits(engine::EngineCore* core) {
    std::int32_t pads[256], velocities[256];
    std::int64_t frames[256];
    float gains[256];
    std::uint64_t total = 0;
    while (std::int32_t n = engine::engine_drain_hits(core, pads, frames, velocities, gains, 256))
        total += std::uint64_t(n);
    return total;
}

// trigger() makes the hit and returns the instant it counts from.
template <class Trigger> void measure(benchmark::State& state, Trigger trigger) {
    Rig& r = rig();
    if (!r.ready()) {
        state.SkipWithError("needs a JACK server and a sound server (tools/measure/midi.sh)");
        return;
    }
    std::vector<double> samples;
    std::uint64_t lost_to_xruns = 0;
    for (auto _ : state) {
        std::this_thread::sleep_for(80ms + std::chrono::microseconds(samples.size() * 397 % 3000));
        r.control.shared->last_activity_ms.store(r.control.shared->now_ms());
        g_probe.seen.store(false);
        g_probe.armed.store(true, std::memory_order_release);
        // A note that JACK lost in an xrun of its cycle (the dummy driver without real-time
        // scheduling on a busy machine) is sent again and counted; any other lost hit fails the run.
        std::int64_t from = 0;
        for (int attempt = 0; attempt < 4 && !g_probe.seen.load(); ++attempt) {
            const std::uint64_t xruns = r.sender.xruns.load();
            from = trigger(r);
            while (!g_probe.seen.load() &&
                   Clock::now().time_since_epoch() < std::chrono::nanoseconds(from) + 1s)
                std::this_thread::yield();
            if (g_probe.seen.load() || r.sender.xruns.load() == xruns)
                break;
            ++lost_to_xruns;
        }
        g_probe.armed.store(false);
        if (!g_probe.seen.load()) {
            state.SkipWithError("a hit did not reach the output within 1 s");
            break;
        }
        const double seconds = double(g_probe.left_ns.load() - from) / 1e9;
        state.SetIterationTime(std::max(seconds, 0.0));
        samples.push_back(seconds * 1e6);
    }
    if (r.core())
        drain_hits(r.core());
    if (samples.empty())
        return;
    std::ranges::sort(samples);
    auto at = [&](double q) {
        return samples[std::min(samples.size() - 1, std::size_t(q * samples.size()))];
    };
    state.counters["p50_us"] = at(0.5);
    state.counters["resent_after_xrun"] = double(lost_to_xruns);
    state.counters["p95_us"] = at(0.95);
    state.counters["max_us"] = samples.back();
    state.counters["buffer_us"] =
        1e6 * double(g_probe.frames.load()) / std::max<double>(g_probe.rate.load(), 1);
    state.counters["jack_period_us"] =
        1e6 * double(jack_get_buffer_size(r.sender.client)) / jack_get_sample_rate(r.sender.client);
}

void BM_EngineTriggerToFirstFrame(benchmark::State& state) {
    measure(state, [](Rig& r) {
        const std::int64_t from = now_ns();
        if (engine::EngineCore* core = r.core())
            engine::engine_trigger(core, 6, 1.0f, 127);
        return from;
    });
}

void BM_MidiNoteToFirstFrame(benchmark::State& state) {
    measure(state, [](Rig& r) {
        r.sender.per_cycle_milli.store(0);
        const std::uint64_t before = r.sender.written.load();
        r.sender.asked.fetch_add(1);
        while (r.sender.written.load() == before)
            std::this_thread::yield();
        return r.sender.first_left_ns.load();
    });
}

// 10 000 note-ons a second for 10 s: every one starts its hit (the rings drop nothing), and no output
// callback takes longer than its buffer lasts.
void BM_MidiStorm(benchmark::State& state) {
    Rig& r = rig();
    if (!r.ready()) {
        state.SkipWithError("needs a JACK server and a sound server (tools/measure/midi.sh)");
        return;
    }
    constexpr double RATE = 10000, SECONDS = 10;
    const double cycles =
        double(jack_get_sample_rate(r.sender.client)) / jack_get_buffer_size(r.sender.client);
    for (auto _ : state) {
        drain_hits(r.core());
        g_probe.late.store(0);
        g_probe.callbacks.store(0);
        g_probe.longest_ns.store(0);
        const std::uint64_t forwarded_before = r.notes_forwarded.load();
        const std::uint64_t xruns_before = r.sender.xruns.load();
        const std::int64_t pushes_before = r.core()->midi_ring.write.load();
        const auto total = std::uint64_t(RATE * SECONDS);
        r.sender.per_cycle_milli.store(std::uint64_t(RATE / cycles * 1000));
        const std::uint64_t start = r.sender.written.load();
        r.sender.asked.fetch_add(total);
        std::uint64_t hits = 0;
        const auto deadline = Clock::now() + std::chrono::duration<double>(SECONDS + 5);
        while (Clock::now() < deadline) {
            r.control.shared->last_activity_ms.store(r.control.shared->now_ms());
            hits += drain_hits(r.core());
            if (r.sender.written.load() - start >= total && hits >= total)
                break;
            std::this_thread::sleep_for(2ms);
        }
        std::this_thread::sleep_for(50ms);
        hits += drain_hits(r.core());
        r.sender.per_cycle_milli.store(0);
        state.counters["sent"] = double(r.sender.written.load() - start);
        state.counters["hits_started"] = double(hits);
        // Every note that reached the callback either went onto the engine's MIDI ring or was dropped
        // there; the UI heard of each one (its queue dropping none).
        state.counters["notes_to_ui"] = double(r.notes_forwarded.load() - forwarded_before);
        state.counters["midi_ring_pushes"] = double(r.core()->midi_ring.write.load() - pushes_before);
        state.counters["jack_xruns"] = double(r.sender.xruns.load() - xruns_before);
        state.counters["callbacks"] = double(g_probe.callbacks.load());
        state.counters["late_callbacks"] = double(g_probe.late.load());
        state.counters["longest_callback_us"] = double(g_probe.longest_ns.load()) / 1e3;
    }
}

BENCHMARK(BM_EngineTriggerToFirstFrame)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MidiNoteToFirstFrame)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MidiStorm)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// The engine's life cycle, samples, UI commands, settings and readers.
#include "engine/core.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <numbers>

namespace engine {

namespace {

// A short sine click: a 2 ms linear attack, then about -60 dB 35 ms later; 90 ms in all.
EngineSample* make_click(double rate, double frequency) {
    // At 48000 Hz this gives 4320 frames, the first 96 of them the attack. Both envelope branches
    // equal 1 at 2 ms, so the level does not jump there.
    const auto frames = static_cast<std::int32_t>(saturate_to_i64(0.09 * rate));
    if (frames <= 0)
        return sample_new(nullptr, nullptr, 0);
    auto values = std::make_unique<float[]>(static_cast<std::size_t>(frames));
    for (std::int32_t i = 0; i < frames; ++i) {
        const double t = i / rate;
        const double s = std::sin(2.0 * std::numbers::pi * frequency * t);
        const double v = t < 0.002 ? (t / 0.002) * s : s * std::exp(-(t - 0.002) / 0.035 * 6.9);
        values[static_cast<std::size_t>(i)] = static_cast<float>(v);
    }
    // The sample copies the values, so the local buffer may go; the null right channel puts the
    // same click on both sides.
    return sample_new(values.get(), nullptr, frames);
}

// A negative pad converted to unsigned becomes a huge number, so one comparison rejects both ends.
bool pad_in_range(std::uint32_t pad) {
    return pad < static_cast<std::uint32_t>(PAD_COUNT);
}

} // namespace

// The caller owns the returned core and hands it back through engine_free.
EngineCore* engine_new(double rate) {
    assert(rate > 0.0 && std::isfinite(rate));
    auto core = std::make_unique<EngineCore>();
    core->rate = rate;
    core->accent_click = make_click(rate, ACCENT_CLICK_HZ);
    core->beat_click = make_click(rate, BEAT_CLICK_HZ);
    return core.release();
}

// No thread may still render this core or push to it, since its voices point at samples deleted
// here without owning them.
void engine_free(EngineCore* core) {
    if (!core)
        return;
    // The global is cleared only if it still names this core, so another core that has taken its
    // place stays connected. The copy is needed because a failed exchange overwrites expected.
    EngineCore* expected = core;
    g_midi_engine.compare_exchange_strong(expected, nullptr);
    for (auto& slot : core->pads)
        sample_free(slot.exchange(nullptr));
    sample_free(core->accent_click);
    sample_free(core->beat_click);
    delete core;
}

double engine_sample_rate(const EngineCore* core) {
    return core->rate;
}

// Both channels are copied, so the caller keeps its input. For frames of 0 or less the input is
// not read, and each channel gets a single zero so that its pointer is never null.
EngineSample* sample_new(const float* left, const float* right, std::int32_t frames) {
    auto sample = std::make_unique<EngineSample>();
    if (frames <= 0) {
        sample->left = std::make_unique<float[]>(1);
        sample->right = std::make_unique<float[]>(1);
        sample->frames = 0;
        return sample.release();
    }
    const auto count = static_cast<std::size_t>(frames);
    sample->left = std::make_unique_for_overwrite<float[]>(count);
    sample->right = std::make_unique_for_overwrite<float[]>(count);
    std::memcpy(sample->left.get(), left, count * sizeof(float));
    std::memcpy(sample->right.get(), right ? right : left, count * sizeof(float));
    sample->frames = frames;
    return sample.release();
}

std::int32_t sample_frames(const EngineSample* sample) {
    return sample ? sample->frames : 0;
}

void sample_free(EngineSample* sample) {
    delete sample;
}

// The caller owns whatever comes back: the sample replaced, which may be null, or its own sample
// when the pad is out of range. A replaced sample may still be sounding, so it must not be freed
// before engine_sample_released returns 1.
EngineSample* engine_set_pad_sample(EngineCore* core, std::uint32_t pad, EngineSample* sample) {
    if (!pad_in_range(pad))
        return sample;
    return core->pads[pad].exchange(sample);
}

// For engine_sample_released, read this after the swap. An earlier reading could miss blocks that
// ended in between and make the wait too short.
std::int64_t engine_blocks_rendered(const EngineCore* core) {
    return core->published_blocks.load();
}

std::int32_t engine_sample_released(const EngineCore* core, const EngineSample* sample,
                                    std::int64_t blocks_at_swap) {
    // The block in progress at the swap may still have loaded the sample from its pad and started a
    // voice on it; the block after it began after the swap and sees the new sample. Once that one
    // has ended, the voices it published are the only ones that can hold the sample, and a voice
    // slot that lets go of it never takes it up again.
    if (core->published_blocks.load() < blocks_at_swap + 2)
        return 0;
    // Relaxed loads are enough, because the voices are published before the block count that was
    // just read.
    for (const auto& voice : core->published_voices)
        if (voice.load(std::memory_order_relaxed) == sample)
            return 0;
    return 1;
}

// Transport commands already queued are not covered by these marks. A hit pushed after the load
// gets a counter at or above the mark and is kept.
void engine_drop_queued_hits(EngineCore* core) {
    core->drop_ui_hits_before.store(core->ui_ring.write.load());
    core->drop_midi_hits_before.store(core->midi_ring.write.load());
}

// The pad is returned even when it is out of range or the ring is full, so the result does not
// tell whether the hit was queued. The ring allows one producer, so all functions here that push
// onto it must share a thread.
std::uint32_t engine_trigger(EngineCore* core, std::uint32_t pad, float gain, std::int32_t velocity) {
    if (pad_in_range(pad))
        ring_push(core->ui_ring, PLAY_PAD, 0.0, static_cast<std::int32_t>(pad), gain, velocity);
    return pad;
}

void engine_trigger_default(EngineCore* core, std::uint32_t pad) {
    engine_trigger(core, pad, 1.0f, 100);
}

std::uint32_t engine_schedule_hit(EngineCore* core, std::uint32_t pad, float gain, std::int32_t velocity,
                                  std::int64_t frame) {
    // The frame travels in the command's double field, which is exact up to 2^53.
    if (pad_in_range(pad))
        ring_push(core->ui_ring, SCHEDULE_HIT, static_cast<double>(frame), static_cast<std::int32_t>(pad),
                  gain, velocity);
    return pad;
}

// The click count travels in the command's pad field and the delay in its value field.
void engine_start_transport(EngineCore* core, double delay_seconds, std::int32_t count_in_clicks) {
    ring_push(core->ui_ring, START_TRANSPORT, delay_seconds, count_in_clicks, 0.0f, 0);
}

void engine_stop_transport(EngineCore* core) {
    ring_push(core->ui_ring, STOP_TRANSPORT, 0.0, 0, 0.0f, 0);
}

void engine_clear_schedule(EngineCore* core) {
    ring_push(core->ui_ring, CLEAR_SCHEDULE, 0.0, 0, 0.0f, 0);
}

void engine_set_bpm(EngineCore* core, double bpm) {
    core->bpm.store(std::clamp(bpm, 30.0, 300.0));
}

void engine_set_volume(EngineCore* core, float volume) {
    core->volume_target.store(std::clamp(volume, 0.0f, 1.0f));
}

void engine_set_metronome_enabled(EngineCore* core, std::int32_t enabled) {
    core->metronome.store(enabled != 0 ? 1 : 0);
}

std::int64_t engine_frames_rendered(const EngineCore* core) {
    return core->published_clock.load();
}

// Each of these readers loads its own atomic, so values from two calls may come from different
// blocks.
std::int64_t engine_beat(const EngineCore* core) {
    return core->published_beat.load();
}

std::int64_t engine_next_click_frame(const EngineCore* core) {
    return core->published_next_click.load();
}

std::int32_t engine_transport_running(const EngineCore* core) {
    return core->published_running.load();
}

// Reading and resetting in one exchange means a peak stored by another thread cannot be lost
// between the two.
float engine_take_peak(EngineCore* core) {
    return core->peak.exchange(0.0f);
}

// Takes the oldest hits first, and each array needs room for the hits returned, at most max. With
// 5 waiting and max 3, it copies 3 and leaves 2 for the next call.
std::int32_t engine_drain_hits(EngineCore* core, std::int32_t* pads, std::int64_t* frames,
                               std::int32_t* velocities, float* gains, std::int32_t max) {
    if (max <= 0)
        return 0;
    HitRing& ring = core->hits;
    // The acquire makes the slots filled before this counter was published visible here. The read
    // counter is advanced only by this consumer, so a relaxed load is enough.
    const std::int64_t write = ring.write.load(std::memory_order_acquire);
    const std::int64_t read = ring.read.load(std::memory_order_relaxed);
    const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(write - read, max));
    for (std::int32_t i = 0; i < count; ++i) {
        const auto slot = static_cast<std::size_t>((read + i) % HIT_RING_SLOTS);
        pads[i] = ring.pad[slot];
        frames[i] = ring.frame[slot];
        velocities[i] = ring.velocity[slot];
        gains[i] = ring.gain[slot];
    }
    // Released only after the copying, so that the producer cannot reuse a slot that is still
    // being read.
    ring.read.store(read + count, std::memory_order_release);
    return count;
}

} // namespace engine

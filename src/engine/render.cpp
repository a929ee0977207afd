// engine_render: commands, scheduled hits, transport clicks, voices and the master, one block at a time.
#include "engine/core.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

// Envelopes below this end their voice.
constexpr float SILENT_ENVELOPE = 0.0005f;
constexpr float PAD_HEADROOM = 0.9f;
constexpr float COUNT_IN_ACCENT_GAIN = 0.19f;
constexpr float COUNT_IN_BEAT_GAIN = 0.15f;
constexpr float METRONOME_ACCENT_GAIN = 0.09f;
constexpr float METRONOME_BEAT_GAIN = 0.07f;
constexpr double CHOKE_SECONDS = 0.01;

// real-time: the first free voice, else the busy one that started first (lowest index among equals).
Voice& pick_voice(EngineCore& core) {
    Voice* oldest = &core.voices[0];
    for (Voice& voice : core.voices) {
        if (!voice.sample)
            return voice;
        if (voice.start < oldest->start)
            oldest = &voice;
    }
    return *oldest;
}

// real-time
void start_voice(EngineCore& core, const EngineSample* sample, std::int32_t pad, float gain,
                 std::int32_t offset) {
    Voice& voice = pick_voice(core);
    voice.sample = sample;
    voice.position = -offset;
    voice.pad = pad;
    voice.gain = gain;
    voice.decay = 1.0f;
    voice.envelope = 1.0f;
    voice.start = core.clock + offset;
}

// real-time
void record_hit(EngineCore& core, std::int32_t pad, std::int64_t frame, std::int32_t velocity, float gain) {
    HitRing& ring = core.hits;
    const std::int64_t write = ring.write.load(std::memory_order_relaxed);
    if (write - ring.read.load(std::memory_order_acquire) > HIT_RING_SLOTS - 1)
        return;
    const auto slot = static_cast<std::size_t>(write % HIT_RING_SLOTS);
    ring.pad[slot] = pad;
    ring.frame[slot] = frame;
    ring.velocity[slot] = velocity;
    ring.gain[slot] = gain;
    ring.write.store(write + 1, std::memory_order_release);
}

// real-time: a pad hit at `offset` frames into the block. The hit is reported even when the pad has
// no sample, so that a take records what was played.
void start_pad_hit(EngineCore& core, std::int32_t pad, float gain, std::int32_t velocity,
                   std::int32_t offset) {
    if (static_cast<std::uint32_t>(pad) >= static_cast<std::uint32_t>(PAD_COUNT))
        return;
    if (pad == HAT_PAD) {
        const auto choke = static_cast<float>(std::exp(-1.0 / (CHOKE_SECONDS * core.rate)));
        for (Voice& voice : core.voices)
            if (voice.sample && voice.pad == OPEN_HAT_PAD)
                voice.decay = choke;
    }
    const EngineSample* sample = core.pads[pad].load();
    if (sample && sample->frames > 0)
        start_voice(core, sample, pad, gain * PAD_HEADROOM, offset);
    record_hit(core, pad, core.clock + offset, velocity, gain);
}

// real-time: takes every queued command; pad and scheduled hits below `drop_hits_before` are
// dropped, the rest apply.
void take_commands(EngineCore& core, CommandRing& ring, std::int64_t drop_hits_before) {
    const std::int64_t write = ring.write.load(std::memory_order_acquire);
    for (std::int64_t i = ring.read.load(std::memory_order_relaxed); i < write; ++i) {
        const auto slot = static_cast<std::size_t>(i % COMMAND_RING_SLOTS);
        const std::int32_t type = ring.type[slot];
        if (i < drop_hits_before && (type == PLAY_PAD || type == SCHEDULE_HIT))
            continue;
        switch (type) {
        case PLAY_PAD:
            start_pad_hit(core, ring.pad[slot], ring.gain[slot], ring.velocity[slot], 0);
            break;
        case START_TRANSPORT:
            core.running = 1;
            core.beat = 0;
            core.count_in_left = ring.pad[slot];
            core.next_click = static_cast<double>(core.clock) + ring.value[slot] * core.rate;
            core.published_beat.store(0);
            core.published_next_click.store(saturate_to_i64(core.next_click));
            core.published_running.store(1);
            break;
        case STOP_TRANSPORT:
            core.running = 0;
            core.count_in_left = 0;
            core.published_running.store(0);
            break;
        case SCHEDULE_HIT:
            if (core.schedule_count < MAX_SCHEDULED_HITS)
                core.schedule[core.schedule_count++] = {saturate_to_i64(ring.value[slot]), ring.pad[slot],
                                                        ring.velocity[slot], ring.gain[slot]};
            break;
        case CLEAR_SCHEDULE:
            core.schedule_count = 0;
            break;
        default:
            break;
        }
    }
    ring.read.store(write, std::memory_order_release);
}

// real-time: starts the hits due before the block ends and keeps the rest in their order.
void start_due_hits(EngineCore& core, std::int32_t n) {
    const std::int64_t end = core.clock + n;
    std::int32_t kept = 0;
    for (std::int32_t i = 0; i < core.schedule_count; ++i) {
        const ScheduledHit hit = core.schedule[i];
        if (hit.frame < end) {
            const auto offset =
                static_cast<std::int32_t>(hit.frame > core.clock ? hit.frame - core.clock : 0);
            start_pad_hit(core, hit.pad, hit.gain, hit.velocity, offset);
        } else {
            core.schedule[kept++] = hit;
        }
    }
    core.schedule_count = kept;
}

// real-time: count-in clicks sound always, metronome clicks only while the metronome is on. Every
// click slot advances the beat, sounding or not.
void play_transport_clicks(EngineCore& core, std::int32_t n) {
    if (!core.running)
        return;
    const double interval = 60.0 / core.bpm.load() * core.rate;
    const double end = static_cast<double>(core.clock + n);
    while (core.next_click < end) {
        const double ahead = core.next_click - static_cast<double>(core.clock);
        const auto offset = static_cast<std::int32_t>(ahead > 0.0 ? ahead : 0.0);
        const bool accent = core.beat % 4 == 0;
        const EngineSample* click = accent ? core.accent_click : core.beat_click;
        float gain = 0.0f;
        if (core.count_in_left >= 1) {
            gain = accent ? COUNT_IN_ACCENT_GAIN : COUNT_IN_BEAT_GAIN;
            --core.count_in_left;
        } else if (core.metronome.load() != 0) {
            gain = accent ? METRONOME_ACCENT_GAIN : METRONOME_BEAT_GAIN;
        }
        if (gain > 0.0f && click->frames > 0)
            start_voice(core, click, -1, gain, offset);
        ++core.beat;
        core.next_click += interval;
        core.published_beat.store(core.beat);
        core.published_next_click.store(saturate_to_i64(core.next_click));
    }
}

// real-time: adds one voice into the block from frame `from`; frees it when its sample ends or its
// envelope has died away.
void mix_voice(Voice& voice, float* __restrict left, float* __restrict right, std::int32_t from,
               std::int32_t n) {
    const EngineSample& sample = *voice.sample;
    const float* __restrict sample_left = sample.left.get();
    const float* __restrict sample_right = sample.right.get();
    std::int32_t position = voice.position;
    if (voice.decay >= 1.0f) {
        // A constant envelope: the voice runs until its sample or the block ends.
        if (voice.envelope < SILENT_ENVELOPE) {
            voice.sample = nullptr;
            return;
        }
        const float g = voice.envelope * voice.gain;
        const std::int32_t run = std::min(n - from, sample.frames - position);
        const float* __restrict l = sample_left + position;
        const float* __restrict r = sample_right + position;
        float* __restrict out_left = left + from;
        float* __restrict out_right = right + from;
        for (std::int32_t k = 0; k < run; ++k) {
            out_left[k] += l[k] * g;
            out_right[k] += r[k] * g;
        }
        voice.position = position + run;
        if (run < n - from)
            voice.sample = nullptr;
        return;
    }
    float envelope = voice.envelope;
    for (std::int32_t k = from; k < n; ++k) {
        if (position >= sample.frames || envelope < SILENT_ENVELOPE) {
            voice.sample = nullptr;
            break;
        }
        const float g = envelope * voice.gain;
        left[k] += sample_left[position] * g;
        right[k] += sample_right[position] * g;
        ++position;
        envelope *= voice.decay;
    }
    voice.position = position;
    voice.envelope = envelope;
}

// real-time
void mix_voices(EngineCore& core, float* left, float* right, std::int32_t n) {
    for (Voice& voice : core.voices) {
        if (!voice.sample)
            continue;
        std::int32_t from = 0;
        if (voice.position < 0) {
            const std::int32_t wait = -voice.position;
            if (wait >= n) {
                voice.position += n;
                continue;
            }
            voice.position = 0;
            from = wait;
        }
        mix_voice(voice, left, right, from, n);
    }
}

// real-time: the volume ramp over the block (squared, times 1.4), then values beyond +-1 are replaced
// by their tanh.
void apply_master(EngineCore& core, float* __restrict left, float* __restrict right, std::int32_t n) {
    const float from = core.volume_current;
    const float to = core.volume_target.load();
    core.volume_current = to;
    if (n <= 0)
        return;
    const float step = (to - from) / static_cast<float>(n);
    float v = from;
    float peak = 0.0f;
    for (std::int32_t k = 0; k < n; ++k) {
        v += step;
        const float m = v * v * 1.4f;
        left[k] *= m;
        right[k] *= m;
        peak = std::max(peak, std::max(std::fabs(left[k]), std::fabs(right[k])));
    }
    if (peak > 1.0f) {
        peak = 0.0f;
        for (std::int32_t k = 0; k < n; ++k) {
            if (left[k] > 1.0f || left[k] < -1.0f)
                left[k] = std::tanh(left[k]);
            if (right[k] > 1.0f || right[k] < -1.0f)
                right[k] = std::tanh(right[k]);
            peak = std::max(peak, std::max(std::fabs(left[k]), std::fabs(right[k])));
        }
    }
    if (peak > core.peak.load())
        core.peak.store(peak);
}

// real-time: what the voices hold after this block, then the block count. The count is stored
// sequentially consistent, so that a swap followed by a load of the count that still reads the count
// of an earlier block is ordered before every pad load of the blocks after the next one.
void publish_voices(EngineCore& core) {
    for (int i = 0; i < ENGINE_VOICES; ++i)
        core.published_voices[i].store(core.voices[i].sample, std::memory_order_relaxed);
    core.published_blocks.store(core.published_blocks.load(std::memory_order_relaxed) + 1);
}

} // namespace

void engine_render(EngineCore* core, float* left, float* right, std::int32_t n) {
    n = std::max(n, 0);
    if (n > 0) {
        std::memset(left, 0, static_cast<std::size_t>(n) * sizeof(float));
        std::memset(right, 0, static_cast<std::size_t>(n) * sizeof(float));
    }
    take_commands(*core, core->ui_ring, core->drop_ui_hits_before.load());
    take_commands(*core, core->midi_ring, core->drop_midi_hits_before.load());
    start_due_hits(*core, n);
    play_transport_clicks(*core, n);
    if (n > 0)
        mix_voices(*core, left, right, n);
    apply_master(*core, left, right, n);
    core->clock += n;
    core->published_clock.store(core->clock);
    publish_voices(*core);
}

} // namespace engine

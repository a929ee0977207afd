// The engine's state block and its rings. Only the engine's own sources (and its tests) include this.
#pragma once

#include "engine/engine.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace engine {

struct EngineSample {
    std::unique_ptr<float[]> left;
    std::unique_ptr<float[]> right;
    std::int32_t frames = 0;
};

enum EngineCommandType : std::int32_t {
    PLAY_PAD = 1,
    START_TRANSPORT = 2,
    STOP_TRANSPORT = 3,
    SCHEDULE_HIT = 4,
    CLEAR_SCHEDULE = 5,
};

// A single-producer, single-consumer ring of commands in parallel arrays. The counters only grow; a
// command lives in slot counter mod COMMAND_RING_SLOTS. The producer fills the slot and then publishes
// the write counter with release; the consumer acquires it, takes the slots and releases the read
// counter, which the producer acquires for its full test.
struct CommandRing {
    std::int32_t type[COMMAND_RING_SLOTS] = {};
    double value[COMMAND_RING_SLOTS] = {};
    std::int32_t pad[COMMAND_RING_SLOTS] = {};
    float gain[COMMAND_RING_SLOTS] = {};
    std::int32_t velocity[COMMAND_RING_SLOTS] = {};
    std::atomic<std::int64_t> write{0};
    std::atomic<std::int64_t> read{0};
};

// Pad voices started by the render, for the UI thread, with the same counter discipline.
struct HitRing {
    std::int32_t pad[HIT_RING_SLOTS] = {};
    std::int64_t frame[HIT_RING_SLOTS] = {};
    std::int32_t velocity[HIT_RING_SLOTS] = {};
    float gain[HIT_RING_SLOTS] = {};
    std::atomic<std::int64_t> write{0};
    std::atomic<std::int64_t> read{0};
};

struct Voice {
    const EngineSample* sample = nullptr; // null while the voice is free
    std::int32_t position = 0;            // next frame to play; negative: frames still to wait
    std::int32_t pad = 0;                 // -1 for a click
    float gain = 0.0f;
    float decay = 1.0f; // per-frame envelope factor; 1 means no decay
    float envelope = 1.0f;
    std::int64_t start = 0; // engine frame of the first sample; the smallest start is stolen first
};

struct ScheduledHit {
    std::int64_t frame = 0;
    std::int32_t pad = 0;
    std::int32_t velocity = 0;
    float gain = 0.0f;
};

// One block made at creation that never grows. Fields marked "render" belong to the thread that
// renders the core; the atomics are what other threads see.
struct EngineCore {
    double rate = 0.0;
    std::atomic<EngineSample*> pads[PAD_COUNT] = {};
    EngineSample* accent_click = nullptr;
    EngineSample* beat_click = nullptr;

    CommandRing ui_ring;
    CommandRing midi_ring;
    std::atomic_flag midi_push_lock; // serialises the MIDI callbacks that push onto midi_ring
    HitRing hits;

    Voice voices[ENGINE_VOICES];               // render
    ScheduledHit schedule[MAX_SCHEDULED_HITS]; // render, in arrival order
    std::int32_t schedule_count = 0;           // render

    std::int64_t clock = 0; // render: frames rendered since creation
    std::atomic<std::int64_t> published_clock{0};

    std::atomic<float> volume_target{0.7f};
    float volume_current = 0.7f; // render
    std::atomic<float> peak{0.0f};
    std::atomic<double> bpm{120.0};
    std::atomic<std::int32_t> metronome{0};

    std::int32_t running = 0;       // render
    double next_click = 0.0;        // render: engine frame of the next transport click
    std::int64_t beat = 0;          // render: click slots passed since the transport started
    std::int32_t count_in_left = 0; // render

    std::atomic<std::int64_t> published_beat{0};
    std::atomic<std::int64_t> published_next_click{0};
    std::atomic<std::int32_t> published_running{0};

    // Published at the end of every block: the sample each voice holds (null while free), then the
    // number of blocks rendered. A thread that retires a sample reads them to learn when the render
    // can no longer reach it.
    std::atomic<const EngineSample*> published_voices[ENGINE_VOICES] = {};
    std::atomic<std::int64_t> published_blocks{0};

    // Pad and scheduled hits on the UI and MIDI rings below these write counters were queued while
    // no stream rendered the core; the render drops them (engine_drop_queued_hits).
    std::atomic<std::int64_t> drop_ui_hits_before{0};
    std::atomic<std::int64_t> drop_midi_hits_before{0};
};

// The core into which midi_note_on plays (midi.cpp); engine_free clears it when it frees that core.
extern std::atomic<EngineCore*> g_midi_engine;

// Producer side: false when the ring is full and the command was dropped.
inline bool ring_push(CommandRing& ring, std::int32_t type, double value, std::int32_t pad, float gain,
                      std::int32_t velocity) {
    const std::int64_t write = ring.write.load(std::memory_order_relaxed);
    if (write - ring.read.load(std::memory_order_acquire) > COMMAND_RING_SLOTS - 1)
        return false;
    const auto slot = static_cast<std::size_t>(write % COMMAND_RING_SLOTS);
    ring.type[slot] = type;
    ring.value[slot] = value;
    ring.pad[slot] = pad;
    ring.gain[slot] = gain;
    ring.velocity[slot] = velocity;
    ring.write.store(write + 1, std::memory_order_release);
    return true;
}

// Float to 64-bit integer, truncated toward zero, saturating at the limits; not-a-number gives 0.
inline std::int64_t saturate_to_i64(double value) {
    if (!(value == value))
        return 0;
    if (value >= 9.2233720368547758e18)
        return INT64_MAX;
    if (value <= -9.2233720368547758e18)
        return INT64_MIN;
    return static_cast<std::int64_t>(value);
}

} // namespace engine

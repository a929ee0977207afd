// The process-wide MIDI note map, the MIDI core and the note-on path of the MIDI callbacks.
#include "engine/core.h"

#include <algorithm>
#include <cmath>

namespace engine {

std::atomic<EngineCore*> g_midi_engine{nullptr};

namespace {

constexpr std::uint32_t MIDI_NOTES = 128;

std::atomic<std::uint8_t> g_note_map[MIDI_NOTES];
std::atomic<std::uint32_t> g_note_map_ready{0};
std::atomic<std::int32_t> g_midi_blocked{0};
std::atomic<std::int32_t> g_engine_holds{0};

// The entry read as a signed byte: 0..8 for a pad, negative for NO_PAD.
std::int32_t mapped_pad(std::uint32_t note) {
    if (note >= MIDI_NOTES || g_note_map_ready.load() == 0)
        return MIDI_NOT_MAPPED;
    const auto entry = static_cast<std::int8_t>(g_note_map[note].load());
    return entry < 0 ? MIDI_NOT_MAPPED : entry;
}

// Spins on the ring's push lock for the few stores of one push. Several MIDI callback threads share
// the single-producer MIDI ring; this makes them one producer at a time without a system call.
class PushLock {
  public:
    explicit PushLock(std::atomic_flag& flag) : m_flag(flag) {
        while (m_flag.test_and_set(std::memory_order_acquire))
            while (m_flag.test(std::memory_order_relaxed)) {
            }
    }
    ~PushLock() { m_flag.clear(std::memory_order_release); }
    PushLock(const PushLock&) = delete;
    PushLock& operator=(const PushLock&) = delete;

  private:
    std::atomic_flag& m_flag;
};

} // namespace

void midi_map_set(std::uint32_t note, std::uint32_t pad) {
    // The map is cleared before it is marked ready, so a note that arrives meanwhile never reads a
    // zeroed entry as pad 0.
    if (g_note_map_ready.load() == 0) {
        for (auto& entry : g_note_map)
            entry.store(NO_PAD);
        g_note_map_ready.store(1);
    }
    if (note < MIDI_NOTES)
        g_note_map[note].store(pad < static_cast<std::uint32_t>(PAD_COUNT) ? static_cast<std::uint8_t>(pad)
                                                                           : NO_PAD);
}

std::int32_t midi_map_get(std::uint32_t note) {
    return mapped_pad(note);
}

void midi_set_blocked(std::int32_t blocked) {
    g_midi_blocked.store(blocked);
}

void midi_set_engine(EngineCore* core) {
    g_midi_engine.store(core);
}

std::int32_t midi_note_on(std::uint32_t note, std::int32_t velocity) {
    const std::int32_t pad = mapped_pad(note);
    const bool blocked = g_midi_blocked.load() != 0;
    if (pad < 0 || blocked)
        return blocked ? MIDI_BLOCKED : MIDI_NOT_MAPPED;
    // The hold is taken before the core is read: a core swapped out after this read is not freed
    // until the push below is done.
    EngineHold hold;
    if (EngineCore* core = g_midi_engine.load()) {
        PushLock lock(core->midi_push_lock);
        ring_push(core->midi_ring, PLAY_PAD, 0.0, pad, velocity_to_gain(velocity), velocity);
    }
    return pad;
}

EngineHold::EngineHold() {
    g_engine_holds.fetch_add(1);
}

EngineHold::~EngineHold() {
    g_engine_holds.fetch_sub(1);
}

bool engine_holds_released() {
    return g_engine_holds.load() == 0;
}

float velocity_to_gain(std::int32_t velocity) {
    const auto v = static_cast<float>(std::clamp(velocity, 1, 127));
    const float decibels = (127.0f - v) * -30.0f / 126.0f;
    return powf(10.0f, decibels / 20.0f);
}

} // namespace engine

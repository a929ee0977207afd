#pragma once
// The messages of the ports: the note-on filter, the callback of every connection and the queue that
// carries its notes to the watcher thread, which tells the UI thread.

#include "audio/shared.h"
#include "midi/events.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <semaphore>
#include <span>

namespace midi {

struct NoteBytes {
    std::uint32_t note = 0;
    std::uint32_t velocity = 0;
};

// real-time: the note-on a message carries: at least three bytes, a status byte 0x90..0x9F (any
// channel), and a velocity other than 0 (a note-on with velocity 0 is a note-off). Data bytes are
// read without their top bit.
std::optional<NoteBytes> note_on_of(std::span<const std::uint8_t> bytes);

// Notes from the callbacks to the watcher thread: bounded, any number of producers, one consumer.
// A callback never waits on it: it takes the few stores of a push under a spin and wakes the
// consumer through a semaphore, so a note costs no lock and no allocation on the driver's thread.
class NoteQueue {
  public:
    static constexpr std::size_t SLOTS = 1024;

    // real-time: false when the queue is full and the note was dropped (its sound is queued
    // already; only the UI's reaction to it is lost).
    bool push(const NoteOn& note);
    // Watcher thread: hands every queued note, oldest first, to `take`; returns how many.
    template <class F> std::size_t drain(F&& take);
    // Watcher thread: waits until a note has been pushed since the last drain, or until the deadline.
    void wait_until(std::chrono::steady_clock::time_point deadline);
    // Notes dropped because the queue was full, since it was made.
    std::uint64_t dropped() const { return m_dropped.load(); }

  private:
    std::array<NoteOn, SLOTS> m_slots{};
    std::atomic<std::uint64_t> m_head{0}; // next slot written
    std::atomic<std::uint64_t> m_tail{0}; // next slot read
    std::atomic_flag m_push_lock;
    std::atomic<bool> m_signalled{false};
    std::atomic<std::uint64_t> m_dropped{0};
    std::counting_semaphore<> m_wake{0};
};

// What every connection's callback reaches.
struct MidiInput {
    // Where a played note stamps last_activity_ms, so that the output stays open. May be null.
    std::shared_ptr<audio::AudioShared> shared;
    NoteQueue notes;
};

// real-time (MIDI: the driver's callback threads, several at once): plays a note-on through
// engine::midi_note_on, stamps the activity when a pad plays, and queues the note for the UI thread,
// also when it maps to no pad or learning blocks it.
void on_midi_message(MidiInput& input, double timestamp, std::span<const std::uint8_t> bytes);

template <class F> std::size_t NoteQueue::drain(F&& take) {
    m_signalled.store(false);
    std::uint64_t tail = m_tail.load();
    const std::uint64_t head = m_head.load();
    std::size_t taken = 0;
    for (; tail != head; ++tail, ++taken) {
        take(m_slots[tail % SLOTS]);
        m_tail.store(tail + 1);
    }
    return taken;
}

} // namespace midi

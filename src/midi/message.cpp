/*
 * Plays incoming note-ons and passes them to the watcher thread. on_midi_message calls the engine
 * before it queues the note, so a full queue loses only the notification. The queue's head and
 * tail count up without wrapping at SLOTS: push alone moves the head, drain alone the tail.
 */
#include "midi/message.h"

#include "engine/engine.h"

namespace midi {

std::optional<NoteBytes> note_on_of(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 3 || (bytes[0] & 0xF0) != 0x90)
        return std::nullopt;
    const std::uint32_t velocity = bytes[2] & 0x7F;
    if (velocity == 0)
        return std::nullopt;
    return NoteBytes{std::uint32_t(bytes[1] & 0x7F), velocity};
}

bool NoteQueue::push(const NoteOn& note) {
    while (m_push_lock.test_and_set(std::memory_order_acquire))
        while (m_push_lock.test(std::memory_order_relaxed)) {
        }
    const std::uint64_t head = m_head.load(std::memory_order_relaxed);
    // Head 1030 with tail 6 leaves 1024 notes unread, which is full.
    const bool full = head - m_tail.load() >= SLOTS;
    if (!full) {
        m_slots[head % SLOTS] = note;
        m_head.store(head + 1);
    }
    m_push_lock.clear(std::memory_order_release);
    if (full) {
        m_dropped.fetch_add(1);
        return false;
    }
    // Only the first push after a drain releases the semaphore; drain clears the flag before it
    // reads the head, so a later push signals again.
    if (!m_signalled.exchange(true))
        m_wake.release();
    return true;
}

void NoteQueue::wait_until(std::chrono::steady_clock::time_point deadline) {
    (void)m_wake.try_acquire_until(deadline);
}

void on_midi_message(MidiInput& input, double, std::span<const std::uint8_t> bytes) {
    const std::optional<NoteBytes> note = note_on_of(bytes);
    if (!note)
        return;
    const std::int32_t pad = engine::midi_note_on(note->note, std::int32_t(note->velocity));
    if (pad >= 0 && input.shared)
        input.shared->last_activity_ms.store(input.shared->now_ms());
    input.notes.push(NoteOn{note->note, note->velocity, pad});
}

} // namespace midi

#pragma once

#include <cstdint>

namespace model {

// The state of the take.
enum class RecordState {
    // No take.
    Idle,
    // The four count-in clicks run; hits just before the first beat gather in the pre-roll.
    CountIn,
    // Hits are appended to the take.
    Recording,
    // A finished take that can be played, saved, dragged out or dropped.
    TakeReady,
};

// One recorded hit.
struct TakeEvent {
    // The pad, 0..8.
    std::uint64_t pad = 0;
    // Seconds from the start of the take (the first beat after the count-in), at least 0.
    double time = 0;
    // 1..127: 100 for keys, the pointer and accessibility presses; the note's velocity for MIDI.
    std::int32_t velocity = 100;
    // The gain the engine played the hit with.
    float gain = 1;

    bool operator==(const TakeEvent&) const = default;
};

} // namespace model

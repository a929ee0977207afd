#pragma once

#include "model/take_event.h"

#include <cstdint>

namespace app {

struct App;

using model::RecordState;
using model::TakeEvent;

inline constexpr std::int32_t COUNT_IN_CLICKS = 4;
// Delay of the first click after a transport start (count-in and metronome).
inline constexpr double TRANSPORT_DELAY_SECONDS = 0.08;
// Beat-counter changes earlier than this after the record press are ignored.
inline constexpr double COUNT_IN_GUARD_SECONDS = 0.03;
inline constexpr std::int32_t BEATS_PER_BAR = 4;
// The quantise grid: sixteenth notes.
inline constexpr std::int32_t STEPS_PER_BAR = 16;
// How far of the way each hit moves toward its grid step.
inline constexpr double QUANTIZE_STRENGTH = 0.4;
// Playback schedules every repetition that starts within this time.
inline constexpr double PLAYBACK_LOOKAHEAD_SECONDS = 1;
inline constexpr double PLAYBACK_START_DELAY_SECONDS = 0.05;
// When a hit lies at or past the loop length, the loop lasts until this long after the last hit.
inline constexpr double LOOP_TAIL_SECONDS = 0.05;

// UI thread. Builds take_events and loop_length from raw_take, raw_length and take_bpm: the length
// is rounded to whole bars (at least one); with quantise on, each hit moves part of the way to its
// sixteenth step and at most one hit per pad and step survives. Marks the take as changed.
void quantize_take(App& app);

} // namespace app

#pragma once

#include "model/audio_settings.h"
#include "model/take_event.h"

#include <cmath>
#include <cstdint>

namespace app {

struct App;

using model::RecordState;
using model::TakeEvent;

// Tempo and volume reach the audio side through these, which loading uses too.
using model::apply_volume;
using model::set_audio_bpm;
using model::stream_sample_rate;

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

// Rounds half away from zero and saturates to the 64-bit range, not-a-number giving 0: how
// seconds and beats become frames and steps.
inline std::int64_t round_to_frames(double value) {
    if (std::isnan(value))
        return 0;
    double rounded = std::round(value);
    if (rounded >= 0x1p63)
        return INT64_MAX;
    if (rounded < -0x1p63)
        return INT64_MIN;
    return std::int64_t(rounded);
}

// UI thread. The record button: starts the count-in (stopping a playing take), cancels it, or stops
// the recording, quantises it and makes it the ready take.
void press_record(App& app);

// UI thread, once per tick while an engine exists, with the engine's beat counter, next click frame
// and rendered frames read once at the start of the tick: counts the count-in, finds the take's
// first frame and starts the recording when it is reached.
void advance_count_in(App& app, std::int64_t beat, std::int64_t next_click_frame,
                      std::int64_t frames_rendered, double now_ms);

// UI thread, after advance_count_in and schedule_take_playback: drains up to MAX_HITS_PER_TICK
// started hits from the engine (the rest wait for the next tick) and sends each to one place: the
// square while a take plays, the take or its pre-roll while recording, else nowhere. Allocates
// nothing itself.
void drain_take_hits(App& app, std::int64_t frames_rendered, double rate, double now_ms);

// UI thread. Starts or stops looping the ready take; stopping lets started sounds ring out.
void toggle_take_playback(App& app);

// UI thread, every tick while playing: schedules each repetition that starts within the next
// second, and ends the playback when the output moved to a new engine.
void schedule_take_playback(App& app);

// UI thread. Puts the ready take aside so that undo can bring it back.
void drop_take(App& app);

// UI thread. Brings back a dropped take when nothing was recorded since.
void undo(App& app);

// UI thread. Builds take_events and loop_length from raw_take, raw_length and take_bpm: the length
// is rounded to whole bars (at least one); with quantise on, each hit moves part of the way to its
// sixteenth step and at most one hit per pad and step survives. Marks the take as changed.
void quantize_take(App& app);

} // namespace app

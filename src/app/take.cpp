#include "app/take.h"

#include "app/app.h"
#include "app/tick.h"
#include "app/user_sounds.h"
#include "audio/control.h"
#include "engine/engine.h"
#include "square/square.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace app {

namespace {

// The current engine of the audio side, or null while no output was ever opened. Every engine call
// below is skipped without one, and its rendered frames then read 0.
engine::EngineCore* current_engine(const model::Model& m) {
    return m.audio_control.shared ? m.audio_control.shared->current_engine.load() : nullptr;
}

// Makes sure the output runs, which may make the first engine.
void wake(const model::Model& m) {
    if (m.audio_control.shared)
        audio::wake_audio(m.audio_control);
}

void set_take_playing(const model::Model& m, bool playing) {
    if (m.audio_control.shared)
        m.audio_control.shared->take_playing.store(playing);
}

std::uint64_t engine_generation(const model::Model& m) {
    return m.audio_control.shared ? m.audio_control.shared->engine_generation.load() : 0;
}

std::int64_t frames_rendered(const model::Model& m) {
    engine::EngineCore* core = current_engine(m);
    return core ? engine::engine_frames_rendered(core) : 0;
}

void stop_transport(const model::Model& m) {
    if (engine::EngineCore* core = current_engine(m))
        engine::engine_stop_transport(core);
}

void start_transport(const model::Model& m, std::int32_t count_in_clicks) {
    wake(m);
    if (engine::EngineCore* core = current_engine(m))
        engine::engine_start_transport(core, TRANSPORT_DELAY_SECONDS, count_in_clicks);
}

// Hits already started ring out.
void stop_playback(model::Model& m) {
    m.playing = false;
    set_take_playing(m, false);
    if (engine::EngineCore* core = current_engine(m))
        engine::engine_clear_schedule(core);
}

std::int64_t truncated_frames(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= 0x1p63)
        return INT64_MAX;
    if (value < -0x1p63)
        return INT64_MIN;
    return std::int64_t(value);
}

} // namespace

void press_record(App& app) {
    model::Model& m = app.model;
    switch (m.record_state) {
    case RecordState::CountIn:
        m.record_state = RecordState::Idle;
        m.count_in_digit = 0;
        stop_transport(m);
        // The metronome keeps clicking.
        if (m.metronome)
            start_transport(m, 0);
        break;
    case RecordState::Recording: {
        m.raw_take = m.take_events;
        m.raw_length =
            double(frames_rendered(m) - m.record_start_frame) / stream_sample_rate(m.audio_control);
        m.take_bpm = m.bpm;
        quantize_take(app);
        m.record_state = m.take_events.empty() ? RecordState::Idle : RecordState::TakeReady;
        // No click sounds while a take is ready; an empty take leaves a running metronome on.
        if (!m.take_events.empty() || !m.metronome)
            stop_transport(m);
        break;
    }
    case RecordState::Idle:
    case RecordState::TakeReady:
        if (m.playing)
            stop_playback(m);
        // The previous drop can no longer be undone.
        m.dropped_take.clear();
        m.record_state = RecordState::CountIn;
        m.count_in_digit = 0;
        m.start_frame_known = false;
        m.last_beat_seen = 0;
        m.pre_roll.clear();
        wake(m);
        m.count_in_earliest_frame =
            frames_rendered(m) +
            truncated_frames(stream_sample_rate(m.audio_control) * COUNT_IN_GUARD_SECONDS);
        start_transport(m, COUNT_IN_CLICKS);
        break;
    }
    m.animating = true;
}

void advance_count_in(App& app, std::int64_t beat, std::int64_t next_click_frame, std::int64_t frames,
                      double now) {
    model::Model& m = app.model;
    const bool counting_in = m.record_state == RecordState::CountIn;
    // A change before the guard may still be the old transport's beat: it is looked at again next tick.
    if (beat != m.last_beat_seen && !(counting_in && frames < m.count_in_earliest_frame)) {
        if (beat > m.last_beat_seen)
            m.last_beat_ms = now;
        m.last_beat_seen = beat;
        if (counting_in) {
            std::int32_t digit = std::int32_t(std::min<std::int64_t>(beat, COUNT_IN_CLICKS));
            if (digit > m.count_in_digit)
                m.count_in_digit_ms = now;
            m.count_in_digit = digit;
            // The next click after the four count-in clicks is the take's first beat.
            if (beat >= COUNT_IN_CLICKS && !m.start_frame_known) {
                m.start_frame_known = true;
                m.record_start_frame = next_click_frame;
            }
        }
    }
    if (counting_in && m.start_frame_known && frames >= m.record_start_frame) {
        m.record_state = RecordState::Recording;
        m.count_in_digit = 0;
        // The previous take is discarded; the hits played just before the first beat open the new one.
        m.take_events = std::move(m.pre_roll);
        m.pre_roll.clear();
        m.recorded_seconds = 0;
        ++m.take_version;
        // With the metronome on the transport goes on clicking as the metronome.
        if (!m.metronome)
            stop_transport(m);
    }
}

void drain_take_hits(App& app, std::int64_t frames, double rate, double now) {
    model::Model& m = app.model;
    engine::EngineCore* core = current_engine(m);
    if (!core)
        return;
    std::array<std::int32_t, MAX_HITS_PER_TICK> pads;
    std::array<std::int64_t, MAX_HITS_PER_TICK> hit_frames;
    std::array<std::int32_t, MAX_HITS_PER_TICK> velocities;
    std::array<float, MAX_HITS_PER_TICK> gains;
    const std::int32_t count =
        engine::engine_drain_hits(core, pads.data(), hit_frames.data(), velocities.data(), gains.data(),
                                  std::int32_t(MAX_HITS_PER_TICK));

    // A hit up to one sixteenth note before the first beat counts as played on it.
    const std::int64_t sixteenth = round_to_frames(60.0 / double(m.bpm) * 0.25 * rate);
    const std::int64_t start = m.record_start_frame;
    const bool capturing = m.record_state == RecordState::Recording ||
                           (m.record_state == RecordState::CountIn && m.start_frame_known);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t pad = pads[std::size_t(i)];
        if (pad < 0 || pad >= std::int32_t(model::PAD_COUNT))
            continue;
        const float gain = gains[std::size_t(i)];
        const std::int32_t velocity = velocities[std::size_t(i)];
        const std::int64_t frame = hit_frames[std::size_t(i)];
        if (m.playing) {
            // The take's own hits reach the square here; live hits already did through the trigger.
            double strength = gain >= 1.0f ? 1.0 : double(velocity) / 127.0;
            m.pad_hit_ms[std::size_t(pad)] = now;
            square::square_on_hit(m.square_state, pad, now, strength);
            m.animating = true;
        } else if (capturing && frame >= start - sixteenth) {
            TakeEvent event{std::uint64_t(pad), std::max(0.0, double(frame - start) / rate), velocity, gain};
            (m.record_state == RecordState::Recording ? m.take_events : m.pre_roll).push_back(event);
        }
    }
    if (m.record_state == RecordState::Recording)
        m.recorded_seconds = truncated_frames(std::floor(double(frames - start) / rate));
}

void toggle_take_playback(App& app) {
    model::Model& m = app.model;
    if (m.playing) {
        stop_playback(m);
        return;
    }
    if (m.record_state != RecordState::TakeReady || m.take_events.empty())
        return;
    wake(m);
    m.playing = true;
    set_take_playing(m, true);
    m.loop_index = 0;
    m.play_generation = engine_generation(m);
    m.playback_start_frame = frames_rendered(m) + truncated_frames(stream_sample_rate(m.audio_control) *
                                                                   PLAYBACK_START_DELAY_SECONDS);
    schedule_take_playback(app);
    m.animating = true;
}

void schedule_take_playback(App& app) {
    model::Model& m = app.model;
    engine::EngineCore* core = current_engine(m);
    if (!m.playing || !core)
        return;
    // A new engine (the output reopened, say after a device change) ends the playback.
    if (engine_generation(m) != m.play_generation) {
        stop_playback(m);
        return;
    }
    const double rate = stream_sample_rate(m.audio_control);
    const double last = m.take_events.empty() ? 0.0 : m.take_events.back().time;
    const double length = last < m.loop_length ? m.loop_length : last + LOOP_TAIL_SECONDS;
    const std::int64_t loop_frames = std::max<std::int64_t>(round_to_frames(length * rate), 1);
    const std::int64_t horizon =
        engine::engine_frames_rendered(core) + truncated_frames(rate * PLAYBACK_LOOKAHEAD_SECONDS);
    while (m.playback_start_frame + m.loop_index * loop_frames < horizon) {
        const std::int64_t repetition = m.playback_start_frame + m.loop_index * loop_frames;
        for (const TakeEvent& event : m.take_events)
            engine::engine_schedule_hit(core, std::uint32_t(event.pad), event.gain, event.velocity,
                                        repetition + round_to_frames(event.time * rate));
        ++m.loop_index;
    }
}

void drop_take(App& app) {
    model::Model& m = app.model;
    if (m.record_state != RecordState::TakeReady)
        return;
    if (m.playing)
        stop_playback(m);
    // An older dropped take is discarded.
    m.dropped_take = std::move(m.take_events);
    m.take_events.clear();
    m.record_state = RecordState::Idle;
    m.dropped_take_undoable = true;
    // The metronome, silent while the take was ready, clicks again.
    if (m.metronome)
        start_transport(m, 0);
}

void undo(App& app) {
    model::Model& m = app.model;
    if (m.dropped_take_undoable && m.record_state == RecordState::Idle && !m.dropped_take.empty()) {
        // Loop length, tempo and version are still the dropped take's: nothing changed them since.
        m.take_events = std::move(m.dropped_take);
        m.dropped_take.clear();
        m.record_state = RecordState::TakeReady;
        m.dropped_take_undoable = false;
        stop_transport(m);
        return;
    }
    // Otherwise the last kit import is undone, when there is one.
    undo_sounds(app);
}

} // namespace app

#pragma once

#include "audio/mixdown.h"
#include "model/take_event.h"

#include <cstdint>
#include <span>
#include <vector>

namespace video {

// One hit replayed into the video's square, on the replay clock.
struct ReplayHit {
    int pad = 0;
    double time_ms = 0;
    double strength = 1;
};

// The seconds of the whole video: two passes of the take and the end card.
double video_total_seconds(double take_length);

// The take twice back to back: every event, then every event again `take_length` later.
std::vector<audio::MixEvent> video_mix_events(std::span<const model::TakeEvent> events, double take_length);

// The last second falls linearly to 1/48 000 of full level: frame e of X is scaled by
// (X − e) / 48 000 from X − 48 000 on (from the start when the sound is shorter).
void fade_out(std::vector<float>& left, std::vector<float>& right);

// One sample as 16 bits: clamp(x, −1, 1) × 32767 in 32-bit floats, rounded half away from zero;
// NaN gives 0.
std::int16_t to_pcm16(float x);

// The two channels as the writer takes them: 16-bit samples interleaved L0, R0, L1, R1, …; the
// float channels are freed, so that the sound is held once, at half the size, while the encoders
// run.
std::vector<std::int16_t> interleave_pcm16(std::vector<float> left, std::vector<float> right);

// One replay hit per mix event, stably sorted by time: the clock starts at REPLAY_TIME_BASE_MS, and
// hits played at full gain count as full strength, the others by their velocity.
std::vector<ReplayHit> replay_hits(std::span<const audio::MixEvent> events);

// ceil(seconds × 30) with saturation; NaN and negative give 0.
std::int64_t video_frame_count(double total_seconds);

// ceil(seconds × 48 000) as the mixdown makes it.
std::uint64_t video_audio_frames(double total_seconds);

} // namespace video

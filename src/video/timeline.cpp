/*
 * Computes an export's timing and prepares its sound, without shared state. The take's length
 * fixes the total, from which the frame counts follow; the doubled mix events also become the hits
 * replayed in the picture, so sound and picture share one set of times.
 */
#include "video/timeline.h"
#include "video/job.h"

#include <algorithm>
#include <cmath>

namespace video {

double video_take_length(const std::vector<model::TakeEvent>& events, double loop_length) {
    // The playback loop's rule: a hit at or past the loop's end stretches it to just after the hit.
    constexpr double LOOP_TAIL_SECONDS = 0.05;
    // Looks at the last event alone, so events must be sorted by time. With a 4 s loop, a last hit
    // at 4.0 gives 4.05.
    if (events.empty() || events.back().time < loop_length)
        return loop_length;
    return events.back().time + LOOP_TAIL_SECONDS;
}

std::uint32_t video_worker_count(std::uint32_t n) {
    if (n == 0)
        return 2;
    if (n <= 3)
        return 1;
    // Leaves two processors free: 4 give 2 workers and 10 give 8, which is already the maximum.
    if (n <= 10)
        return n - 2;
    return MAX_FRAME_WORKERS;
}

double video_total_seconds(double take_length) {
    return 2 * take_length + END_CARD_SECONDS;
}

std::vector<audio::MixEvent> video_mix_events(std::span<const model::TakeEvent> events, double take_length) {
    std::vector<audio::MixEvent> mix;
    mix.reserve(events.size() * 2);
    for (int pass = 0; pass < 2; ++pass)
        for (const model::TakeEvent& e : events)
            mix.push_back({e.time + pass * take_length, std::uint32_t(e.pad), e.velocity, e.gain});
    return mix;
}

void fade_out(std::vector<float>& left, std::vector<float>& right) {
    const std::size_t x = std::min(left.size(), right.size());
    // A sound shorter than the fade starts below full level: 24,000 frames begin at gain 0.5.
    const std::size_t from = x > VIDEO_FADE_FRAMES ? x - VIDEO_FADE_FRAMES : 0;
    for (std::size_t e = from; e < x; ++e) {
        const float gain = float(x - e) / float(VIDEO_FADE_FRAMES);
        left[e] *= gain;
        right[e] *= gain;
    }
}

std::int16_t to_pcm16(float x) {
    // std::clamp lets NaN through, and converting it to an integer is undefined.
    if (std::isnan(x))
        return 0;
    const float scaled = std::clamp(x, -1.0f, 1.0f) * 32767.0f;
    return std::int16_t(std::clamp(std::round(scaled), -32768.0f, 32767.0f));
}

std::vector<std::int16_t> interleave_pcm16(std::vector<float> left, std::vector<float> right) {
    // If the lengths differ, the longer channel's tail is dropped.
    const std::size_t x = std::min(left.size(), right.size());
    std::vector<std::int16_t> out(2 * x);
    for (std::size_t e = 0; e < x; ++e) {
        out[2 * e] = to_pcm16(left[e]);
        out[2 * e + 1] = to_pcm16(right[e]);
    }
    return out;
}

std::vector<ReplayHit> replay_hits(std::span<const audio::MixEvent> events) {
    std::vector<ReplayHit> hits;
    hits.reserve(events.size());
    for (const audio::MixEvent& e : events)
        hits.push_back({int(e.pad), e.time * 1000 + REPLAY_TIME_BASE_MS,
                        e.gain >= 1.0f ? 1.0 : double(e.velocity) / 127.0});
    // Stable, so hits at the same moment keep their event order.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const ReplayHit& a, const ReplayHit& b) { return a.time_ms < b.time_ms; });
    return hits;
}

std::int64_t video_frame_count(double total_seconds) {
    // A part frame counts as a whole one: 10.01 s is 300.3 frames and gives 301.
    const double frames = std::ceil(total_seconds * VIDEO_FPS);
    if (std::isnan(frames) || frames <= 0)
        return 0;
    // Checked before the cast, which is undefined out of range. The limit is 2^63 because a double
    // cannot hold INT64_MAX exactly.
    if (frames >= 0x1p63)
        return INT64_MAX;
    return std::int64_t(frames);
}

std::uint64_t video_audio_frames(double total_seconds) {
    const double frames = std::ceil(total_seconds * VIDEO_AUDIO_RATE);
    if (std::isnan(frames) || frames <= 0)
        return 0;
    if (frames >= 0x1p64)
        return UINT64_MAX;
    return std::uint64_t(frames);
}

} // namespace video

/*
 * Pins down the arithmetic between a recorded take and the video's timing and sound. The take's
 * length gives the total length, and that gives the counts of video and audio frames. Its events
 * are laid out for two passes and then sorted into hits for the picture, while the mixed sound is
 * faded out and interleaved as 16-bit samples. Edge values such as NaN, overflow and equal times
 * are checked beside the ordinary ones.
 */
#include "video/job.h"
#include "video/timeline.h"

#include <gtest/gtest.h>

#include <cmath>

namespace video {
namespace {

TEST(VideoTimeline, OneBarTakeMakesTheFullLength) {
    // One 2-second bar: two passes and the end card, 5.8 s.
    const double total = video_total_seconds(2.0);
    EXPECT_DOUBLE_EQ(total, 5.8);
    // At 30 frames and 48,000 audio frames a second: 5.8 × 30 = 174 and 5.8 × 48,000 = 278,400.
    EXPECT_EQ(video_frame_count(total), 174);
    EXPECT_EQ(video_audio_frames(total), 278400u);
}

TEST(VideoTimeline, FrameCountSaturates) {
    EXPECT_EQ(video_frame_count(std::nan("")), 0);
    EXPECT_EQ(video_frame_count(-1), 0);
    // Converting a double beyond the range of int64 is undefined in C++, so the count has to be
    // capped before the cast.
    EXPECT_EQ(video_frame_count(1e300), INT64_MAX);
}

TEST(VideoTimeline, LengthFollowsThePlaybackLoop) {
    const std::vector<model::TakeEvent> inside = {{0, 0.0, 100, 1}, {1, 1.9, 100, 1}};
    const std::vector<model::TakeEvent> late = {{0, 0.0, 100, 1}, {1, 2.0, 100, 1}};
    EXPECT_DOUBLE_EQ(video_take_length(inside, 2.0), 2.0);
    // A hit at 2.0 lies on the very end of the bar, so the length grows to 0.05 s past it.
    EXPECT_DOUBLE_EQ(video_take_length(late, 2.0), 2.05);
}

TEST(VideoTimeline, WorkerCountFollowsTheProcessors) {
    // The count is n - 2 held between 1 and 8: 3 gives 1, 10 gives 8. Zero, which the standard
    // library reports when the number is unknown, gives 2.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0, 2},  {1, 1},  {3, 1},  {4, 2},
                                                             {10, 8}, {11, 8}, {16, 8}, {64, 8}};
    for (auto [n, w] : cases)
        EXPECT_EQ(video_worker_count(n), w) << n << " processors";
}

TEST(VideoTimeline, TakePlaysTwiceAndReplaysByGain) {
    const std::vector<model::TakeEvent> take = {{7, 0.5, 100, 1.0f}, {3, 0.25, 64, 0.5f}};
    const std::vector<audio::MixEvent> mix = video_mix_events(take, 2.0);
    ASSERT_EQ(mix.size(), 4u);
    // The mix keeps the take's order within each pass and adds the length to the second: 0.5 + 2.0
    // = 2.5, then 0.25 + 2.0 = 2.25. Sorting is left to replay_hits().
    EXPECT_DOUBLE_EQ(mix[2].time, 2.5);
    EXPECT_EQ(mix[3].pad, 3u);
    EXPECT_DOUBLE_EQ(mix[3].time, 2.25);

    const std::vector<ReplayHit> hits = replay_hits(mix);
    ASSERT_EQ(hits.size(), 4u);
    // Sorted by time; a full-gain hit at strength 1, a MIDI hit below full gain by its velocity.
    EXPECT_EQ(hits[0].pad, 3);
    EXPECT_DOUBLE_EQ(hits[0].time_ms, 100250);
    EXPECT_DOUBLE_EQ(hits[0].strength, 64.0 / 127.0);
    EXPECT_EQ(hits[1].pad, 7);
    EXPECT_DOUBLE_EQ(hits[1].strength, 1.0);
    EXPECT_DOUBLE_EQ(hits[3].time_ms, 102500);
}

TEST(VideoTimeline, EqualTimesKeepTheirOrder) {
    const std::vector<model::TakeEvent> take = {{5, 1.0, 100, 1}, {2, 1.0, 100, 1}, {8, 0.5, 100, 1}};
    const std::vector<ReplayHit> hits = replay_hits(video_mix_events(take, 2.0));
    // The sort must be stable: pads 5 and 2 both play at 1.0 and stay in take order, not pad
    // order.
    EXPECT_EQ(hits[0].pad, 8);
    EXPECT_EQ(hits[1].pad, 5);
    EXPECT_EQ(hits[2].pad, 2);
}

TEST(VideoTimeline, LastSecondFadesOut) {
    const std::size_t x = 100000;
    std::vector<float> left(x, 1.0f), right(x, -1.0f);
    // The level of frame i is (x - i) / 48000, at most 1, so the last frame is very quiet but not
    // zero.
    fade_out(left, right);
    EXPECT_EQ(left[x - 48000 - 1], 1.0f);
    EXPECT_EQ(left[x - 48000], 1.0f); // the frame 48 000 before the end keeps full level
    EXPECT_FLOAT_EQ(left[x - 1], 1.0f / 48000);
    EXPECT_FLOAT_EQ(right[x - 1], -1.0f / 48000);
    EXPECT_FLOAT_EQ(left[x - 24000], 0.5f);
}

TEST(VideoTimeline, ShortSoundStartsBelowFullLevel) {
    std::vector<float> left(1000, 1.0f), right(1000, 1.0f);
    fade_out(left, right);
    EXPECT_FLOAT_EQ(left[0], 1000.0f / 48000);
}

TEST(VideoTimeline, InterleavesAsSixteenBits) {
    std::vector<float> left = {0.5f, 1.5f, 0}, right = {-0.5f, -1.5f, 0.25f};
    EXPECT_EQ(interleave_pcm16(std::move(left), std::move(right)),
              (std::vector<std::int16_t>{16384, -16384, 32767, -32767, 0, 8192}));
    EXPECT_TRUE(interleave_pcm16({}, {}).empty());
}

TEST(VideoTimeline, SixteenBitRounding) {
    // Values are clamped to ±1, scaled by 32767 and rounded away from zero at halves: 0.5 gives
    // 16383.5, then 16384. The lowest result is -32767, and NaN becomes silence.
    const std::pair<float, int> cases[] = {{0.5f, 16384}, {1.5f, 32767},   {-1.5f, -32767},   {-1.0f, -32767},
                                           {0.0f, 0},     {-0.5f, -16384}, {std::nanf(""), 0}};
    for (auto [x, expected] : cases)
        EXPECT_EQ(to_pcm16(x), expected) << x;
}

} // namespace
} // namespace video

/*
 * Runs the MP4 writer on the test's own thread, with a sink that records calls instead of
 * encoding. A test makes a job, queues its frames, usually drops the sender to mark the end, and
 * then calls write_mp4(). The writer puts frames in order, sends sound ahead of the picture and
 * updates the progress; the recording shows what reached the sink and when. The job must be made
 * first, because that is what creates the sender the frames go through.
 */
#include "video/nv12.h"
#include "video/writer.h"

#include <gtest/gtest.h>

#include <cmath>

#include <vector>

namespace video {
namespace {

// Both numbers count audio frames, a left and right sample together, not single samples.
struct AudioWrite {
    std::uint64_t first_frame = 0;
    std::uint64_t frames = 0;
};

// Records what the writer hands over, and the progress as it stood at each video frame.
struct Recording {
    std::vector<AudioWrite> audio;
    std::vector<std::int16_t> samples;
    std::vector<std::uint64_t> video;
    std::vector<std::uint8_t> first_bytes;
    std::vector<std::uint32_t> progress_seen;
    bool finished = false;
    bool finish_result = true;
    // The same counter as in the job, set by Fixture::job(). The sink reads it on each video
    // frame, so it must not be null by then.
    VideoProgress progress;
};

// The writer owns the sink and may destroy it before the test looks at the results, so everything
// is stored in a Recording outside it, which has to outlive the sink.
class RecordingSink final : public Mp4Sink {
  public:
    explicit RecordingSink(Recording& r) : m_r(r) {}
    bool write_audio(std::span<const std::int16_t> interleaved, std::uint64_t first_frame) override {
        m_r.audio.push_back({first_frame, interleaved.size() / 2});
        m_r.samples.insert(m_r.samples.end(), interleaved.begin(), interleaved.end());
        return true;
    }
    bool write_video(std::span<const std::uint8_t> nv12, std::uint64_t index) override {
        m_r.video.push_back(index);
        // The first byte carries the index put there by frame(), which shows that the bytes
        // travelled with their number.
        m_r.first_bytes.push_back(nv12[0]);
        m_r.progress_seen.push_back(m_r.progress->load());
        return true;
    }
    bool finish() override {
        m_r.finished = true;
        return m_r.finish_result;
    }

  private:
    Recording& m_r;
};

// Ignores the path, so no file is created.
SinkOpener recording_opener(Recording& r) {
    return [&r](const std::filesystem::path&) -> std::expected<std::unique_ptr<Mp4Sink>, std::string> {
        return std::make_unique<RecordingSink>(r);
    };
}

// Sixteen bytes are far less than a picture, but enough here because the sink reads only the
// first. The index is cut to 8 bits, so it stays unique up to 255.
Nv12Frame frame(std::uint64_t index) {
    FrameBytes bytes(16, std::uint8_t(index));
    return {index, std::move(bytes)};
}

struct Fixture {
    Recording recording;
    std::vector<std::int16_t> audio;
    std::shared_ptr<BufferPool> pool = std::make_shared<BufferPool>(8);
    Sender<Nv12Frame> sender;

    EncoderJob job(std::uint64_t audio_frames, std::uint64_t video_frames) {
        // A capacity of 0 sets no bound. The tests queue up to 174 frames before the writer starts
        // receiving on the same thread; with a bounded channel those sends would wait for ever.
        auto [tx, rx] = make_channel<Nv12Frame>(0);
        sender = std::move(tx);
        audio.assign(audio_frames * 2, 8192);
        // One counter is shared by the job and the recording, so the sink can see the progress as
        // the writer publishes it.
        recording.progress = std::make_shared<std::atomic<std::uint32_t>>(0);
        return EncoderJob{"unused.mp4", std::move(rx),     pool, audio, audio_frames,
                          video_frames, recording.progress};
    }
};

TEST(VideoWriter, WritesFramesInOrderWhateverOrderTheyArrive) {
    Fixture f;
    EncoderJob job = f.job(48000 * 2, 3);
    // Frame 2 arrives first and has to be held until 0 and 1 have been written.
    for (std::uint64_t index : {2, 0, 1})
        ASSERT_TRUE(f.sender.send(frame(index)));
    f.sender.reset();
    EXPECT_TRUE(write_mp4(std::move(job), recording_opener(f.recording)));
    EXPECT_EQ(f.recording.video, (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_EQ(f.recording.first_bytes, (std::vector<std::uint8_t>{0, 1, 2}));
    EXPECT_TRUE(f.recording.finished);
}

TEST(VideoWriter, AudioRunsOneSecondAheadAndProgressCountsFrames) {
    // The one-bar take at 120 BPM: 174 frames and 278 400 audio frames.
    Fixture f;
    EncoderJob job = f.job(278400, 174);
    for (std::uint64_t index = 0; index < 174; ++index)
        ASSERT_TRUE(f.sender.send(frame(index)));
    f.sender.reset();
    ASSERT_TRUE(write_mp4(std::move(job), recording_opener(f.recording)));

    const std::vector<AudioWrite>& audio = f.recording.audio;
    ASSERT_GE(audio.size(), 3u);
    EXPECT_EQ(audio[0].first_frame, 0u);
    EXPECT_EQ(audio[0].frames, 48000u);
    EXPECT_EQ(audio[1].first_frame, 48000u);
    // One video frame's worth of sound, 48,000 / 30 = 1600, keeps the lead at one second.
    EXPECT_EQ(audio[1].frames, 1600u);
    std::uint64_t next = 0;
    for (std::size_t i = 0; i < audio.size(); ++i) {
        EXPECT_EQ(audio[i].first_frame, next) << "write " << i;
        // The first write carries the whole lead and the last whatever remains, so only those
        // between have to match one video frame, give or take one.
        if (i > 0 && i + 1 < audio.size()) {
            EXPECT_GE(audio[i].frames, 1599u) << "write " << i;
            EXPECT_LE(audio[i].frames, 1601u) << "write " << i;
        }
        next += audio[i].frames;
    }
    EXPECT_EQ(next, 278400u) << "the rest of the sound goes out at the end";
    EXPECT_EQ(f.recording.samples.size(), 278400u * 2);

    // What the sink saw while writing frame k is the progress after frame k − 1.
    ASSERT_EQ(f.recording.progress_seen.size(), 174u);
    EXPECT_EQ(f.recording.progress_seen[0], 0u);
    // 1 × 1000 / 174 = 5.7, cut to 5.
    EXPECT_EQ(f.recording.progress_seen[1], 5u);
    EXPECT_EQ(f.recording.progress->load(), 1000u);
}

TEST(VideoWriter, AudioChunkRule) {
    // Before video frame k the sound written should reach 48,000 + 1600 × k, or the end of the
    // sound if that is sooner: for frame 30, 48,000 + 48,000 = 96,000.
    EXPECT_EQ(audio_frames_before(0, 1000000), 48000u);
    EXPECT_EQ(audio_frames_before(1, 1000000), 49600u);
    EXPECT_EQ(audio_frames_before(30, 1000000), 96000u);
    EXPECT_EQ(audio_frames_before(0, 1000), 1000u) << "never past the sound";
    // Without saturation the multiplication would wrap round and could ask for less sound than was
    // already written.
    EXPECT_EQ(audio_frames_before(UINT64_MAX, UINT64_MAX), UINT64_MAX) << "saturates";
}

TEST(VideoWriter, ProgressInPerMille) {
    EXPECT_EQ(progress_per_mille(1, 174), 5u);
    // 994.25 is cut down, so 1000 appears only once the last frame is done.
    EXPECT_EQ(progress_per_mille(173, 174), 994u);
    EXPECT_EQ(progress_per_mille(174, 174), 1000u);
}

TEST(VideoWriter, SetUpFailureClosesBothChannels) {
    Fixture f;
    EncoderJob job = f.job(48000, 10);
    // Fails before there is a sink. The test still holds the sender and the pool, as a frame
    // worker would.
    const SinkOpener failing =
        [](const std::filesystem::path&) -> std::expected<std::unique_ptr<Mp4Sink>, std::string> {
        return std::unexpected("no encoder");
    };
    EXPECT_FALSE(write_mp4(std::move(job), failing));
    // A worker's next send fails and its next buffer never comes: both make it end.
    EXPECT_FALSE(f.sender.send(frame(0)));
    EXPECT_FALSE(f.pool->take());
}

TEST(VideoWriter, FramesEndingEarlyFail) {
    Fixture f;
    EncoderJob job = f.job(48000, 3);
    ASSERT_TRUE(f.sender.send(frame(0)));
    // Frame 1 never comes, so frame 2 is held back and not written. When the channel ends with one
    // frame of three done, the writer fails without finishing the file.
    ASSERT_TRUE(f.sender.send(frame(2)));
    f.sender.reset();
    EXPECT_FALSE(write_mp4(std::move(job), recording_opener(f.recording)));
    EXPECT_EQ(f.recording.video, (std::vector<std::uint64_t>{0}));
    EXPECT_FALSE(f.recording.finished);
}

TEST(VideoWriter, FailedFinishFails) {
    Fixture f;
    f.recording.finish_result = false;
    EncoderJob job = f.job(48000, 1);
    // The sender stays open here: the writer stops after the one frame the job announces and does
    // not wait for the channel to end.
    ASSERT_TRUE(f.sender.send(frame(0)));
    EXPECT_FALSE(write_mp4(std::move(job), recording_opener(f.recording)));
    EXPECT_TRUE(f.recording.finished);
}

TEST(VideoWriter, NoFramesEndsAtOnce) {
    Fixture f;
    // With no frame to pace it, all the sound goes out in one write of 100 frames, and the writer
    // returns although the sender is still open.
    EncoderJob job = f.job(100, 0);
    EXPECT_TRUE(write_mp4(std::move(job), recording_opener(f.recording)));
    ASSERT_EQ(f.recording.audio.size(), 1u);
    EXPECT_EQ(f.recording.audio[0].frames, 100u);
}

} // namespace
} // namespace video

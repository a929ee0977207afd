#pragma once

#include "video/buffers.h"
#include "video/channel.h"
#include "video/job.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace video {

// One converted frame on its way to the writer.
struct Nv12Frame {
    std::uint64_t index = 0;
    FrameBytes bytes;
};

// Where the writer puts the two streams: the MP4 file through FFmpeg, or a test's recorder. Audio
// comes as interleaved 16-bit stereo at 48 000 Hz, time in audio frames; video as NV12 frames at
// 30 per second, time in frames. Both arrive strictly in order.
class Mp4Sink {
  public:
    virtual ~Mp4Sink() = default;
    virtual bool write_audio(std::span<const std::int16_t> interleaved, std::uint64_t first_frame) = 0;
    virtual bool write_video(std::span<const std::uint8_t> nv12, std::uint64_t index) = 0;
    // Flushes both encoders (they hold frames back) and writes the file's index; true when the
    // file is complete and closed.
    virtual bool finish() = 0;
};

// Opens the sink for a path, replacing a file there; the error text when it cannot be set up.
using SinkOpener =
    std::function<std::expected<std::unique_ptr<Mp4Sink>, std::string>(const std::filesystem::path&)>;

// The MP4 file: H.264 High through libx264 (10 Mbit/s average, BT.709, limited range, NV12 in) and
// AAC (48 kHz stereo, 192 kbit/s) through FFmpeg's own encoder, in the mp4 muxer.
std::expected<std::unique_ptr<Mp4Sink>, std::string> open_mp4_file(const std::filesystem::path& path);

// x264's settings beyond the format: its "veryfast" preset and at most eight threads. At
// 1080 × 1920 the encoder's own memory grows with its threads and look-ahead (near 1 GB with one
// thread per core and the default preset on 16 cores); these keep it near a third of that, and
// the encoder still outruns the real-time pace many times over.
inline constexpr const char* X264_PRESET = "veryfast";
std::uint32_t x264_threads();

// What the writer thread is given.
struct EncoderJob {
    std::filesystem::path path;
    Receiver<Nv12Frame> frames;
    std::shared_ptr<BufferPool> buffers;
    std::span<const std::int16_t> audio; // interleaved 16-bit stereo at 48 000 Hz, `audio_frames` frames
    std::uint64_t audio_frames = 0;
    std::uint64_t video_frames = 0;
    VideoProgress progress;
};

// The writer thread. Opens the sink, then writes frames 0 .. N − 1 strictly in order (early ones
// wait in a map), each after the audio up to one second past it, raising the progress after every
// frame; then the rest of the audio and the sink's finish. False at the first failure, also when
// the frame channel closes early. The job's frame receiver and the buffer pool are closed when it
// returns, so that no worker waits for it any more.
bool write_mp4(EncoderJob job, const SinkOpener& open = open_mp4_file);

// The audio frames written before video frame `next`: (next / 30 + 1) × 48 000 in 64-bit floats,
// saturated, and never past `total`.
std::uint64_t audio_frames_before(std::uint64_t next, std::uint64_t total);

// Per mille after `written` of `total` frames: (written × 1000) / total in integers.
std::uint32_t progress_per_mille(std::uint64_t written, std::uint64_t total);

} // namespace video

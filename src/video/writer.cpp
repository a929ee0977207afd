/*
 * Writes the frames that the workers deliver in any order, together with the audio, into one MP4
 * sink. For each video frame, write_mp4 raises the audio to a limit and then hands over the
 * picture, so neither stream runs far ahead of the other. Those limits are running totals,
 * measured against the count of audio already written. A failing step returns false at once, and a
 * guard object releases the workers on that path as on the normal one.
 */
#include "video/writer.h"

#include "crash/log.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <system_error>
#include <vector>

namespace video {
namespace {

// The writer's own state once the sink is open.
struct Writing {
    Mp4Sink& sink;
    std::span<const std::int16_t> audio;
    std::uint64_t audio_written = 0;
};

bool write_audio_up_to(Writing& w, std::uint64_t up_to) {
    if (w.audio_written >= up_to)
        return true;
    // Two samples make one stereo frame, so going from 48000 to 72000 takes samples 96000 up to
    // 144000. up_to must not pass the audio's length, or subspan would leave the span; both
    // callers cap it.
    const std::size_t from = std::size_t(w.audio_written) * 2;
    const std::size_t to = std::size_t(up_to) * 2;
    if (!w.sink.write_audio(w.audio.subspan(from, to - from), w.audio_written))
        return false;
    w.audio_written = up_to;
    return true;
}

// Closes the writer's ends on every way out: the workers see the frame channel without a receiver
// and the pool closed, and end at their next step.
struct CloseOnExit {
    EncoderJob& job;
    ~CloseOnExit() {
        job.frames.close();
        job.frames.reset();
        if (job.buffers)
            job.buffers->close();
    }
};

} // namespace

std::uint64_t audio_frames_before(std::uint64_t next, std::uint64_t total) {
    // Frame 0 gives 48000, frame 15 gives 72000.
    const double a = (double(next) / VIDEO_FPS + 1) * VIDEO_AUDIO_RATE;
    std::uint64_t frames = 0;
    // Converting a double of 2^64 or more to a 64-bit integer is undefined, hence the check first.
    if (a >= 0x1p64)
        frames = UINT64_MAX;
    else if (a > 0)
        frames = std::uint64_t(a);
    return std::min(frames, total);
}

std::uint32_t progress_per_mille(std::uint64_t written, std::uint64_t total) {
    if (total == 0)
        return 1000;
    return std::uint32_t(std::min<std::uint64_t>(written * 1000 / total, 1000));
}

bool write_mp4(EncoderJob job, const SinkOpener& open) {
    // Set up before anything can fail, so a sink that does not open releases the workers too.
    CloseOnExit close_on_exit{job};
    std::error_code ignored;
    std::filesystem::remove(job.path, ignored);
    auto sink = open(job.path);
    if (!sink) {
        crash::log("[video] " + job.path.string() + ": " + sink.error());
        return false;
    }
    Writing w{**sink, job.audio.first(std::min<std::size_t>(job.audio.size(), job.audio_frames * 2)), 0};
    const std::uint64_t audio_total = w.audio.size() / 2;

    std::map<std::uint64_t, FrameBytes> early;
    for (std::uint64_t next = 0; next < job.video_frames; ++next) {
        FrameBytes bytes;
        if (auto found = early.find(next); found != early.end()) {
            bytes = std::move(found->second);
            early.erase(found);
        } else {
            for (;;) {
                std::optional<Nv12Frame> frame = job.frames.receive();
                if (!frame)
                    return false; // every worker ended before the last frame
                if (frame->index == next) {
                    bytes = std::move(frame->bytes);
                    break;
                }
                // Waiting for 2 and receiving 4, 3, 2 parks 4 and 3; the next two rounds then take
                // them from the map without touching the channel.
                early.emplace(frame->index, std::move(frame->bytes));
            }
        }
        if (!write_audio_up_to(w, audio_frames_before(next, audio_total)))
            return false;
        if (!w.sink.write_video(bytes, next))
            return false;
        if (job.buffers)
            job.buffers->give_back(std::move(bytes));
        if (job.progress)
            job.progress->store(progress_per_mille(next + 1, job.video_frames), std::memory_order_relaxed);
    }
    if (!write_audio_up_to(w, audio_total))
        return false;
    return w.sink.finish();
}

} // namespace video

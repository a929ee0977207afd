#include "crash/log.h"
#include "square/square.h"
#include "video/frames.h"
#include "video/job.h"
#include "video/scope.h"
#include "video/timeline.h"
#include "video/worker.h"
#include "video/writer.h"

#include <chrono>
#include <fmt/format.h>
#include <thread>

namespace video {
namespace {

// NV12 buffers in circulation beyond one per worker: converted frames waiting for the writer, in
// the frame channel or its map. The encoder sets the pace, so more would only hold memory.
constexpr std::size_t SPARE_BUFFERS = 4;

} // namespace

std::optional<std::filesystem::path> export_video(VideoJob job, text::FontContext& fonts,
                                                  TakeFolderMaker make_take_folder, ExportHooks hooks) {
    const double take_length = job.length;
    const double total = video_total_seconds(take_length);
    const std::vector<audio::MixEvent> mix = video_mix_events(job.events, take_length);

    audio::Mixdown sound = audio::mixdown_take(mix, total, job.sounds, job.volume, VIDEO_AUDIO_RATE);
    // The pads' sounds are not needed past the mixdown.
    job.sounds = {};
    fade_out(sound.left, sound.right);
    const std::uint64_t audio_frames = std::min(sound.left.size(), sound.right.size());
    const std::vector<std::int16_t> audio = interleave_pcm16(std::move(sound.left), std::move(sound.right));

    const std::optional<std::filesystem::path> folder = make_take_folder();
    if (!folder)
        return std::nullopt;
    const std::filesystem::path path = *folder / VIDEO_FILE_NAME;

    auto shared = std::make_shared<WorkerShared>();
    shared->lut = make_video_lut();
    shared->before_render = std::move(hooks.frame_rendering);
    const std::optional<StraightImage> icon_pixels = decode_end_card_icon();

    square::SquareState square = square::new_square_state(REPLAY_TIME_BASE_MS, square::clock_seed());
    square::set_square_theme(square, square::SquareTheme(job.theme % square::THEME_COUNT));
    for (std::size_t p = 0; p < square::PAD_COUNT; ++p)
        square.pad_cells[p] = int(job.slot_of[p] % 9);
    VideoFrames builder{job,
                        fonts,
                        replay_hits(mix),
                        take_length,
                        std::move(square),
                        icon_pixels ? end_card_image(*icon_pixels) : nullptr};

    const std::int64_t frame_count = video_frame_count(total);
    const std::uint32_t workers = video_worker_count(std::thread::hardware_concurrency());
    const auto started = std::chrono::steady_clock::now();

    bool written = false;
    {
        // First, so that it is destroyed last: should building a frame throw, the channels close
        // before the scope waits for the threads, and the threads see them closed and end.
        ThreadScope scope;
        auto [job_sender, job_receiver] = make_channel<VideoFrameJob>(2 * workers);
        auto [frame_sender, frame_receiver] = make_channel<Nv12Frame>(2 * workers);
        shared->jobs = std::move(job_receiver);
        shared->buffers = std::make_shared<BufferPool>(workers + SPARE_BUFFERS);
        EncoderJob encoder{path,         std::move(frame_receiver),  shared->buffers, audio,
                           audio_frames, std::uint64_t(frame_count), job.progress};

        for (std::uint32_t w = 0; w < workers; ++w)
            scope.spawn("video-frames", [shared, frames = frame_sender]() mutable {
                try {
                    video_frame_worker(shared, frames);
                } catch (...) {
                    // Its frame will never come: stop the export rather than leave the writer
                    // waiting for it.
                    shared->jobs.close();
                    shared->buffers->close();
                    frames.close();
                    throw;
                }
            });
        frame_sender.reset();
        scope.spawn("video-writer", [&written, encoder = std::move(encoder)]() mutable {
            written = write_mp4(std::move(encoder));
        });
        // The workers hold the only job receiver now: once they all end, every send fails.
        shared.reset();

        for (std::int64_t k = 0; k < frame_count; ++k) {
            draw::DisplayList list = builder.build(k);
            if (hooks.frame_built)
                hooks.frame_built(std::uint64_t(k));
            if (!job_sender.send(VideoFrameJob{std::uint64_t(k), std::move(list)}))
                break;
        }
        job_sender.reset();
        scope.wait();
    }

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    crash::log(fmt::format("[video] {} frames in {:.1f} s on {} cores{}", frame_count, seconds, workers,
                           written ? "" : ": failed"));
    if (!written)
        return std::nullopt;
    return path;
}

} // namespace video

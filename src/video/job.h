#pragma once

#include "audio/sound.h"
#include "model/take_event.h"
#include "square/cells.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace text {
class FontContext;
}

namespace video {

inline constexpr std::uint32_t VIDEO_FPS = 30;
inline constexpr std::uint32_t VIDEO_AUDIO_RATE = 48000;
inline constexpr double END_CARD_SECONDS = 1.8;
// The last second of the sound fades out.
inline constexpr std::uint64_t VIDEO_FADE_FRAMES = 48000;
// The video's square runs on a clock that starts here, so that its state begins well past zero.
inline constexpr double REPLAY_TIME_BASE_MS = 100000;
// The picture is the window's tall layout at this size.
inline constexpr double VIDEO_SCALE = 2.6;
inline constexpr std::uint32_t MAX_FRAME_WORKERS = 8;
inline constexpr const char* VIDEO_FILE_NAME = "Quillon take.mp4";

// The running export's progress in per mille (0..1000), shared by the Model and the export; read
// only for display, so plain relaxed loads and stores do.
using VideoProgress = std::shared_ptr<std::atomic<std::uint32_t>>;

// Everything an export needs, copied on the UI thread; the export reads nothing else of the live
// program.
struct VideoJob {
    std::vector<model::TakeEvent> events;
    audio::PadSounds sounds;
    std::array<std::string, square::PAD_COUNT> pad_names;
    double length = 0; // seconds, one pass of the take
    std::uint8_t theme = 0;
    std::array<std::uint64_t, square::PAD_COUNT> slot_of{}; // pad → grid cell
    std::array<char32_t, square::PAD_COUNT> keys{};         // grid cell → key
    float volume = 1;
    VideoProgress progress;
    std::uint64_t take_version = 0;
};

// What an export hands back to the UI thread.
struct ExportResult {
    std::optional<std::filesystem::path> path; // none when the export failed
    std::uint64_t take_version = 0;
};

// Where an export puts its file: a function that makes a fresh take folder, or an error.
using TakeFolderMaker = std::move_only_function<std::optional<std::filesystem::path>()>;

// Calls into one export at its frames, each with the frame's index, for tests that count or fail
// them; empty ones are skipped.
struct ExportHooks {
    std::function<void(std::uint64_t)> frame_built;     // the "video" thread, after each description
    std::function<void(std::uint64_t)> frame_rendering; // a frame worker, before it rasterises one
};

// The "video" thread. Mixes the sound, replays the take into a square of its own, describes every
// frame and drives the frame workers and the writer until the file is finished. Logs one line
// with the frame count, the seconds it took and the workers. None when the take folder could not
// be made, the writer failed (the partial file stays) or a frame worker ended by an exception.
// Stops describing frames soon after the writer fails. An exception while describing a frame
// passes on once every thread of the export has ended.
std::optional<std::filesystem::path> export_video(VideoJob job, text::FontContext& fonts,
                                                  TakeFolderMaker make_take_folder, ExportHooks hooks = {});

// The length of one pass of the take: the loop length, or a little past the last hit when that
// lies at or past it (as the take's playback loop does).
double video_take_length(const std::vector<model::TakeEvent>& events, double loop_length);

// How many frame workers an export uses with n logical processors (n = 0: unknown).
std::uint32_t video_worker_count(std::uint32_t processors);

} // namespace video

#pragma once

#include "draw/display_list.h"
#include "video/buffers.h"
#include "video/channel.h"
#include "video/nv12.h"
#include "video/writer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace video {

// One frame to rasterise.
struct VideoFrameJob {
    std::uint64_t index = 0;
    draw::DisplayList list;
};

// What the workers of one export share: the job receiver, taken one at a time in frame order, and
// the buffer pool, from which each job gets its buffer while the job is taken, so that buffers go
// out in frame order too and the frame the writer waits for always has one.
struct WorkerShared {
    std::mutex take_lock;
    Receiver<VideoFrameJob> jobs;
    std::shared_ptr<BufferPool> buffers;
    VideoLut lut{};
    std::function<void(std::uint64_t)> before_render; // with the frame's index, when set
};

// A frame worker's body: takes jobs until the job channel runs dry, renders each at 1080 × 1920,
// converts it to NV12 into a reused buffer and sends it to the writer. Ends early when the writer
// has gone (frame channel without receiver, or the pool closed).
void video_frame_worker(std::shared_ptr<WorkerShared> shared, Sender<Nv12Frame> frames);

// A worker's canvas, drawn over for every band of every frame in the rasteriser's own pixel
// layout: a frame is drawn and converted a band of rows at a time, so that each worker holds an
// eighth of a picture rather than a whole one (8 MB) for the whole export.
struct FrameCanvas {
    static constexpr int STRIDE = int(VIDEO_WIDTH) * 4;
    static constexpr std::uint32_t BAND_ROWS = 240;
    std::vector<std::uint8_t> pixels;
    std::vector<draw::Rect> bounds; // of the frame's commands, found once for all bands
};

// Any thread. One frame's work: rasterises the list at 1080 × 1920, scale 1, band by band into the
// canvas and converts each band to NV12 into `bytes`, fitted to one frame first.
void render_frame_nv12(const draw::DisplayList& list, FrameCanvas& canvas, const VideoLut& lut,
                       FrameBytes& bytes);

// Fits a reused buffer to one NV12 frame: a longer one is cut, a shorter one grows with zeros.
void fit_frame_buffer(FrameBytes& bytes);

} // namespace video

#include "video/worker.h"

#include "render/rasterise.h"

#include <vector>

namespace video {

void fit_frame_buffer(FrameBytes& bytes) {
    bytes.resize(NV12_FRAME_BYTES);
}

void render_frame_nv12(const draw::DisplayList& list, FrameCanvas& canvas, const VideoLut& lut,
                       FrameBytes& bytes) {
    canvas.pixels.assign(std::size_t(FrameCanvas::STRIDE) * VIDEO_HEIGHT, 0);
    render::render_display_list_argb32(list, 0, 0, std::uint16_t(VIDEO_WIDTH), std::uint16_t(VIDEO_HEIGHT),
                                       1.0, {}, canvas.pixels.data(), FrameCanvas::STRIDE);
    fit_frame_buffer(bytes);
    rgba_to_nv12(canvas.pixels, VIDEO_WIDTH, VIDEO_HEIGHT, lut, bytes, NATIVE_ARGB32_LAYOUT);
}

void video_frame_worker(std::shared_ptr<WorkerShared> shared, Sender<Nv12Frame> frames) {
    FrameCanvas canvas;
    for (;;) {
        std::optional<VideoFrameJob> job;
        std::optional<FrameBytes> bytes;
        {
            std::lock_guard lock(shared->take_lock);
            job = shared->jobs.receive();
            if (!job)
                return;
            bytes = shared->buffers->take();
            if (!bytes)
                return;
        }
        if (!frames.open())
            return; // the writer has gone: nothing would take this frame
        render_frame_nv12(job->list, canvas, shared->lut, *bytes);
        job->list = {};
        if (!frames.send(Nv12Frame{job->index, std::move(*bytes)}))
            return;
    }
}

} // namespace video

#include "video/worker.h"

#include "render/rasterise.h"

namespace video {

void fit_frame_buffer(FrameBytes& bytes) {
    bytes.resize(NV12_FRAME_BYTES);
}

void video_frame_worker(std::shared_ptr<WorkerShared> shared, Sender<Nv12Frame> frames) {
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
        const render::PixelBuffer pixels = render::render_display_list(
            job->list, 0, 0, std::uint16_t(VIDEO_WIDTH), std::uint16_t(VIDEO_HEIGHT), 1.0);
        job->list = {};
        fit_frame_buffer(*bytes);
        rgba_to_nv12(pixels.rgba, VIDEO_WIDTH, VIDEO_HEIGHT, shared->lut, *bytes);
        if (!frames.send(Nv12Frame{job->index, std::move(*bytes)}))
            return;
    }
}

} // namespace video

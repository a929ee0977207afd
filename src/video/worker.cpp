/*
 * Renders frame descriptions into NV12 buffers on worker threads. Each worker takes a job and a
 * buffer together, draws and converts the frame in bands on its own canvas, then sends it on with
 * its index, as workers may finish out of order.
 */
#include "video/worker.h"

#include "render/rasterise.h"

#include <vector>

namespace video {

void fit_frame_buffer(FrameBytes& bytes) {
    bytes.resize(NV12_FRAME_BYTES);
}

void render_frame_nv12(const draw::DisplayList& list, FrameCanvas& canvas, const VideoLut& lut,
                       FrameBytes& bytes) {
    // 1920 / 240 gives 8 full bands, and an even height keeps chroma blocks whole.
    static_assert(VIDEO_HEIGHT % FrameCanvas::BAND_ROWS == 0 && FrameCanvas::BAND_ROWS % 2 == 0);
    canvas.bounds.clear();
    for (const draw::DrawCmd& command : list.commands)
        canvas.bounds.push_back(draw::draw_cmd_bounds(command));
    fit_frame_buffer(bytes);
    for (std::uint32_t row = 0; row < VIDEO_HEIGHT; row += FrameCanvas::BAND_ROWS) {
        // The band still holds the one above it; the rasteriser clears what no command covers.
        canvas.pixels.resize(std::size_t(FrameCanvas::STRIDE) * FrameCanvas::BAND_ROWS);
        render::render_display_list_argb32(
            list, 0, row, std::uint16_t(VIDEO_WIDTH), std::uint16_t(FrameCanvas::BAND_ROWS), 1.0,
            canvas.bounds, canvas.pixels.data(), FrameCanvas::STRIDE, render::RegionStart::Any);
        rgba_band_to_nv12(canvas.pixels, VIDEO_WIDTH, FrameCanvas::BAND_ROWS, row, VIDEO_HEIGHT, lut, bytes,
                          NATIVE_ARGB32_LAYOUT);
    }
}

void video_frame_worker(std::shared_ptr<WorkerShared> shared, Sender<Nv12Frame> frames) {
    FrameCanvas canvas;
    for (;;) {
        std::optional<VideoFrameJob> job;
        std::optional<FrameBytes> bytes;
        {
            // Held across both takes, so that no other worker can get a buffer between this job
            // and its own. Rendering runs outside the lock, in parallel.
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
        if (shared->before_render)
            shared->before_render(job->index);
        render_frame_nv12(job->list, canvas, shared->lut, *bytes);
        // Frees the drawing commands before the send, so they are not kept while the frame is
        // handed over.
        job->list = {};
        if (!frames.send(Nv12Frame{job->index, std::move(*bytes)}))
            return;
    }
}

} // namespace video

#pragma once

#include "draw/display_list.h"
#include "platform/frame_target.h"
#include "render/summary.h"
#include "render/tiles.h"

#include <cstdint>
#include <thread>
#include <unordered_map>
#include <vector>

namespace render {

// What the presenter needs to know of a window at the moment of presenting.
struct PresentWindow {
    platform::FrameTarget* target = nullptr; // the window's back buffer; also names the window
    std::uint32_t width = 0;                 // client area, device pixels
    std::uint32_t height = 0;
    double scale_factor = 1;                             // device pixels per logical pixel of the monitor
    bool decorated = false;                              // a decorated window always gets full frames
    std::thread::id thread = std::this_thread::get_id(); // the thread the window belongs to
};

enum class FrameKind : std::uint8_t {
    Skipped,     // empty client area: nothing rendered, presented or stored
    Unchanged,   // no command changed: nothing rendered or presented
    Incremental, // only the changed tiles were rendered
    Full,        // the whole frame was rendered
};

// What one present did, for the caller's diagnostics, tests and benchmarks.
struct PresentReport {
    FrameKind kind = FrameKind::Skipped;
    std::vector<DirtyRect> rendered; // the changed rectangles, rendered and shown; device pixels
    // The rasteriser passes that rendered them: one for a whole frame, else the groups of what the
    // changed commands can paint (group_into_passes), whose other pixels come out as they were.
    std::size_t passes = 0;
    bool presented = false; // pixels went into the window's back buffer
};

// The presenter's memory of the windows it presented. One per thread that presents (the UI
// thread); it is never shared.
struct Presenter {
    struct PreviousFrame {
        // A copy of the frame's commands, which the next frame's are compared with, and what was
        // measured of them. The copy keeps the images it shows alive, so that no new image can
        // take the address of one of them.
        std::vector<draw::DrawCmd> commands;
        std::vector<CmdSummary> summaries;
        // The whole frame as the rasteriser renders it (premultiplied, bytes B, G, R, A) when it
        // could not be rendered into the window's back buffer; else empty.
        std::vector<std::uint8_t> pixels;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        double scale = 0;
        bool in_back_buffer = false; // this frame went into the window's back buffer
    };
    struct BackBuffer {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };

    std::unordered_map<const platform::FrameTarget*, PreviousFrame> frames;
    std::unordered_map<const platform::FrameTarget*, BackBuffer> back_buffers;
    // An incremental frame's damage, and of one of its passes the damage, the paint boxes of the
    // commands it renders and its pixels; kept for their memory.
    std::vector<DirtyRect> damage;
    std::vector<DirtyRect> pass_damage;
    std::vector<draw::Rect> pass_bounds;
    std::vector<std::uint8_t> pass_pixels;
};

// The presenter's thread. Shows the list in the window at the window's scale factor times the UI
// zoom: compares every command with the one at its index in the window's previous frame,
// re-renders only the 32-pixel tiles whose commands changed (in them, only the pixels those
// commands can paint) and copies just those rectangles into the window's back buffer,
// invalidating only them. A change of size, scale, command count or layer structure, a new or
// dropped back buffer, a decorated window or a call from another thread than the window's renders
// the whole frame; a call from another thread stores the frame without presenting it.
PresentReport present_frame(Presenter& presenter, const PresentWindow& window,
                            const draw::DisplayList& commands, double zoom);

// The window's thread. Releases the window's back buffer (and what the presenter kept of the
// window), so that the next present renders and shows the whole window. Call it before the
// window's frame target goes away. Does nothing when called from another thread.
void drop_window_backbuffer(Presenter& presenter, const PresentWindow& window);

} // namespace render

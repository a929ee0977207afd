#pragma once

#include "draw/display_list.h"
#include "square/cells.h"
#include "square/state.h"
#include "video/job.h"
#include "video/timeline.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace text {
class FontContext;
}

namespace video {

// A pad shows as pressed for this long after its hit, on the replay clock.
inline constexpr double VIDEO_PRESS_MS = 110;

// An 8-bit RGBA picture with straight alpha, rows top to bottom.
struct StraightImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// The colour of a square cell in the video: unlit 0x1F1F1F, lit the colour blended over that grey
// by the cell's alpha (clamped to 0..1), each channel rounded half away from zero.
std::uint32_t video_cell_colour(const square::SquareCell& cell);

// What a take frame shows beyond the job: the square's cells and each pad's last hit time, both
// on the replay clock.
struct TakeFrameState {
    const square::SquareFrame* cells = nullptr;
    std::array<double, square::PAD_COUNT> last_hit_ms{};
    double t_ms = 0;
};

// The video thread. Appends one take frame: the background, the display with its 256 cells under
// a rounded clip, and the nine pads in pad order with their key and name labels, pressed pads
// ringed and lit.
void build_take_frame(draw::DisplayList& list, text::FontContext& fonts, const VideoJob& job,
                      const TakeFrameState& state);

// The icon made ready to draw: premultiplied ((c × alpha + 255) >> 8), flagged translucent when any
// pixel is. None for a picture of no pixels or one too large for an Image command.
draw::SharedImage end_card_image(const StraightImage& icon);

// The video thread. Appends one end-card frame at fade a (0..1 over its first quarter second):
// the background, the icon when there is one, the product name and the maker's address.
void build_end_card(draw::DisplayList& list, text::FontContext& fonts, const draw::SharedImage& icon,
                    double a);

// The frames of one export in order: frame k feeds the replay hits due by then into the square,
// draws its cells, and describes the take frame or, from 2 × the take length on, the end card.
struct VideoFrames {
    const VideoJob& job;
    text::FontContext& fonts;
    std::vector<ReplayHit> hits; // sorted by time
    double take_length = 0;
    square::SquareState square;
    draw::SharedImage icon;
    std::size_t fed = 0;
    std::array<double, square::PAD_COUNT> last_hit_ms = {-1e9, -1e9, -1e9, -1e9, -1e9,
                                                         -1e9, -1e9, -1e9, -1e9};
    square::SquareFrame cells = {};

    // The video thread, for k = 0, 1, 2, … in turn.
    draw::DisplayList build(std::int64_t k);
};

// The embedded icon decoded (8-bit straight RGBA), or none when it does not decode within the
// decoder's memory limit.
std::optional<StraightImage> decode_end_card_icon();

// Any thread. A PNG file decoded into straight RGBA; none when it is not a PNG this decoder reads
// or its picture would need more than `memory_limit` bytes.
std::optional<StraightImage> decode_png(std::span<const std::uint8_t> png, std::size_t memory_limit);

} // namespace video

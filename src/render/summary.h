#pragma once

#include "draw/display_list.h"
#include "render/tiles.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace render {

enum class LayerKind : std::uint8_t { None, Push, Pop };

// What the presenter keeps of one command between frames.
struct CmdSummary {
    draw::Rect bounds;  // draw_cmd_bounds, logical pixels
    draw::Rect paint;   // draw_cmd_paint_box, logical pixels
    bool tight = false; // is_box_fill: it paints no pixel outside its paint box, alike in any region
    LayerKind layer = LayerKind::None;
};

// Any thread. Whether the two commands are the same: of one kind, with every field equal, numbers
// bit for bit (so a NaN equals the same NaN, and 0 does not equal -0), a path by its elements'
// bytes (verbs and points, those a verb does not use too), a glyph run's font by its id and face,
// an image by its address. Equal commands paint the same pixels.
bool same_command(const draw::DrawCmd& a, const draw::DrawCmd& b);

// Any thread. SipHash-1-3 (zero keys) over the command's kind and the fields that change what it
// paints. Stroke joins, caps and dashes, a glyph run's face index and an image's sampling modes
// other than its opacity are left out: the program never changes them between frames.
std::uint64_t fingerprint_command(const draw::DrawCmd& command);

// The bytes a fingerprint is taken over, written out for hashing.

// Any thread. The most bytes write_fingerprint_input writes for the command.
std::size_t fingerprint_input_bound(const draw::DrawCmd& command);

// Any thread. Writes the bytes of the command's fingerprint at `out`, which must have room for
// fingerprint_input_bound bytes, and returns how many it wrote.
std::size_t write_fingerprint_input(const draw::DrawCmd& command, std::uint8_t* out);

// Any thread. The fingerprint of written bytes: fingerprint_command of the command they came from.
std::uint64_t fingerprint_of_input(std::span<const std::uint8_t> input);

// Any thread. Whether the command fills an axis-aligned rectangle: a MoveTo, three LineTos and a
// ClosePath, each side vertical or horizontal, under a transform without rotation or shear. Its
// edges are vertical and horizontal on the device, so its pixels come out the same in any region
// rendered, and it paints nothing outside its path's box.
bool is_box_fill(const draw::DrawCmd& command);

// Any thread. Whether the command opens or closes a layer.
LayerKind layer_kind(const draw::DrawCmd& command);

// Any thread. The paint boxes a render is to replay for the damage rectangles (device pixels at the
// scale), one per summary into `out`: a command's paint box where it meets a damage rectangle
// (touching counts, as the rasteriser's own region test) or opens or closes a layer, else a NaN
// box, which meets no region. A command left out paints none of the damage's pixels.
void select_for_damage(std::span<const CmdSummary> summaries, std::span<const DirtyRect> damage, double scale,
                       std::span<draw::Rect> out);

// Any thread. Bounds, paint box, box-fill flag and layer kind of the command.
CmdSummary summarise_command(const draw::DrawCmd& command);

} // namespace render

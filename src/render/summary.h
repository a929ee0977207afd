#pragma once

#include "draw/display_list.h"

#include <cstdint>

namespace render {

enum class LayerKind : std::uint8_t { None, Push, Pop };

// What the presenter keeps of one command between frames.
struct CmdSummary {
    draw::Rect bounds; // draw_cmd_bounds, logical pixels
    std::uint64_t fingerprint = 0;
    LayerKind layer = LayerKind::None;
};

// Any thread. SipHash-1-3 (zero keys) over the command's kind and the fields that change what it
// paints. Stroke joins, caps and dashes, a glyph run's face index and an image's sampling modes
// other than its opacity are left out: the program never changes them between frames.
std::uint64_t fingerprint_command(const draw::DrawCmd& command);

// Any thread. Whether the command opens or closes a layer.
LayerKind layer_kind(const draw::DrawCmd& command);

// Any thread. Bounds, fingerprint and layer kind of the command.
CmdSummary summarise_command(const draw::DrawCmd& command);

} // namespace render

// Where a filled path stands against a region of device pixels, so that a region away from the
// path's edges can be painted without the path.
#pragma once

#include "draw/geometry.h"
#include "draw/path.h"

#include <cstdint>

namespace render {

// Where a filled path stands against a region of device pixels: its edges come near the region,
// or the region lies wholly outside it or wholly inside it.
enum class Cover : std::uint8_t { Edges, None, Full };

// A region of device pixels, from (x0, y0) to (x1, y1).
struct Box {
    double x0, y0, x1, y1;
};

// The path's cover of the region (device pixels) once transformed by `full` and filled by the rule,
// as append_path hands it to the rasteriser: a missing current point starts a subpath, every
// subpath is closed. A segment whose control points' box comes within EDGE_MARGIN of the region
// counts as an edge there (EDGE_MARGIN: 1 px), as does a coordinate that is not finite.
Cover cover_of(const draw::Path& path, const draw::Transform& full, bool even_odd, const Box& region);

} // namespace render

// The coverage of filled paths as the rasteriser computes it, kept per thread, so that a path filled
// again at the same place is painted straight into the pixels without being scanned again.
#pragma once

#include "draw/display_list.h"
#include "render/box_fill.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace render {

// A path's coverage in canvas pixels, one byte a pixel, as runs along each row: a run of whole
// coverage, or a run of bytes as they are. Pixels outside every run are uncovered.
struct PathMask {
    struct Run {
        std::int32_t x;      // canvas column of the first pixel
        std::int32_t count;  // pixels
        std::int32_t offset; // where its bytes start in `bytes`, or WHOLE
    };
    static constexpr std::int32_t WHOLE = -1;

    int y0 = 0;                      // canvas row of the first row
    std::vector<std::uint32_t> rows; // row r's runs are runs[rows[r]] up to runs[rows[r + 1]]
    std::vector<Run> runs;
    std::vector<std::uint8_t> bytes;

    int height() const { return rows.empty() ? 0 : int(rows.size()) - 1; }
};

// Any thread. Calls visit(y, x0, x1, coverage) for each of the mask's runs on rows first..last-1
// (rows the mask has), cut to the columns left..right-1; coverage points at the run's bytes from
// x0, or is null where the run is wholly covered.
template <typename Visit>
inline void for_each_run(const PathMask& mask, int first, int last, int left, int right, Visit&& visit) {
    for (int y = first; y < last; ++y) {
        const std::size_t r = std::size_t(y - mask.y0);
        for (std::uint32_t i = mask.rows[r]; i < mask.rows[r + 1]; ++i) {
            const PathMask::Run& run = mask.runs[i];
            const int x0 = std::max(run.x, left), x1 = std::min(run.x + run.count, right);
            if (x0 >= x1)
                continue;
            visit(y, x0, x1,
                  run.offset == PathMask::WHOLE ? nullptr : mask.bytes.data() + run.offset + (x0 - run.x));
        }
    }
}

// Any thread (each keeps its own masks). The mask of the path filled under `full` (path to canvas
// pixels) by the rule, when this thread has one: the second time a path is asked for at the same
// place (bitwise the same elements, transform and rule) its coverage is rendered through the
// rasteriser and kept, and from then on it is returned. Null when there is none (yet), and for a
// path too large to keep.
const PathMask* fill_mask(const draw::Path& path, const draw::Transform& full, bool even_odd);

// Any thread. The same for the path stroked with the style (its width in the path's coordinates).
const PathMask* stroke_mask(const draw::Path& path, const draw::Transform& full,
                            const draw::StrokeStyle& style);

// Any thread. Paints the colour through the mask into the target (whose canvas_x and canvas_y say
// where it lies) with the blend, each pixel by its coverage. Returns whether a covered pixel lies
// in the target.
bool paint_mask(const PixelTarget& target, const PathMask& mask, std::uint32_t colour, Blend blend);

// Any thread. Composites `group`, premultiplied pixels of the same size as... placed at its
// canvas_x, canvas_y, over the target through the mask: each pixel becomes source-over of the group
// pixel scaled by its coverage, as painting the group through the masked path does.
void composite_through_mask(const PixelTarget& target, const PixelTarget& group, const PathMask& mask);

} // namespace render

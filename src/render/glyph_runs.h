#pragma once

#include "draw/display_list.h"
#include "render/box_fill.h"

#include <cairo.h>

namespace render {

// What drawing a run did to its target.
enum class RunPainted : std::uint8_t {
    Nothing,  // no pixel of the target was touched
    Directly, // pixels were written straight into the target
    ByCairo,  // the run went through the context
};

// Any thread. Draws the glyph run into `target`, the pixels the context draws on: `full` maps the
// run's coordinates to canvas pixels and `face` is the run's font. Fill and outline come out as one
// coverage, painted once with the run's colour and alpha, so they never show a darker seam. With
// `direct` the coverage is blended straight into the target's pixels, otherwise painted through the
// context as a mask; the pixels are the same.
//
// Glyphs are rendered once per thread into coverage masks at a quarter-pixel position grid and
// reused from then on; very large glyphs are filled and stroked as paths through the context.
RunPainted replay_glyph_run(cairo_t* cr, const PixelTarget& target, const draw::GlyphRun& run,
                            const draw::Transform& full, cairo_font_face_t* face, bool direct = true);

} // namespace render

#pragma once

#include "draw/display_list.h"

#include <cairo.h>

namespace render {

// Any thread. Draws the glyph run into the context: `full` maps the run's coordinates to the
// context's device pixels and `face` is the run's font. Fill and outline come out as one coverage,
// painted once with the run's colour and alpha, so they never show a darker seam.
//
// Glyphs are rendered once per thread into coverage masks at a quarter-pixel position grid and
// reused from then on; very large glyphs are filled and stroked as paths instead.
void replay_glyph_run(cairo_t* cr, const draw::GlyphRun& run, const draw::Transform& full,
                      cairo_font_face_t* face);

} // namespace render

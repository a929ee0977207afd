#pragma once

#include "draw/display_list.h"

#include <cairo.h>

namespace render {

// Any thread. The rasteriser's face for a glyph run's font, loaded once per font and face index
// and shared by every thread (the face serialises its own use). Returns a new reference that the
// caller releases with cairo_font_face_destroy, or null when the font data does not load.
cairo_font_face_t* acquire_font_face(const draw::FontRef& font);

} // namespace render

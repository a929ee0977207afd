#pragma once

#include "draw/display_list.h"

#include <cairo.h>

// Small pieces shared by the rasteriser's files.
namespace render {

bool finite(double v);

// A transform the rasteriser can use: finite and invertible. Anything else paints nothing.
bool usable(const draw::Transform& t);

cairo_matrix_t cairo_matrix_of(const draw::Transform& t);

// Clamped to 0..1, NaN as 0.
double clamp_unit(double v);

// A solid paint of the colour's channels with the given alpha.
void set_colour(cairo_t* cr, const draw::Rgba& c, double alpha);

// Appends the path to the context's current path. False, with the path cleared, when a coordinate
// is not finite.
bool append_path(cairo_t* cr, const draw::Path& path);

// Sets the stroke. The rasteriser has one cap for both ends of a line; the start cap is used (the
// program always asks for the same cap at both ends). A dash pattern the rasteriser would refuse
// (negative, not finite, or all zero) strokes solid.
void set_stroke(cairo_t* cr, const draw::StrokeStyle& style);

} // namespace render

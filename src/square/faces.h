#pragma once

#include "square/grid.h"

#include <string_view>
#include <vector>

namespace square {

// The face pictures shared by the themes. Times are milliseconds; nothing here keeps state.

// The left eye of the named shape over rows 4–6 and columns 3–6: "open", "side", "sideL", "happy",
// "round", "closed", "x"; any other name (the themes use "star") gives a small plus.
std::vector<GridPoint> eye_shape(std::string_view name);

// The named mouth over rows 9–12 and columns 2–13: "grin", "o", "smile", "flat"; any other name
// (the themes use "small") gives the small mouth.
std::vector<GridPoint> mouth_shape(std::string_view name);

// A face: the left eye, the right eye (its own shape moved 6 columns right) and the mouth.
std::vector<GridPoint> face_points(std::string_view left_eye, std::string_view right_eye,
                                   std::string_view mouth);

// The sleeping face at time t: closed eyes and a mouth that breathes open, wiggles and rests.
std::vector<GridPoint> sleeping_face_cells(double t);

// The startled face t ms after waking: box eyes and a ring mouth, one row higher for the first 160 ms.
std::vector<GridPoint> wake_face_points(double t);

// Two Z letters rising from the first column x0 and row y0, swaying and fading, as intensities.
CellOverlay sleep_z_sprites(double t, double x0, double y0);

// Where each theme puts the Z letters, as (column, row).
inline constexpr double RIPPLES_Z_COLUMN = 10, RIPPLES_Z_ROW = 7;
inline constexpr double FACE_Z_COLUMN = 11, FACE_Z_ROW = 7;
inline constexpr double RUNNER_Z_COLUMN = 7, RUNNER_Z_ROW = 8;

// How long the wake face shows after the waking hit.
inline constexpr double WAKE_FACE_MS = 900;

} // namespace square

#pragma once

#include "square/faces.h"
#include "square/grid.h"
#include "square/square.h"

#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace square_test {

inline constexpr std::uint64_t SEED = 0x5EED;

// (column, row) pairs, easier to read in failures than cell indices.
using CellSet = std::set<std::pair<int, int>>;

// The lit cells of a frame, optionally only those of one colour.
CellSet lit_cells(const square::SquareFrame& frame);
CellSet lit_cells(const square::SquareFrame& frame, std::uint32_t colour);

// The cells of grid points, as (column, row).
CellSet cells_of(const std::vector<square::GridPoint>& points);

// One frame drawn at the given time.
square::SquareFrame frame_at(square::SquareState& state, double now_ms);

// A frame as text: 16 rows of 16 tokens, "." for unlit cells and "rrggbb:a.aaa" for lit ones.
std::string frame_text(const square::SquareFrame& frame);

// True when both frames have exactly the same cells, bit for bit.
bool same_cells(const square::SquareFrame& a, const square::SquareFrame& b);

// Colour → character of a picture.
using Legend = std::map<std::uint32_t, char>;

// A frame as a 16-line picture, one character per cell: "." unlit, the legend's character for a
// lit cell of its colour (in lower case when its alpha is below 0.5) and "*" for other colours.
std::string picture(const square::SquareFrame& frame, const Legend& legend);

// A picture written as its 16 rows.
std::string picture_rows(std::initializer_list<std::string_view> rows);

// Plays hits into a fresh state of the theme (made at time 0, seeded with SEED) and draws a frame at
// each of the times, in order; the hits at or before a frame's time come before that frame.
struct TimedHit {
    double ms = 0;
    int pad = 0;
    double strength = 1;
};
std::vector<square::SquareFrame> play_frames(square::SquareTheme theme, const std::vector<TimedHit>& hits,
                                             const std::vector<double>& frame_times);

// Frames as compact text for golden files: per cell three characters, "..." for unlit cells, else a
// colour key and the alpha as two hexadecimal digits (0..255, the precision drawing uses). Colour
// keys: "0".."8" the pad colours, "g" face grey, "z" sleep grey, "e" eye black, "d" ground grey, and
// capital letters for other colours, listed at the top.
class GoldenText {
  public:
    void add_frame(std::string_view title, const square::SquareFrame& frame);
    std::string text(std::string_view heading) const;

  private:
    std::string key_of(std::uint32_t colour);
    std::vector<std::uint32_t> m_others;
    std::string m_frames;
};

} // namespace square_test

#pragma once

#include "draw/geometry.h"
#include "draw/path.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <variant>
#include <vector>

namespace draw {

enum class FillRule : std::uint8_t { NonZero, EvenOdd };
enum class LineJoin : std::uint8_t { Bevel, Miter, Round };
enum class LineCap : std::uint8_t { Butt, Square, Round };

// How a path is stroked. The defaults are the program's own stroke: round joins and caps, miter
// limit 4, no dashes; callers choose only the width.
struct StrokeStyle {
    double width = 1;
    LineJoin join = LineJoin::Round;
    double miter_limit = 4;
    LineCap start_cap = LineCap::Round;
    LineCap end_cap = LineCap::Round;
    std::array<double, 4> dashes{}; // the first dash_count entries are the dash pattern
    std::uint8_t dash_count = 0;
    double dash_offset = 0;
};

// One glyph of a run: its id and its origin on the baseline, in the run's coordinates.
struct Glyph {
    std::uint32_t id = 0;
    float x = 0;
    float y = 0;
};

// The bytes of a font file, shared read-only by the text engine and every glyph run that uses
// them, so display lists can move to other threads. The id is unique in the process.
struct FontData {
    std::uint64_t id = 0;
    std::span<const std::uint8_t> bytes;
    std::shared_ptr<const void> owner; // keeps the bytes alive (a mapped file); empty for static bytes
};
using SharedFontData = std::shared_ptr<const FontData>;

// Any thread. Wraps font bytes with a new process-unique id.
SharedFontData make_font_data(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> owner = {});

// The font of a glyph run: the font data and the face inside it.
struct FontRef {
    SharedFontData data;
    std::uint32_t face_index = 0;
};

enum class EdgeMode : std::uint8_t { Pad, Repeat, Reflect };
enum class FilterQuality : std::uint8_t { Low, Medium, High };

struct ImageSampling {
    float opacity = 1;
    EdgeMode x_edge = EdgeMode::Pad;
    EdgeMode y_edge = EdgeMode::Pad;
    FilterQuality quality = FilterQuality::Medium;
};

// An immutable picture: premultiplied RGBA, 8 bits a channel, rows top to bottom, stride width × 4.
struct ImageData {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    bool may_be_translucent = true; // false when every pixel is opaque
    std::vector<std::uint8_t> rgba;
};
using SharedImage = std::shared_ptr<const ImageData>;

// The drawing commands. Coordinates are logical pixels; each command carries its own transform.
struct FillPath {
    Path path;
    Transform transform;
    Rgba colour;
    FillRule rule = FillRule::NonZero;
};

// Width, dashes and caps are measured in the path's coordinates and scale with the transform.
struct StrokePath {
    Path path;
    StrokeStyle style;
    Transform transform;
    Rgba colour;
};

// Opens a layer: everything up to the matching PopLayer is clipped to the transformed path; an
// alpha below 1 composites the layer's content as one group with that opacity.
struct PushLayer {
    Path clip;
    Transform transform;
    float alpha = 1;
};

// Closes the innermost open layer.
struct PopLayer {};

// Glyphs of one font at one size, filled with the colour and, when the stroke width is above 0,
// outlined with a round-join stroke of that width (which thickens small text a little).
struct GlyphRun {
    std::vector<Glyph> glyphs;
    FontRef font;
    Transform transform;
    Rgba colour;
    double stroke_width = 0;
    float font_size = 0;
};

// Fills the transformed source rectangle, (0, 0, width, height) of the image, with the image.
struct Image {
    SharedImage image;
    ImageSampling sampling;
    Rect source;
    Transform transform;
};

using DrawCmd = std::variant<FillPath, StrokePath, PushLayer, PopLayer, GlyphRun, Image>;

// The commands of one picture in paint order: a later command paints over an earlier one. Every
// PushLayer is matched by a later PopLayer and layers nest.
//
// A list drawn again every frame keeps its memory, as an immediate-mode draw list does:
// clear_display_list empties it but keeps the paths and glyph lists of its commands, and
// take_path and take_glyphs hand them out again in the order the commands had them, so that a
// frame drawn like the one before allocates nothing.
struct DisplayList {
    std::vector<DrawCmd> commands;
    std::vector<Path> spare_paths;                // empty, the first command's last
    std::vector<std::vector<Glyph>> spare_glyphs; // empty, the first run's last
};

// Any thread. Removes every command, keeping the memory of the list and of its commands' paths and
// glyph lists for the next frame drawn into it.
void clear_display_list(DisplayList& list);

// Any thread. An empty path, with the memory of an earlier frame's path when the list kept one.
Path take_path(DisplayList& list);

// Any thread. An empty glyph list, with the memory of an earlier frame's run when the list kept one.
std::vector<Glyph> take_glyphs(DisplayList& list);

// The outline stroke of every glyph run the program draws, in logical pixels.
inline constexpr double GLYPH_STROKE_WIDTH = 0.35;

// Any thread. Appends a FillPath of squircle_path(rect, 6), identity transform, the colour 0xRRGGBB
// at alpha 1, non-zero rule.
void push_filled_rounded_rect(DisplayList& list, const Rect& rect, std::uint32_t colour);

// Any thread. Appends a GlyphRun taking over the glyphs, stroked with GLYPH_STROKE_WIDTH.
void push_glyph_run(DisplayList& list, FontRef font, const Transform& transform, const Rgba& colour,
                    float font_size, std::vector<Glyph> glyphs);

// Any thread. A conservative box of everything the command can paint, in logical pixels;
// (0, 0, 0, 0) for a PopLayer and for a glyph run without glyphs.
Rect draw_cmd_bounds(const DrawCmd& command);

// Any thread. A box of the pixels the command can paint, in logical pixels, tighter than
// draw_cmd_bounds for a filled path: the path's own box (the rasteriser's coverage of a fill never
// leaves it) grown by 1/64 pixel for the rasteriser's fixed-point rounding. Other commands have
// their draw_cmd_bounds.
Rect draw_cmd_paint_box(const DrawCmd& command);

// Any thread. True when every PushLayer has a later matching PopLayer and no PopLayer comes
// without an open layer.
bool layers_balanced(const DisplayList& list);

} // namespace draw

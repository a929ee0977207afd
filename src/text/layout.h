#pragma once

#include "draw/display_list.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace text {

// The cache of a FontContext is emptied whole on the first miss after it holds more than this.
inline constexpr std::size_t TEXT_LAYOUT_CACHE_LIMIT = 400;

// What a layout is cached under. Size and spacing are kept in hundredths of a logical pixel,
// truncated toward zero and saturated, so sizes that differ by less than that share a layout.
struct TextLayoutKey {
    std::string text;
    std::uint32_t size_x100 = 0;   // a negative or NaN size gives 0
    std::int32_t spacing_x100 = 0; // NaN gives 0
    bool tabular = false;

    bool operator==(const TextLayoutKey&) const = default;
};

TextLayoutKey text_layout_key(std::string_view text, float font_size, float letter_spacing, bool tabular);

// The glyphs of one font within a line, positioned relative to the layout's top-left corner with
// y on the line's baseline.
struct LaidOutRun {
    draw::FontRef font;
    float font_size = 0;
    std::vector<draw::Glyph> glyphs;
};

struct TextLine {
    std::vector<LaidOutRun> runs;
    float line_height = 0;
    float baseline = 0; // from the line's top to its baseline
    float width = 0;
};

// A text set on lines that never wrap: only line breaks in the text start new lines. Logical pixels.
struct TextLayout {
    std::vector<TextLine> lines;
    float width = 0;
    float height = 0;
};

// The key's fields with the text borrowed, so that the cache is searched without a copy.
struct TextLayoutKeyView {
    std::string_view text;
    std::uint32_t size_x100 = 0;
    std::int32_t spacing_x100 = 0;
    bool tabular = false;
};

struct TextLayoutKeyHash {
    using is_transparent = void;
    std::size_t operator()(const TextLayoutKey& key) const;
    std::size_t operator()(const TextLayoutKeyView& key) const;
};

struct TextLayoutKeyEqual {
    using is_transparent = void;
    bool operator()(const TextLayoutKey& a, const TextLayoutKey& b) const { return a == b; }
    bool operator()(const TextLayoutKeyView& a, const TextLayoutKey& b) const;
    bool operator()(const TextLayoutKey& a, const TextLayoutKeyView& b) const { return (*this)(b, a); }
};

// The fonts and layout state of one thread: the embedded font, system fonts for characters it
// lacks, and a cache of layouts. Belongs to the thread that made it; never share it.
class FontContext {
  public:
    FontContext();
    ~FontContext();
    FontContext(FontContext&&) noexcept;
    FontContext& operator=(FontContext&&) noexcept;

    // Layouts in the cache, for tests and diagnostics.
    std::size_t cached_layouts() const { return m_cache.size(); }

  private:
    friend const TextLayout& text_layout(FontContext&, std::string_view, float, float, bool);
    struct Shaper;

    std::unordered_map<TextLayoutKey, TextLayout, TextLayoutKeyHash, TextLayoutKeyEqual> m_cache;
    std::unique_ptr<Shaper> m_shaper;
};

// Makes the font context of the calling thread.
FontContext make_font_context();

// The context's thread. The text laid out at the size (logical pixels) with the letter spacing
// added after every character, tabular figures when asked. Line breaks (LF, CR, CRLF and the
// Unicode breaks) start new lines; a text that is not UTF-8 is read with replacement characters.
// The reference stays valid until the next text_layout call on the same context.
const TextLayout& text_layout(FontContext& fonts, std::string_view text, float font_size,
                              float letter_spacing, bool tabular);

// The context's thread. Lays the text out and appends its glyph runs, every line and run in
// order, with the layout's top-left corner at (x, y) in the coordinates of the transform. Returns
// the layout (valid as text_layout's).
const TextLayout& draw_layout(FontContext& fonts, draw::DisplayList& list, const draw::Transform& transform,
                              std::string_view text, double x, double y, float font_size,
                              float letter_spacing, bool tabular, const draw::Rgba& colour);

} // namespace text

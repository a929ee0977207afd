/*
 * Turns text into positioned glyph runs, keeps the results in a cache and adds them to a display
 * list. On a cache miss the text is decoded, cut into lines and then into runs of one face, and
 * each run is shaped by HarfBuzz. The glyph heights are filled in last, once the fonts of the line
 * have settled its baseline. A FontContext owns one shaping buffer and one cache that its calls
 * share, so it must not be used by two threads at once.
 */
#include "text/layout.h"

#include "base/utf8.h"
#include "text/faces.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace text {
namespace {

// Sizes are counted in hundredths and cut, not rounded: 12.349 becomes 1234 and shares its layout
// with 12.34. The limits are tested first because converting a double outside the integer's range
// is undefined.
std::uint32_t size_key(float size) {
    const double v = double(size) * 100.0;
    if (!(v > 0))
        return 0; // negative or NaN
    if (v >= 4294967295.0)
        return std::numeric_limits<std::uint32_t>::max();
    return std::uint32_t(v);
}

std::int32_t spacing_key(float spacing) {
    const double v = double(spacing) * 100.0;
    // NaN fails both range tests below, so it must be caught before the conversion. Other values
    // are cut towards zero: -0.256 becomes -25.
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(v);
}

// Decodes well-formed UTF-8.
std::u32string decode_utf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The first byte tells how many bytes follow. For C3 A9 one follows: the lead gives 3, and
        // 3 shifted by six bits joined with 0x29 gives U+00E9.
        int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; k <= extra && i + std::size_t(k) < s.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(s[i + std::size_t(k)]) & 0x3F);
        out.push_back(c);
        i += std::size_t(extra) + 1;
    }
    return out;
}

bool is_line_break(char32_t c) {
    return c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Characters that belong to the character before them and are shaped in its font.
bool joins_previous(char32_t c) {
    // The zero-width joiner and non-joiner are format characters, not marks, so the category test
    // below would miss them.
    if (c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF))
        return true;
    switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), hb_codepoint_t(c))) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
        return true;
    default:
        return false;
    }
}

const Face& face_for(char32_t c, const Face* previous) {
    const Face& embedded = embedded_face();
    // This comes before the glyph tests, so a mark stays with its base even when another font has
    // a glyph for it. Splitting them would stop HarfBuzz from placing the mark on the base.
    if (previous && joins_previous(c))
        return *previous;
    if (embedded.has_glyph(c))
        return embedded;
    if (const Face* system = system_face_for(c))
        return *system;
    return embedded; // drawn as the font's missing-glyph box
}

hb_feature_t feature(const char* name) {
    hb_feature_t f{};
    hb_feature_from_string(name, -1, &f);
    return f;
}

} // namespace

struct FontContext::Shaper {
    hb_buffer_t* buffer = hb_buffer_create();
    // The stylistic sets the program's look depends on: alternate Y and y, 1, 2 and 4, and !, ? and *.
    const hb_feature_t features[4] = {feature("ss02"), feature("ss05"), feature("ss06"), feature("tnum")};

    ~Shaper() { hb_buffer_destroy(buffer); }

    TextLayout lay_out(std::string_view text, double size, double spacing, bool tabular);
    void lay_out_line(std::u32string_view line, double size, double spacing, bool tabular, double top,
                      TextLine& out);
};

void FontContext::Shaper::lay_out_line(std::u32string_view line, double size, double spacing, bool tabular,
                                       double top, TextLine& out) {
    // Vertical offsets wait here until the whole line is shaped, since a later run in a taller
    // font can still move the baseline. Entry r belongs to out.runs[r].
    struct PendingRun {
        const Face* face;
        std::vector<double> y_offsets; // above the baseline
    };
    std::vector<PendingRun> pending;
    double pen = 0;
    std::size_t start = 0;
    while (start < line.size()) {
        const Face* face = &face_for(line[start], nullptr);
        std::size_t end = start + 1;
        // Comparing addresses is enough because each face is loaded once. The embedded font is
        // preferred again for each character that does not join, so a Latin letter, a character it
        // lacks and another Latin letter give three runs.
        while (end < line.size() && &face_for(line[end], face) == face)
            ++end;

        hb_buffer_clear_contents(buffer);
        // The whole line is passed with the run's range, so HarfBuzz can see the neighbouring
        // characters when it shapes the run's edges. Cluster values are therefore positions in the
        // line.
        hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(line.data()), int(line.size()),
                            unsigned(start), int(end - start));
        hb_buffer_guess_segment_properties(buffer);
        // Passing 3 leaves out tnum, which must stay last in the array for this to work.
        hb_shape(face->hb, buffer, features, tabular ? 4 : 3);
        unsigned count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);

        // Converts font units to layout units: at size 20 with 1000 units per em, an advance of
        // 600 becomes 12.
        const double scale = size / face->units_per_em;
        LaidOutRun run{face->font, float(size), {}};
        PendingRun offsets{face, {}};
        run.glyphs.reserve(count);
        offsets.y_offsets.reserve(count);
        for (unsigned i = 0; i < count; ++i) {
            run.glyphs.push_back({infos[i].codepoint, float(pen + positions[i].x_offset * scale), 0});
            offsets.y_offsets.push_back(positions[i].y_offset * scale);
            // Glyphs of one cluster share a single spacing: a letter and its mark with advances 12
            // and 0 and a spacing of 1 move the pen by 13. A ligature likewise gets it once.
            pen += positions[i].x_advance * scale;
            // Letter spacing goes after every character, the last one included.
            if (i + 1 == count || infos[i + 1].cluster != infos[i].cluster)
                pen += spacing;
        }
        out.runs.push_back(std::move(run));
        pending.push_back(std::move(offsets));
        start = end;
    }

    // The line is as tall as its tallest font asks; an empty line takes the embedded font's metrics.
    double ascent = 0, descent = 0, gap = 0;
    // Each measure takes its own maximum, so the ascent may come from one font and the descent
    // from another. The descender is negative in the font and is turned positive here.
    const auto take = [&](const Face& f) {
        const double scale = size / f.units_per_em;
        ascent = std::max(ascent, f.ascender * scale);
        descent = std::max(descent, -f.descender * scale);
        gap = std::max(gap, f.line_gap * scale);
    };
    if (pending.empty())
        take(embedded_face());
    for (const PendingRun& p : pending)
        take(*p.face);
    const double baseline = gap / 2 + ascent;
    out.line_height = float(ascent + descent + gap);
    out.baseline = float(baseline);
    out.width = float(pen);
    for (std::size_t r = 0; r < out.runs.size(); ++r) {
        auto& glyphs = out.runs[r].glyphs;
        // HarfBuzz measures offsets upwards while y grows downwards here, hence the subtraction.
        for (std::size_t i = 0; i < glyphs.size(); ++i)
            glyphs[i].y = float(top + baseline - pending[r].y_offsets[i]);
    }
}

// Invalid UTF-8 is repaired first, because decode_utf8 does not check its input. The result has at
// least one line: empty text gives one empty line, and a break at the end adds another after it.
TextLayout FontContext::Shaper::lay_out(std::string_view text, double size, double spacing, bool tabular) {
    const std::u32string chars =
        decode_utf8(base::is_valid_utf8(text) ? std::string(text) : base::utf8_lossy(text));
    TextLayout layout;
    double top = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t end = start;
        while (end < chars.size() && !is_line_break(chars[end]))
            ++end;
        TextLine& line = layout.lines.emplace_back();
        lay_out_line(std::u32string_view(chars).substr(start, end - start), size, spacing, tabular, top,
                     line);
        top += line.line_height;
        layout.width = std::max(layout.width, line.width);
        if (end == chars.size())
            break;
        // A carriage return followed by a line feed is stepped over as one break, so it does not
        // leave an empty line between.
        start = end + (chars[end] == U'\r' && end + 1 < chars.size() && chars[end + 1] == U'\n' ? 2 : 1);
    }
    layout.height = float(top);
    return layout;
}

std::size_t TextLayoutKeyHash::operator()(const TextLayoutKeyView& key) const {
    std::size_t h = std::hash<std::string_view>{}(key.text);
    const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    mix(key.size_x100);
    // Going through the 32-bit unsigned type keeps a negative spacing from spreading its sign over
    // the upper half of a 64-bit hash.
    mix(std::size_t(std::uint32_t(key.spacing_x100)));
    mix(key.tabular ? 1 : 0);
    return h;
}

std::size_t TextLayoutKeyHash::operator()(const TextLayoutKey& key) const {
    // Hashing through the view makes a stored key and a looked-up view with the same values hash
    // alike, which the lookup without a string copy depends on.
    return (*this)(TextLayoutKeyView{key.text, key.size_x100, key.spacing_x100, key.tabular});
}

bool TextLayoutKeyEqual::operator()(const TextLayoutKeyView& a, const TextLayoutKey& b) const {
    return a.text == b.text && a.size_x100 == b.size_x100 && a.spacing_x100 == b.spacing_x100 &&
           a.tabular == b.tabular;
}

TextLayoutKey text_layout_key(std::string_view text, float font_size, float letter_spacing, bool tabular) {
    return {std::string(text), size_key(font_size), spacing_key(letter_spacing), tabular};
}

FontContext::FontContext() : m_shaper(std::make_unique<Shaper>()) {}
// The destructor and the moves are defined here because they need the complete Shaper type.
FontContext::~FontContext() = default;
FontContext::FontContext(FontContext&&) noexcept = default;
FontContext& FontContext::operator=(FontContext&&) noexcept = default;

FontContext make_font_context() {
    embedded_face(); // loads the embedded font now rather than in the first frame
    return FontContext();
}

// The reference points into the cache. A later miss may clear the cache, so callers must not hold
// it across another layout call.
const TextLayout& text_layout(FontContext& fonts, std::string_view text, float font_size,
                              float letter_spacing, bool tabular) {
    const TextLayoutKeyView key{text, size_key(font_size), spacing_key(letter_spacing), tabular};
    if (auto it = fonts.m_cache.find(key); it != fonts.m_cache.end())
        return it->second;
    // The cache is emptied as a whole before the new layout is added, so the entry returned below
    // is not affected.
    if (fonts.m_cache.size() > TEXT_LAYOUT_CACHE_LIMIT)
        fonts.m_cache.clear();
    // Laid out at the key's size and spacing, so that a cached layout does not depend on which of
    // the sizes sharing its key came first.
    TextLayout layout =
        fonts.m_shaper->lay_out(text, key.size_x100 / 100.0, key.spacing_x100 / 100.0, tabular);
    return fonts.m_cache
        .emplace(TextLayoutKey{std::string(text), key.size_x100, key.spacing_x100, tabular},
                 std::move(layout))
        .first->second;
}

const TextLayout& draw_layout(FontContext& fonts, draw::DisplayList& list, const draw::Transform& transform,
                              std::string_view text, double x, double y, float font_size,
                              float letter_spacing, bool tabular, const draw::Rgba& colour) {
    const TextLayout& layout = text_layout(fonts, text, font_size, letter_spacing, tabular);
    const draw::Transform placed = transform * draw::Transform::translation(x, y);
    for (const TextLine& line : layout.lines) {
        for (const LaidOutRun& run : line.runs) {
            // The glyphs are copied into a vector taken from the list, which leaves the cached
            // layout intact for later draws. Their y values already count from the top of the
            // text, so the y passed in is that top and not the baseline.
            std::vector<draw::Glyph> glyphs = draw::take_glyphs(list);
            glyphs.assign(run.glyphs.begin(), run.glyphs.end());
            draw::push_glyph_run(list, run.font, placed, colour, run.font_size, std::move(glyphs));
        }
    }
    return layout;
}

} // namespace text

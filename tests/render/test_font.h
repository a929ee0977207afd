/*
 * Reads one font file once and maps characters to its glyph ids, so an id from glyph_of belongs in
 * runs drawn with test_font.
 */
#pragma once

#include "draw/display_list.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <fstream>
#include <iterator>
#include <vector>

namespace render_test {

// The program's font read from the source tree, for glyph runs in rasteriser tests.
inline const draw::FontRef& test_font() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::ifstream in(QUILLON_SOURCE_DIR "/assets/fonts/UncutSans-Regular.otf", std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    }();
    static const draw::FontRef font{draw::make_font_data(bytes), 0};
    return font;
}

// Gives 0, FreeType's missing-glyph index, for a character the font lacks.
inline std::uint32_t glyph_of(char32_t c) {
    FT_Library lib;
    FT_Face face;
    FT_Init_FreeType(&lib);
    const auto& bytes = test_font().data->bytes;
    // FreeType reads these bytes in place, so they must outlive the face; the static font keeps
    // them.
    FT_New_Memory_Face(lib, bytes.data(), FT_Long(bytes.size()), 0, &face);
    const std::uint32_t id = FT_Get_Char_Index(face, c);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return id;
}

} // namespace render_test

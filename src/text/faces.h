#pragma once

#include "draw/display_list.h"

#include <hb.h>

#include <cstdint>
#include <span>

namespace text {

// The bytes of the program's own font, "Uncut Sans" Regular, compiled into the program.
std::span<const std::uint8_t> embedded_font_bytes();

// A font face ready for shaping. Faces are loaded once per process, never change and are never
// freed, so every thread may use them.
struct Face {
    draw::FontRef font;
    hb_font_t* hb = nullptr; // immutable, at a scale of one unit per font unit
    double units_per_em = 1000;
    double ascender = 0;  // above the baseline, font units
    double descender = 0; // below the baseline, negative, font units
    double line_gap = 0;

    bool has_glyph(char32_t c) const;
};

// Any thread. The embedded font's face.
const Face& embedded_face();

// Any thread. A system font (found through fontconfig) that has a glyph for the character, or null
// when none has one. Answers are remembered for the rest of the run.
const Face* system_face_for(char32_t c);

} // namespace text

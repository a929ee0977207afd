/*
 * Turns text rows into coloured cells and pad hit times into brightness for the scenes. Painting
 * counts characters rather than bytes, so multi-byte characters in a row do not shift what follows
 * them.
 */
#include "square/scene_paint.h"

#include "square/grid.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace square {

namespace {

constexpr double VISIBLE = 0.02;

bool starts_character(char byte) {
    // Continuation bytes of UTF-8 belong to the character before them.
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

int character_count(std::string_view row) {
    return int(std::count_if(row.begin(), row.end(), starts_character));
}

} // namespace

// Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2.
int round_half_up(double value) {
    return trunc_to_int(std::floor(value + 0.5));
}

double pad_glow(double now_ms, const PadTimes& last_hit, const PadStrengths& strength, int pad,
                double length_ms) {
    const auto p = std::size_t(pad);
    // With length 400, a hit of strength 0.5 glows 0.75 × 0.5 = 0.375 after 100 ms. The clamp
    // gives a pad never hit 0.
    const double glow = std::clamp(1 - (now_ms - last_hit[p]) / length_ms, 0.0, 1.0);
    return strength[p] ? glow * *strength[p] : glow;
}

void paint_sprite_rows(SquareFrame& cells, std::span<const std::string_view> rows, double row_offset,
                       double column_offset, std::uint32_t colour, double level, bool mirrored) {
    for (std::size_t n = 0; n < rows.size(); ++n) {
        const std::string_view text = rows[n];
        const int row = round_half_up(double(n) + row_offset);
        const int count = character_count(text);
        int j = -1;
        for (char ch : text) {
            // Skipping continuation bytes keeps j in step with character_count, which mirroring
            // relies on: in a row of 6, character 0 goes to place 5.
            if (!starts_character(ch))
                continue;
            ++j;
            const int k = mirrored ? count - 1 - j : j;
            const int column = round_half_up(k + column_offset);
            if (ch == '#' && level > VISIBLE)
                set_cell(cells, column, row, colour, std::min(level, 1.0));
            else if (ch == '+' && 0.55 * level > VISIBLE)
                set_cell(cells, column, row, colour, std::min(0.55 * level, 1.0));
            else if (ch == 'e')
                set_cell(cells, column, row, EYE_BLACK, 1);
        }
    }
}

} // namespace square

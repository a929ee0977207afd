/*
 * Turns frames into forms that tests can compare: sets of lit cells, exact text, small pictures
 * and a golden text with colour keys. It also plays timed hits through a theme and collects the
 * frames. Cells are stored row by row, 16 to a row, so index i is column i % 16 and row i / 16
 * throughout. GoldenText gathers state as frames are added, so its text is complete only after the
 * last add_frame.
 */
#include "square_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace square_test {

using namespace square;

// Only the lit flag counts, so a cell that is lit with alpha 0 is still in the set.
CellSet lit_cells(const SquareFrame& frame) {
    CellSet cells;
    for (std::size_t i = 0; i < frame.size(); ++i)
        if (frame[i].lit)
            cells.insert({int(i % 16), int(i / 16)});
    return cells;
}

CellSet lit_cells(const SquareFrame& frame, std::uint32_t colour) {
    CellSet cells;
    for (std::size_t i = 0; i < frame.size(); ++i)
        if (frame[i].lit && frame[i].colour == colour)
            cells.insert({int(i % 16), int(i / 16)});
    return cells;
}

CellSet cells_of(const std::vector<GridPoint>& points) {
    CellSet cells;
    for (const GridPoint& p : points)
        cells.insert({int(p.column), int(p.row)});
    return cells;
}

// Drawing also advances the state, for example its mood and its spark list, so a second call with
// the same time is not sure to start from the same state.
SquareFrame frame_at(SquareState& state, double now_ms) {
    SquareFrame frame;
    draw_square(frame, state, now_ms);
    return frame;
}

std::string frame_text(const SquareFrame& frame) {
    std::string text;
    for (int row = 0; row < 16; ++row) {
        for (int column = 0; column < 16; ++column) {
            const SquareCell& cell = frame[std::size_t(row * 16 + column)];
            char token[32];
            // Both branches give 12 characters for an alpha below 10 (six digits, a colon and five
            // for the alpha), which keeps the columns aligned. Alphas that differ only past the
            // third decimal read the same.
            if (cell.lit)
                std::snprintf(token, sizeof token, "%06x:%.3f", unsigned(cell.colour), cell.alpha);
            else
                std::snprintf(token, sizeof token, "%-12s", ".");
            text += token;
            text += column < 15 ? " " : "\n";
        }
    }
    return text;
}

// Compares exactly, without tolerance, and includes the alpha and colour of unlit cells, so it is
// stricter than comparing frame_text.
bool same_cells(const SquareFrame& a, const SquareFrame& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].lit != b[i].lit || a[i].alpha != b[i].alpha || a[i].colour != b[i].colour)
            return false;
    return true;
}

std::string picture(const SquareFrame& frame, const Legend& legend) {
    std::string text;
    for (int row = 0; row < 16; ++row) {
        for (int column = 0; column < 16; ++column) {
            const SquareCell& cell = frame[std::size_t(row * 16 + column)];
            char ch = '.';
            if (cell.lit) {
                const auto it = legend.find(cell.colour);
                // A colour missing from the legend shows as "*", so it stands out in a picture and
                // is not taken for an unlit cell.
                ch = it == legend.end() ? '*' : it->second;
                // Only upper-case legend letters show the level; a colour keyed in lower case
                // looks the same at any alpha.
                if (cell.alpha < 0.5 && ch >= 'A' && ch <= 'Z')
                    ch = char(ch - 'A' + 'a');
            }
            text += ch;
        }
        text += '\n';
    }
    return text;
}

// Ends each row with a newline, the last one too, to match what picture() returns.
std::string picture_rows(std::initializer_list<std::string_view> rows) {
    std::string text;
    for (std::string_view row : rows) {
        text += row;
        text += '\n';
    }
    return text;
}

std::vector<SquareFrame> play_frames(SquareTheme theme, const std::vector<TimedHit>& hits,
                                     const std::vector<double>& frame_times) {
    SquareState state = new_square_state(0, SEED);
    set_square_theme(state, theme);
    std::vector<SquareFrame> frames;
    std::size_t next = 0;
    for (double now : frame_times) {
        // Hits must be sorted by time, since the index only moves forward and plays each hit once.
        // A hit at the very time of a frame is played before it, and hits after the last frame are
        // not played.
        for (; next < hits.size() && hits[next].ms <= now; ++next)
            square_on_hit(state, hits[next].pad, hits[next].ms, hits[next].strength);
        frames.push_back(frame_at(state, now));
    }
    return frames;
}

// Looks among the pad colours first, then the fixed greys and the eye. Any other colour gets a
// capital letter in order of first appearance, so the keys depend on the order in which frames are
// added.
std::string GoldenText::key_of(std::uint32_t colour) {
    for (std::size_t p = 0; p < PAD_COLORS.size(); ++p)
        if (PAD_COLORS[p] == colour)
            return std::to_string(p);
    switch (colour) {
    case FACE_GREY:
        return "g";
    case SLEEP_GREY:
        return "z";
    case EYE_BLACK:
        return "e";
    case GROUND_GREY:
        return "d";
    }
    auto it = std::find(m_others.begin(), m_others.end(), colour);
    if (it == m_others.end())
        it = m_others.insert(m_others.end(), colour);
    // The 27th other colour starts again at A, so letters are unique only for the first 26.
    return std::string(1, char('A' + (it - m_others.begin()) % 26));
}

void GoldenText::add_frame(std::string_view title, const SquareFrame& frame) {
    m_frames += title;
    m_frames += '\n';
    for (int row = 0; row < 16; ++row) {
        for (int column = 0; column < 16; ++column) {
            const SquareCell& cell = frame[std::size_t(row * 16 + column)];
            if (column > 0)
                m_frames += ' ';
            if (!cell.lit) {
                m_frames += "...";
                continue;
            }
            char alpha[8];
            // The clamp keeps the value within two hex digits: 0.5 gives 127.5, which rounds to
            // 128 and prints as 80. With a one-character key a lit cell is three wide, like the
            // dots of an unlit one.
            std::snprintf(alpha, sizeof alpha, "%02x",
                          unsigned(std::lround(std::clamp(cell.alpha, 0.0, 1.0) * 255)));
            m_frames += key_of(cell.colour) + alpha;
        }
        m_frames += '\n';
    }
}

std::string GoldenText::text(std::string_view heading) const {
    std::string out = "# ";
    out += heading;
    out += "\n# colours:";
    // Lists only the lettered colours, using the same modulo as key_of so that both give a colour
    // the same letter.
    for (std::size_t i = 0; i < m_others.size(); ++i) {
        char entry[16];
        std::snprintf(entry, sizeof entry, " %c=%06x", char('A' + i % 26), unsigned(m_others[i]));
        out += entry;
    }
    out += "\n";
    return out + m_frames;
}

} // namespace square_test

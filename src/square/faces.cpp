/*
 * Turns named eye and mouth shapes into lists of grid points and the sleeping Z letters into a map
 * of intensities, leaving colour to the caller. Each shape is a small text picture that
 * points_from_rows places at a fixed corner, and face_points joins two eyes and a mouth into one
 * list. The sleeping and waking faces skip the names and place their own rows. Whatever moves is
 * worked out from the time passed in, so equal times give equal pictures.
 */
#include "square/faces.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

namespace square {

namespace {

constexpr int EYE_ROW = 4;
constexpr int EYE_COLUMN = 3;
// Puts the right eye on columns 9 to 12. With the left eye on 3 to 6 and the mouth on 2 to 13, the
// face is centred between columns 7 and 8.
constexpr int RIGHT_EYE_SHIFT = 6;
constexpr int MOUTH_ROW = 9;
constexpr int MOUTH_COLUMN = 2;

} // namespace

std::vector<GridPoint> eye_shape(std::string_view name) {
    // Blank rows in the pictures are deliberate padding: every eye shares one corner, so a closed
    // eye needs two empty rows to sit at the bottom.
    auto eye = [](std::string_view a, std::string_view b, std::string_view c) {
        return points_from_rows({a, b, c}, EYE_ROW, EYE_COLUMN);
    };
    if (name == "open")
        return eye(".##.", ".##.", ".##.");
    if (name == "side")
        return eye("....", "..##", "..##");
    if (name == "sideL")
        return eye("....", "##..", "##..");
    if (name == "happy")
        return eye(".##.", "#..#", "....");
    if (name == "round")
        return eye("####", "#..#", "####");
    if (name == "closed")
        return eye("....", "....", "####");
    if (name == "x")
        return eye("#..#", ".##.", "#..#");
    return eye(".#..", "###.", ".#..");
}

std::vector<GridPoint> mouth_shape(std::string_view name) {
    auto mouth = [](std::string_view a, std::string_view b, std::string_view c, std::string_view d) {
        return points_from_rows({a, b, c, d}, MOUTH_ROW, MOUTH_COLUMN);
    };
    if (name == "grin")
        return mouth("..########..", "..########..", "...######...", "....####....");
    if (name == "o")
        return mouth(".....##.....", "....#..#....", "....#..#....", ".....##.....");
    if (name == "smile")
        return mouth("##........##", ".##......##.", "..########..", "...######...");
    if (name == "flat")
        return mouth("............", "............", "....####....", "............");
    return mouth("............", "..##....##..", "...######...", "............");
}

std::vector<GridPoint> face_points(std::string_view left_eye, std::string_view right_eye,
                                   std::string_view mouth) {
    std::vector<GridPoint> points = eye_shape(left_eye);
    // The right eye is moved, not mirrored, so "side" makes both eyes look the same way.
    for (const GridPoint& p : eye_shape(right_eye))
        points.push_back({p.row, p.column + RIGHT_EYE_SHIFT});
    for (const GridPoint& p : mouth_shape(mouth))
        points.push_back(p);
    return points;
}

std::vector<GridPoint> sleeping_face_cells(double t) {
    std::vector<GridPoint> points = points_from_rows({"###...###"}, 7, 3);
    // One breath lasts 5200 ms: mouth open until 2500, then a flat line. Every second cycle
    // replaces part of the rest, between 3000 and 4600, with a wiggle.
    const double c = positive_mod(t, 5200);
    const bool odd_cycle = trunc_to_int(t / 5200) % 2 != 0;
    std::vector<GridPoint> mouth;
    if (c < 2500) {
        mouth = points_from_rows({".##.", "#..#", ".##."}, 10, 6);
    } else if (odd_cycle && c > 3000 && c < 4600) {
        constexpr int WIGGLE[4] = {0, +1, 0, -1};
        // A step lasts 160 ms. At t = 9000 the cycle number is 1 and c is 3800, so the step is 800
        // / 160 = 5, 5 % 4 = 1, and the mouth sits one column to the right.
        const int v = WIGGLE[trunc_to_int((c - 3000) / 160) % 4];
        auto at = [v](std::uint32_t row, int column) { return GridPoint{row, std::uint32_t(column + v)}; };
        mouth = {at(10, 5), at(11, 6), at(11, 7), at(11, 8), at(10, 9)};
    } else {
        mouth = points_from_rows({"#####"}, 11, 5);
    }
    points.insert(points.end(), mouth.begin(), mouth.end());
    return points;
}

std::vector<GridPoint> wake_face_points(double t) {
    const int lift = t < 160 ? 1 : 0;
    std::vector<GridPoint> points = points_from_rows({"####..####", "#..#..#..#", "####..####"}, 4 - lift, 3);
    const std::vector<GridPoint> mouth = points_from_rows({".##.", "#..#", "#..#", ".##."}, 9 - lift, 6);
    points.insert(points.end(), mouth.begin(), mouth.end());
    return points;
}

CellOverlay sleep_z_sprites(double t, double x0, double y0) {
    static constexpr std::string_view SMALL[] = {"###", "..#", ".#.", "###"};
    static constexpr std::string_view MEDIUM[] = {"####", "..#.", ".#..", "####"};
    static constexpr std::string_view BIG[] = {"#####", "...#.", "..#..", ".#...", "#####"};

    CellOverlay overlay;
    // The second letter runs half a cycle away from the first, so one is high up while the other
    // is low.
    for (double shift : {0.0, 1300.0}) {
        const double p = positive_mod(t + shift, 2600) / 2600;
        // Fades in over the first 15% and out over the last 30%. Brightness is zero at both ends
        // of the cycle, which hides the jump from the top back to the start.
        const double fade = p < 0.15 ? p / 0.15 : p > 0.7 ? 1 - (p - 0.7) / 0.3 : 1;
        using Rows = std::span<const std::string_view>;
        const Rows sprite = p < 0.3 ? Rows(SMALL) : p < 0.62 ? Rows(MEDIUM) : Rows(BIG);
        const int first_column = round_to_int(x0 + 2.5 * p + 1.4 * std::sin(2.2 * std::numbers::pi * p));
        // The height is tracked by the bottom row, so a letter that changes size grows upward.
        // With y0 = 7 and p = 1/3 the bottom is row 4, and the medium letter, four rows tall,
        // starts at row 1.
        const int last_row = round_to_int(y0 - 9 * p);
        const int top_row = last_row - int(sprite.size()) + 1;
        for (std::size_t r = 0; r < sprite.size(); ++r)
            for (std::size_t c = 0; c < sprite[r].size(); ++c) {
                const int column = first_column + int(c);
                const int row = top_row + int(r);
                // Letters may climb out of the grid: with y0 = 7 and p = 0.8 the big one spans
                // rows -4 to 0 and just its last row is kept.
                if (sprite[r][c] != '#' || !in_grid(column, row))
                    continue;
                auto& cell = overlay.cells[cell_index(column, row)];
                // Where the two letters cross, the brighter value is kept instead of the sum, so
                // no cell goes above 0.85.
                cell = std::max(cell.value_or(0.0), 0.85 * fade);
            }
    }
    return overlay;
}

} // namespace square

// The Drummer theme: a player behind a kit of hi-hat, crash, snare, rim and bass drum. Every piece
// glows when its pad is played, the sticks strike it, the kick and 808 thump the player and ring
// around the bass drum, a Clap throws both arms up and the Shaker rattles at the edge.
#include "square/drummer.h"
#include "square/grid.h"
#include "square/theme.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace square {

namespace {

using Rows = std::initializer_list<std::string_view>;

constexpr std::string_view CYMBAL[] = {"####"};
constexpr std::string_view CRASH_A[] = {"###.", "...#"};
constexpr std::string_view CRASH_B[] = {".###", "#..."};
constexpr std::string_view SNARE[] = {"####", "####"};
constexpr std::string_view RIM[] = {"###", "###"};
// Painted from row 10 and column 5, so the middle of the drum falls on column 8, row 12. ring()
// measures its distances from that same cell, so moving one means moving the other.
constexpr std::string_view BASS[] = {".#####.", "#######", "###.###", "#######", ".#####."};
constexpr std::string_view HEAD[] = {".###.", "#####", "#e#e#"};
constexpr std::string_view BODY[] = {"#####", ".###.", ".###."};

constexpr double VISIBLE = 0.02;

struct Point {
    int column;
    int row;
};

// Where the stick of a stroke lands; the Clap's two sticks meet above the player's head.
Point stroke_target(int pad, bool first) {
    // The side matters only in the default case, which serves the Clap. 808 and Kick would land
    // there too, but on_hit never makes a stroke for them.
    switch (pad) {
    case PAD_SHAKER:
        return {14, 3};
    case PAD_CRASH:
        return {12, 2};
    case PAD_HAT:
    case PAD_OPEN_HAT:
        return {3, 2};
    case PAD_RIM:
        return {12, 8};
    case PAD_SNARE:
        return {3, 8};
    default:
        return first ? Point{7, 0} : Point{9, 0};
    }
}

void line(SquareFrame& out, Point from, Point to) {
    // The longer of the two distances gives the number of steps, so neighbouring cells touch and
    // both ends are lit. From (6, 5) to (3, 8) that is 3 steps: (6, 5), (5, 6), (4, 7), (3, 8).
    // The floor of 1 keeps the division valid when both points are the same.
    const int n = std::max({std::abs(to.column - from.column), std::abs(to.row - from.row), 1});
    for (int k = 0; k <= n; ++k)
        set_cell(out, round_half_up(from.column + double(to.column - from.column) * k / n),
                 round_half_up(from.row + double(to.row - from.row) * k / n), FACE_GREY, 1);
}

void arm(SquareFrame& out, const std::optional<Stroke>& stroke, Point shoulder, Point rest, bool first,
         double t) {
    // A stroke is not cleared after its 150 ms. It stays in the scene until the next hit for that
    // stick replaces it, and its age alone sends the arm back to rest.
    if (!stroke || t - stroke->start_ms >= 150) {
        line(out, shoulder, rest);
        return;
    }
    const Point target = stroke_target(stroke->pad, first);
    line(out, shoulder, target);
    // The struck point takes a lightened pad colour. A Clap has no such tip, because draw() adds
    // its flash separately.
    if (stroke->pad != PAD_CLAP)
        set_cell(out, target.column, target.row, lighten(PAD_COLORS[std::size_t(stroke->pad)], 0.5), 1);
}

// Lights every still unlit cell of the rows and columns whose distance from the bass drum's centre
// lies within width of radius.
void ring(SquareFrame& out, int row0, int column0, int column1, double radius, double width,
          std::uint32_t colour, double alpha) {
    if (alpha <= VISIBLE)
        return;
    for (int row = row0; row < GRID_SIZE; ++row)
        for (int column = column0; column <= column1; ++column) {
            // A row counts as 1.2 columns, which makes the ring slightly flatter than it is wide.
            // With radius 5.25 and width 0.55, column 3 of row 12 is lit (distance 5), and so is
            // column 8 of row 8 (distance 4.8).
            const double dy = (row - 12) * 1.2;
            const double dx = column - 8;
            const double d = std::sqrt(dy * dy + dx * dx);
            // Cells that are already lit are left alone, so the kit has to be painted before the
            // rings or they would run across it. Width is measured to each side of the radius, so
            // the band is twice as thick.
            if (std::abs(d - radius) < width && !out[cell_index(column, row)].lit)
                set_cell(out, column, row, colour, std::min(alpha, 1.0));
        }
}

std::unique_ptr<ThemeScene> make_drummer() {
    return std::make_unique<DrummerTheme>();
}

} // namespace

// The pad is used as an index unchecked and must lie in 0 to PAD_COUNT - 1. Each stick remembers
// just its latest stroke, so a Snare right after a Hat takes the left stick away from the cymbal,
// while the glow of the Hat goes on from last_hit.
void DrummerTheme::on_hit(int pad, double t, double hit_strength, XorShift64&) {
    last_hit[std::size_t(pad)] = t;
    strength[std::size_t(pad)] = hit_strength;
    switch (pad) {
    case PAD_HAT:
    case PAD_OPEN_HAT:
    case PAD_SNARE:
        first = Stroke{pad, t};
        break;
    case PAD_SHAKER:
    case PAD_CRASH:
    case PAD_RIM:
        second = Stroke{pad, t};
        break;
    case PAD_CLAP:
        first = second = Stroke{pad, t};
        break;
    default: // 808 and Kick play the bass drum, with the foot
        break;
    }
}

void DrummerTheme::draw(SquareFrame& out, double t, XorShift64&) {
    out = unlit_frame();
    const auto glow = [&](int pad, double length) { return pad_glow(t, last_hit, strength, pad, length); };
    const auto since = [&](int pad) { return t - last_hit[std::size_t(pad)]; };

    // One row down for 110 ms after a Kick or 160 ms after an 808. Head, body and shoulders all
    // add u, so the player moves in one piece while the kit stays in place.
    const int u = since(PAD_KICK) < 110 || since(PAD_808) < 160 ? 1 : 0;

    for (int row = 2; row <= 7; ++row) {
        set_cell(out, 2, row, GROUND_GREY, 1);
        set_cell(out, 13, row, GROUND_GREY, 1);
    }
    for (int column : {1, 4, 12, 14})
        set_cell(out, column, 10, GROUND_GREY, 1);

    // Hi-hat: the top cymbal opens upward for an Open hat and closes onto the bottom one for a Hat.
    const double hat = std::max(glow(PAD_HAT, 160), glow(PAD_OPEN_HAT, 300));
    // The later of the two pads sets the colour, and it keeps doing so after the glow has faded.
    // Equal times give the Hat colour.
    std::uint32_t hat_colour = last_hit[PAD_OPEN_HAT] > last_hit[PAD_HAT] ? 0xEDEBE3 : 0xFFE42F;
    if (hat > 0.5)
        hat_colour = lighten(hat_colour, 0.3);
    // Row 1 is the resting place. An Open hat lifts the cymbal to row 0 for 300 ms and a Hat
    // pushes it down one row for 90 ms, so a Hat alone gives row 2, and a Hat shortly after an
    // Open hat gives 0 + 1 = row 1.
    const int top = (since(PAD_OPEN_HAT) < 300 ? 0 : 1) + (since(PAD_HAT) < 90 ? 1 : 0);
    paint_sprite_rows(out, CYMBAL, top, 1, hat_colour, 0.6 + 0.4 * hat, false);
    paint_sprite_rows(out, CYMBAL, 2, 1, 0xFFE42F, 0.4, false);

    const double crash = glow(PAD_CRASH, 400);
    // The two tilts swap every 70 ms: the first from 0 to 70 ms, the second from 70 to 140 ms, and
    // so on. Testing the glow first brings the cymbal back to the first tilt once the glow is
    // gone.
    const bool crash_b = crash > 0 && trunc_to_int(since(PAD_CRASH) / 70) % 2 == 1;
    paint_sprite_rows(out, crash_b ? std::span<const std::string_view>(CRASH_B) : CRASH_A, 1, 11,
                      crash > 0.7 ? 0x7AA0E4 : 0x2261D2, 0.6 + 0.4 * crash, false);

    const double snare = glow(PAD_SNARE, 160);
    // The drum sits one row lower for the first 70 ms, as if pressed down by the stick. Its
    // brightness rests at 0.6 and the glow adds up to 0.4 for a full hit; the other pieces use the
    // same formula.
    paint_sprite_rows(out, SNARE, since(PAD_SNARE) < 70 ? 9 : 8, 1, snare > 0.6 ? 0xBDE480 : 0x9AD63B,
                      0.6 + 0.4 * snare, false);

    const double rim = glow(PAD_RIM, 160);
    paint_sprite_rows(out, RIM, since(PAD_RIM) < 70 ? 9 : 8, 12, rim > 0.6 ? 0x91B7F4 : 0x5590EE,
                      0.6 + 0.4 * rim, false);

    const double boom = glow(PAD_808, 400);
    const double bass = std::max(glow(PAD_KICK, 200), boom);
    std::uint32_t bass_colour =
        last_hit[PAD_808] > last_hit[PAD_KICK] ? PAD_COLORS[PAD_808] : PAD_COLORS[PAD_KICK];
    if (bass > 0.6)
        bass_colour = lighten(bass_colour, 0.3);
    paint_sprite_rows(out, BASS, 10, 5, bass_colour, 0.6 + 0.4 * bass, false);

    // The ring has its own, longer glow of 260 ms, so it can outlast the 200 ms glow of the drum.
    // It waits until the glow is below 0.9 and then widens as the glow falls: at 0.5 the radius is
    // 4 + 2.5 × 0.5 = 5.25 and the alpha 0.25.
    const double kick = glow(PAD_KICK, 260);
    if (kick > 0 && kick < 0.9)
        ring(out, 8, 2, 14, 4 + 2.5 * (1 - kick), 0.55, PAD_COLORS[PAD_KICK], 0.5 * kick);
    // The 808 ring spans the full width and grows to radius 7. It comes second, so it fills just
    // the cells the Kick ring left unlit.
    if (boom > 0)
        ring(out, 9, 0, GRID_SIZE - 1, 4 + 3 * (1 - boom), 0.6, PAD_COLORS[PAD_808], 0.6 * boom);

    paint_sprite_rows(out, HEAD, 2 + u, 6, FACE_GREY, 1, false);
    set_cell(out, 8, 5 + u, FACE_GREY, 1);
    paint_sprite_rows(out, BODY, 5 + u, 6, FACE_GREY, 1, false);

    // The shoulders are the two ends of the body's top row and sink with it. The resting hands
    // stay on row 8, and so do the stroke targets on their own rows.
    arm(out, first, {6, 5 + u}, {5, 8}, true, t);
    arm(out, second, {10, 5 + u}, {11, 8}, false, t);

    if (const double e = since(PAD_CLAP); e < 260) {
        const double p = e / 260;
        // The flash fades in a straight line from the strength of the Clap, with 1 standing in
        // when no strength is recorded.
        const double a = (1 - p) * strength[PAD_CLAP].value_or(1);
        if (a > VISIBLE) {
            const std::uint32_t flash = PAD_COLORS[PAD_CLAP];
            const double alpha = std::min(a, 1.0);
            const int near_row = round_half_up(-2 * p); // row 0 for the first quarter, then above the grid
            // Four sparks spread from column 8. The near pair starts at columns 6 and 10, the far
            // pair at 5 and 11; the far pair stays on row 0 and ends near columns 2 and 14.
            set_cell(out, round_half_up(8 - 2 * (1 + p)), near_row, flash, alpha);
            set_cell(out, round_half_up(8 + 2 * (1 + p)), near_row, flash, alpha);
            set_cell(out, round_half_up(8 - 3 * (1 + p)), 0, flash, alpha);
            set_cell(out, round_half_up(8 + 3 * (1 + p)), 0, flash, alpha);
        }
    }

    if (const double e = since(PAD_SHAKER); e < 200) {
        // Gives 0, 1, 0, 1 over the 200 ms, so the two cells jump between rows 3 to 4 and rows 4
        // to 5 in steps of 50 ms.
        const int n = trunc_to_int(e / 50) % 2;
        set_cell(out, 15, 3 + n, PAD_COLORS[PAD_SHAKER], 1);
        set_cell(out, 15, 4 + n, PAD_COLORS[PAD_SHAKER], 0.6);
    }
}

// What this theme remembers sits in the DrummerTheme built by make_drummer, which is why the table
// names a factory beside the scene functions.
const ThemeRules DRUMMER_RULES = {
    .on_hit = scene_on_hit,
    .draw = scene_draw,
    .make_scene = make_drummer,
    .records_sleep = false,
    .tires = false,
};

} // namespace square

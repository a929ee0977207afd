// The Fighters theme's picture: health bars, ground, the two fighters, flying blasts and sparks,
// all shaken sideways for a moment by a Crash, a Clap or a landing blast.
#include "square/fighters.h"
#include "square/grid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string_view>

namespace square {

namespace {

// A pool of rows shared by the poses, drawn for fighter 1, who faces right. draw_fighter reads
// eight characters from each row, so a new one must be exactly that wide. Row 5 is blank and
// serves as empty space above a low pose.
constexpr std::array<std::string_view, 19> SPRITE_ROWS = {
    "..##....", "..##.#..", ".####...", ".#..#...", "#....#..", "........", "##......",
    "#######.", ".#####..", ".##.....", "####....", "..#.#...", ".#...#..", "..###...",
    "..######", ".#......", "#.......", ".######.", ".#######",
};

// The order must match POSES, which is indexed by the value of the pose.
enum class Pose : std::uint8_t { Stance, Bounce, Jab, Punch, Block, Blast, Kick, Duck, Hurt, Down };

using PoseRows = std::array<int, 7>;
// Seven indexes into SPRITE_ROWS per pose, from top to bottom. Bounce starts with blank row 5 and
// has one torso row less than stance, so the head drops a row while the feet stay put.
constexpr std::array<PoseRows, 10> POSES = {{
    {0, 1, 2, 0, 0, 3, 4},    // stance
    {5, 0, 1, 2, 0, 3, 4},    // bounce
    {0, 0, 17, 0, 0, 3, 4},   // jab
    {0, 0, 18, 0, 0, 3, 4},   // punch
    {13, 13, 2, 0, 0, 3, 4},  // block
    {0, 0, 8, 1, 0, 3, 4},    // blast
    {0, 1, 2, 0, 14, 15, 16}, // kick
    {5, 5, 0, 1, 2, 3, 4},    // duck
    {9, 9, 10, 9, 0, 11, 12}, // hurt
    {5, 5, 5, 5, 5, 6, 7},    // down
}};

// The sprites cover columns 1 to 8 and 7 to 14, so the two fighters share columns 7 and 8, where a
// reaching arm or leg meets the opponent.
constexpr std::array<int, 2> BASE_COLUMN = {1, 7};
constexpr std::array<std::uint32_t, 2> OWN_COLOUR = {0xFF5526, 0x9AD63B};
constexpr double HURT_MS = 180;
constexpr double HURT_FLASH_MS = 90;
constexpr double BOUNCE_MS = 110;
constexpr double SHAKE_MS = 120;
constexpr double ROUND_FILL_MS = 300;
constexpr double SPARK_MS = 260;
constexpr double VISIBLE = 0.02;

// Lights a cell moved by the shake; cells that leave the grid are skipped.
struct Painter {
    SquareFrame& out;
    int shake;
    void operator()(int column, int row, std::uint32_t colour, double alpha) const {
        set_cell(out, column + shake, row, colour, alpha);
    }
};

int shake_of(const FightersTheme& scene, double t) {
    const double e = t - scene.shake_ms;
    if (e < 0 || e >= SHAKE_MS)
        return 0;
    // Three steps of 40 ms: left, right, left. Bars, ground, fighters, shots and sparks go through
    // the same Painter, so the picture moves as a whole.
    return trunc_to_int(e / 40) % 2 == 1 ? +1 : -1;
}

Pose pose_of_move(Move move) {
    switch (move) {
    case Move::Jab:
        return Pose::Jab;
    case Move::Punch:
        return Pose::Punch;
    case Move::Block:
        return Pose::Block;
    case Move::Blast:
        return Pose::Blast;
    case Move::Kick:
        return Pose::Kick;
    case Move::Duck:
        return Pose::Duck;
    case Move::Stance:
    // A jump has no fixed pose here because it depends on how far the jump has got; draw_fighter
    // works it out.
    case Move::Jump:
        break;
    }
    return Pose::Stance;
}

void draw_bars(const Painter& paint, const FightersTheme& scene, double t) {
    const double into_round = t - scene.round_ms;
    std::array<int, 2> shown = scene.health;
    // For the first 300 ms of a round both bars show the filling animation in place of the real
    // health. After 100 ms that is floor(7 × 100 / 300 + 0.5) = 2 steps. It works on a copy, so
    // the scene keeps its values.
    if (into_round >= 0 && into_round < ROUND_FILL_MS)
        shown.fill(trunc_to_int(std::floor(FULL_HEALTH * into_round / ROUND_FILL_MS + 0.5)));
    for (int k = 0; k < FULL_HEALTH; ++k) {
        // Both bars drain towards their own edge of the grid. Lost steps stay dimly lit at 0.18,
        // so the full length remains visible.
        paint(k, 1, OWN_COLOUR[0], shown[0] >= k + 1 ? 1 : 0.18);
        paint(15 - k, 1, OWN_COLOUR[1], shown[1] >= k + 1 ? 1 : 0.18);
    }
}

void draw_fighter(const Painter& paint, const FightersTheme& scene, int which, double t) {
    const Fighter& f = scene.fighters[std::size_t(which)];
    const double e = t - f.move_ms;
    // A finished move is still stored in the fighter and just counts as Stance here, since drawing
    // may not change the scene.
    Pose pose = e > move_length_ms(f.move) ? Pose::Stance : pose_of_move(f.move);
    int lift = 0;
    if (f.move == Move::Jump && e <= move_length_ms(Move::Jump)) {
        // Half a sine wave: from the ground to 4 rows up at mid-jump and back. The leg is out from
        // 100 to 320 ms, with the stance before and after.
        lift = round_half_up(4 * std::sin(std::numbers::pi * e / move_length_ms(Move::Jump)));
        pose = e >= 100 && e <= 320 ? Pose::Kick : Pose::Stance;
    }
    // One Hat makes both fighters bob, but just while they stand, so it never interrupts a move.
    if (pose == Pose::Stance && t - scene.last_hit[PAD_HAT] < BOUNCE_MS)
        pose = Pose::Bounce;

    int push = 0;
    std::uint32_t body = FACE_GREY;
    const double hurt = t - f.hurt_ms;
    // Being hurt replaces whatever the fighter was doing for 180 ms and shoves it one column away
    // from its opponent. The flash in the colour of the blow covers the first half of that time.
    if (hurt >= 0 && hurt < HURT_MS) {
        pose = Pose::Hurt;
        push = which == 0 ? -1 : +1;
        if (hurt < HURT_FLASH_MS)
            body = lighten(f.hurt_colour, 0.5);
    }
    // Checked last so that lying down wins over a move or a hurt pose. Clearing the lift puts a
    // fighter knocked out in mid-jump on the ground.
    if (scene.knock_out && scene.knock_out->fighter == which) {
        pose = Pose::Down;
        body = SLEEP_GREY;
        lift = 0;
    }

    const PoseRows& rows = POSES[std::size_t(pose)];
    bool head_done = pose == Pose::Down; // a fighter lying down shows no head colour
    for (int r = 0; r < 7; ++r) {
        const std::string_view text = SPRITE_ROWS[std::size_t(rows[std::size_t(r)])];
        const bool any = text.find('#') != std::string_view::npos;
        // The first row that is not blank counts as the head and takes the fighter's own colour;
        // the rows below take the body colour. Blank rows are passed over, so in Duck the head is
        // the third row.
        const std::uint32_t colour = any && !head_done ? OWN_COLOUR[std::size_t(which)] : body;
        head_done = head_done || any;
        for (int c = 0; c < 8; ++c) {
            if (text[std::size_t(c)] != '#')
                continue;
            // Fighter 2 is mirrored: character 0 lands on column 14 and character 7 on column 7.
            // The feet are on row 13, right above the ground.
            const int column = which == 0 ? BASE_COLUMN[0] + c : BASE_COLUMN[1] + 7 - c;
            paint(column + push, 7 + r - lift, colour, 1);
        }
    }
}

void draw_blasts(const Painter& paint, const FightersTheme& scene, double t) {
    for (const Blast& b : scene.blasts) {
        const double a = t - b.start_ms;
        if (a < 0 || a >= BLAST_FLIGHT_MS)
            continue;
        // The shot travels from column 6 to column 10. Halfway, at 140 ms, x is 8: the bright head
        // covers columns 8 and 9 on two rows, with dimmer trail cells at column 7 and column 6.
        const double x = 6 + 4 * a / BLAST_FLIGHT_MS;
        const std::uint32_t bright = lighten(b.colour, 0.3);
        for (int row : {9, 10}) {
            paint(round_half_up(x), row, bright, 1);
            paint(round_half_up(x + 1), row, bright, 1);
        }
        paint(round_half_up(x - 1), 9, b.colour, 0.5);
        paint(round_half_up(x - 2), 10, b.colour, 0.3);
    }
}

void draw_sparks(const Painter& paint, const FightersTheme& scene, double t) {
    for (const HitSpark& s : scene.sparks) {
        const double p = (t - s.start_ms) / SPARK_MS;
        if (p < 0 || p >= 1)
            continue;
        // Even the softest hit keeps 0.4 of the brightness and 0.55 of the reach. At full strength
        // and half its life, a strong spark has alpha 0.5 and reach 1.5 + 3 × 0.5 = 3, a weak one
        // reach 1.75.
        const double alpha = (0.4 + 0.6 * s.strength) * (1 - p);
        const double reach = (s.strong ? 1.5 + 3 * p : 1 + 1.5 * p) * (0.55 + 0.45 * s.strength);
        auto at = [&](double drow, double dcolumn, std::uint32_t colour, double a) {
            if (a > VISIBLE)
                paint(round_half_up(s.column + dcolumn), round_half_up(s.row + drow), colour,
                      std::min(a, 1.0));
        };
        at(0, 0, lighten(s.colour, 0.6), alpha);
        at(-reach, 0, s.colour, alpha);
        at(+reach, 0, s.colour, alpha);
        at(0, -reach, s.colour, alpha);
        at(0, +reach, s.colour, alpha);
        // A weak spark loses its diagonals after 130 ms, a strong one keeps them to the end. The
        // factor 0.7, about the cosine of 45 degrees, puts them nearly as far from the centre as
        // the straight arms.
        if (s.strong || p < 0.5) {
            const double d = 0.7 * reach;
            const std::uint32_t diagonal = lighten(s.colour, 0.3);
            for (double dr : {-d, +d})
                for (double dc : {-d, +d})
                    at(dr, dc, diagonal, 0.8 * alpha);
        }
    }
}

} // namespace

// The order sets what lies on top: shots over the fighters, sparks over the shots. The scene is
// const and a shot past its flight time is just skipped, so landing it must happen before this
// call.
void draw_fighters(SquareFrame& out, const FightersTheme& scene, double t) {
    out = unlit_frame();
    const Painter paint{out, shake_of(scene, t)};
    draw_bars(paint, scene, t);
    for (int column = 0; column < GRID_SIZE; column += 2)
        paint(column, 14, GROUND_GREY, 1);
    draw_fighter(paint, scene, 0, t);
    draw_fighter(paint, scene, 1, t);
    draw_blasts(paint, scene, t);
    draw_sparks(paint, scene, t);
}

} // namespace square

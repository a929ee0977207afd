/*
 * Follows how busy the playing is and adds short animations on top of the themes. Hits and frames
 * change the shared SquareState: the streak code may wake or exhaust the face, and the start code
 * stores a Flourish with its kind, start time, length and randomly drawn cells. Drawing changes
 * nothing: the look is worked out afresh from that stored Flourish and the time since its start,
 * so the same instant gives the same picture. Random draws therefore belong to the start of a
 * flourish, not to its frames.
 */
#include "square/flourish.h"

#include <algorithm>
#include <utility>

namespace square {

namespace {

constexpr double BUSY_IDLE_MS = 1600;
constexpr std::size_t BUSY_HITS = 7; // more than this many hits in the last 4000 ms
constexpr double TIRING_STREAK_MS = 6000;
constexpr double EXHAUSTED_MS = 1400;
constexpr double TIRED_CHANCE = 0.6;

constexpr double CRASH_ROCKETS_GAP_MS = 3000;
constexpr double CRASH_ROCKETS_CHANCE = 0.5;
constexpr double FLOURISH_GAP_MS = 7000;
constexpr std::size_t FLOURISH_HITS = 8;
constexpr double FLOURISH_CHANCE = 0.1;

// A kind is picked by a uniform index, so repeating an entry doubles its chance: Smile and
// Sparkles get 2 in 6, Glance and Rockets 1 in 6.
constexpr FlourishKind FLOURISH_KINDS[6] = {FlourishKind::Smile,    FlourishKind::Smile,
                                            FlourishKind::Glance,   FlourishKind::Rockets,
                                            FlourishKind::Sparkles, FlourishKind::Sparkles};

// These lengths must agree with the timings in the look functions. Smile fades from 1500 ms over
// 400 and Glance from 1550 over 350, so both reach zero exactly at 1900.
double duration_of(FlourishKind kind) {
    switch (kind) {
    case FlourishKind::Smile:
    case FlourishKind::Glance:
        return 1900;
    case FlourishKind::Sparkles:
        return 2000;
    case FlourishKind::Rockets:
        return 1500;
    }
    return 0;
}

// These are absolute (column, row) places on the grid, although the type is Offset. No column is
// below 2, so the one-column shift in start_flourish keeps them inside.
constexpr Offset SPARKLE_POINTS[9] = {{3, 3},  {8, 2},  {13, 4}, {2, 8},  {8, 8},
                                      {13, 9}, {4, 13}, {9, 13}, {14, 14}};

constexpr Offset DOT[] = {{0, 0}};
constexpr Offset PLUS1[] = {{0, 0}, {+1, 0}, {-1, 0}, {0, +1}, {0, -1}};
constexpr Offset PLUS2[] = {{0, 0}, {+1, 0}, {-1, 0}, {0, +1}, {0, -1}, {+2, 0}, {-2, 0}, {0, +2}, {0, -2}};
constexpr Offset TIPS[] = {{0, 0}, {+1, 0}, {-1, 0}, {0, +1}, {0, -1}, {+3, 0}, {-3, 0}, {0, +3}, {0, -3}};

constexpr std::array<std::string_view, GRID_SIZE> EXHAUSTED_ROWS = {
    "................", "................", "...#..#..#..#...", "....##....##....",
    "....##....##....", "...#..#..#..#...", "................", "................",
    "................", "................", "....########....", "...........##...",
    "................", "................", "................", "................",
};

constexpr std::array<std::string_view, GRID_SIZE> SMILE_ROWS = {
    "................", "................", "................", "....##....##....",
    "....##....##....", "....##....##....", "................", "................",
    "................", "..##........##..", "...##......##...", "....########....",
    ".....######.....", "................", "................", "................",
};

constexpr double SMILE_DROP_MS = 120; // the smile bobs down after each hit

// Sprite rows may be shorter than the grid, so the row grows to reach the column. The column must
// not be negative: the cast would turn it into a huge size.
void set_entry(CellGrid& grid, int row, int column, bool lit) {
    auto& entries = grid[std::size_t(row)];
    if (std::size_t(column) >= entries.size())
        entries.resize(std::size_t(column) + 1, false);
    entries[std::size_t(column)] = lit;
}

// Starts from the finished picture and takes parts away according to the time d: eyes alone until
// 220 ms, an opening mouth until 520, the whole face after that, with a wink between 1050 and
// 1300.
CellGrid smile_face(double d) {
    CellGrid grid = parse_sprite_rows(SMILE_ROWS);
    if (d < 220) {
        for (int row = 6; row < GRID_SIZE; ++row)
            grid[std::size_t(row)].assign(grid[std::size_t(row)].size(), false);
    } else if (d < 520) {
        // The smile opens from the middle, one column further each way per step.
        const int g = trunc_to_int((d - 220) / 300 * 8);
        // At d = 370, g is 4 and columns 4 to 11 of the mouth stay; g reaches 7 just before 520
        // ms.
        for (int row = 9; row <= 12; ++row)
            for (int column = 0; column < GRID_SIZE; ++column)
                if (column < 8 - g || column > 7 + g)
                    set_entry(grid, row, column, false);
    }
    if (d > 1050 && d < 1300) {
        for (int row = 3; row <= 5; ++row)
            for (int column = 10; column <= 11; ++column)
                set_entry(grid, row, column, false);
        // The eye was cleared first; one line on its lowest row, a cell wider on each side, now
        // shows it closed.
        for (int column = 9; column <= 12; ++column)
            set_entry(grid, 5, column, true);
    }
    return grid;
}

CellGrid glance_face(double d) {
    // The eyes look left from 400 ms and right from 900, then return to the middle at 1400; the
    // mouth stays put.
    const int e = d < 400 ? 0 : d < 900 ? -1 : d < 1400 ? +1 : 0;
    std::vector<GridPoint> points;
    for (int column : {4, 10})
        for (int row = 4; row <= 5; ++row)
            for (int dc = 0; dc < 2; ++dc)
                points.push_back({std::uint32_t(row), std::uint32_t(column + dc + e)});
    for (int column = 6; column <= 9; ++column)
        points.push_back({11, std::uint32_t(column)});
    return mark_grid_points(points);
}

void light(FlourishLook& look, int column, int row, std::uint32_t colour, double alpha) {
    if (in_grid(column, row))
        look.lights[cell_index(column, row)] = FlourishLight{colour, alpha};
}

// Each cell runs its own 1000 ms clock from its delay, so the twinkles overlap. A stage lasts 145
// ms: t = 500 gives stage 3, the widest shape, and the shapes then shrink again.
void sparkles_look(FlourishLook& look, const Flourish& f, double d) {
    constexpr int STAGES[7] = {0, 1, 2, 3, 2, 1, 0};
    for (const FlourishCell& cell : f.cells) {
        const double t = d - cell.delay_ms;
        if (t < 0 || t > 1000)
            continue;
        const int stage = STAGES[std::min(trunc_to_int(t / 145), 6)];
        for (const Offset& o : SPARKLE_SHAPES[std::size_t(stage)])
            light(look, cell.column + o.column, cell.row + o.row, cell.colour, 1);
    }
}

// Each rocket rises for 300 ms, then bursts into eight points on the edge of a growing, sagging
// box. At t = 630, r is 3, the sag 0.5 and h about 0.63, so a burst at row 5 has its rows at 3, 6
// and 9.
void rockets_look(FlourishLook& look, const Flourish& f, double d) {
    for (const FlourishCell& cell : f.cells) {
        const double t = d - cell.delay_ms;
        if (t < 0)
            continue;
        if (t < 300) {
            light(look, cell.column, round_to_int(15 - t * (15 - cell.row) / 300), cell.colour, 1);
            continue;
        }
        const double h = std::max(1 - (t - 300) / 900, 0.0);
        if (h <= 0)
            continue;
        const double r = (t - 300) / 110;
        const double sag = r > 2 ? (r - 2) * 0.5 : 0;
        const int top = round_to_int(cell.row - r + sag);
        const int middle = round_to_int(cell.row + sag);
        const int bottom = round_to_int(cell.row + r + sag);
        const int left = round_to_int(cell.column - r);
        const int right = round_to_int(cell.column + r);
        const int centre = cell.column;
        for (auto [column, row] : {std::pair{left, top},
                                   {centre, top},
                                   {right, top},
                                   {left, middle},
                                   {right, middle},
                                   {left, bottom},
                                   {centre, bottom},
                                   {right, bottom}})
            light(look, column, row, cell.colour, h);
        // Written last, since the points of a very small burst round to the centre cell and would
        // cover the highlight.
        if (r < 1.2)
            light(look, cell.column, cell.row, lighten(cell.colour, 0.55), 1);
    }
}

} // namespace

// The order matters: STAGES in sparkles_look holds indices into this array.
const std::array<std::span<const Offset>, 4> SPARKLE_SHAPES = {DOT, PLUS1, PLUS2, TIPS};

void update_busy_streak(SquareState& s, double now, bool tires) {
    const bool busy = now - s.idle_since_ms < BUSY_IDLE_MS && s.hit_times.size() > BUSY_HITS;
    if (busy) {
        // Only the first busy frame sets the start; later ones must leave it alone or the streak
        // would never grow long.
        if (!s.streak)
            s.streak_start_ms = now;
        s.streak = true;
        if (s.mood == FaceMood::Asleep)
            s.mood = FaceMood::Normal;
    } else if (s.streak) {
        s.streak = false;
        // Judged once, on the frame where the streak ends. A streak from 1000 to 7500 ms has
        // lasted 6500, so it may tire the face, until 8900. The random number is drawn only when
        // the other two tests pass.
        if (tires && now - s.streak_start_ms > TIRING_STREAK_MS && s.rng.uniform() < TIRED_CHANCE) {
            s.mood = FaceMood::Exhausted;
            s.exhausted_until_ms = now + EXHAUSTED_MS;
        }
    }
}

void start_flourish(SquareState& s, FlourishKind kind, double now) {
    Flourish f{kind, now, duration_of(kind), {}};
    if (kind == FlourishKind::Sparkles) {
        Offset points[9];
        std::copy(std::begin(SPARKLE_POINTS), std::end(SPARKLE_POINTS), points);
        // A shuffle of all nine points; taking the first n afterwards gives distinct places. It
        // relies on below(i + 1) staying within 0..i.
        for (int i = 8; i >= 1; --i)
            std::swap(points[i], points[s.rng.below(i + 1)]);
        const int n = 5 + s.rng.below(2);
        for (int k = 0; k < n; ++k) {
            FlourishCell cell{points[k].column, points[k].row, 0xFFE42F, 0};
            if (s.rng.uniform() >= 0.5)
                cell.column -= 1;
            if (s.rng.uniform() >= 0.5)
                cell.colour = PAD_COLORS[std::size_t(s.rng.below(PAD_COUNT))];
            // Starts are staggered by 170 ms per cell plus a random part, so the twinkles don't
            // fall into an even beat.
            cell.delay_ms = 170.0 * k + s.rng.below(120);
            f.cells.push_back(cell);
        }
    } else if (kind == FlourishKind::Rockets) {
        for (int k = 0; k < 3; ++k) {
            const int column = 2 + s.rng.below(12);
            const int row = 2 + s.rng.below(6);
            const std::uint32_t colour = PAD_COLORS[std::size_t(s.rng.below(PAD_COUNT))];
            f.cells.push_back({column, row, colour, 280.0 * k});
        }
    }
    s.flourish = std::move(f);
}

// A crash that misses its own chance still falls through to the general one. Both gaps count from
// the same last_flourish_ms, which is set here because start_flourish doesn't touch it. That
// function replaces whatever runs, so the caller has to check mood and running flourish first.
void maybe_start_flourish(SquareState& s, int pad, double now) {
    if (pad == PAD_CRASH && now - s.last_flourish_ms > CRASH_ROCKETS_GAP_MS &&
        s.rng.uniform() < CRASH_ROCKETS_CHANCE) {
        s.last_flourish_ms = now;
        start_flourish(s, FlourishKind::Rockets, now);
        return;
    }
    if (s.hit_times.size() >= FLOURISH_HITS && now - s.last_flourish_ms > FLOURISH_GAP_MS &&
        s.rng.uniform() < FLOURISH_CHANCE) {
        // A draw of 0.4 gives 2.4, so index 2, Glance. The draw must stay below 1 to keep the
        // index within the table.
        const FlourishKind kind = FLOURISH_KINDS[std::size_t(trunc_to_int(6 * s.rng.uniform()))];
        s.last_flourish_ms = now;
        start_flourish(s, kind, now);
    }
}

// Smile and Glance fill the face and leave the lights empty; Sparkles and Rockets do the reverse.
// Only Smile reads the state, for the time of the last hit. Its alpha is 0.5 at d = 1700.
FlourishLook flourish_look(const SquareState& s, const Flourish& f, double now) {
    FlourishLook look;
    const double d = now - f.start_ms;
    switch (f.kind) {
    case FlourishKind::Smile:
        look.face = smile_face(d);
        look.face_alpha = d > 1500 ? std::max(1 - (d - 1500) / 400, 0.0) : 1;
        look.dropped = now - s.last_hit_ms < SMILE_DROP_MS;
        break;
    case FlourishKind::Glance:
        look.face = glance_face(d);
        look.face_alpha = d <= 1550 ? std::min(d / 150, 1.0) : std::max(1 - (d - 1550) / 350, 0.0);
        break;
    case FlourishKind::Sparkles:
        sparkles_look(look, f, d);
        break;
    case FlourishKind::Rockets:
        rockets_look(look, f, d);
        break;
    }
    return look;
}

const CellGrid& exhausted_face() {
    // Parsed on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const CellGrid grid = parse_sprite_rows(EXHAUSTED_ROWS);
    return grid;
}

} // namespace square

// The Face theme: a face that pulls an expression for every hit, rests and blinks, and sleeps.
#include "square/faces.h"
#include "square/theme.h"

#include <cmath>
#include <span>

namespace square {

namespace {

// Shape names as eye_shape and mouth_shape know them. A misspelt name raises no error: it quietly
// draws the plus eye or the small mouth.
struct Expression {
    std::string_view left_eye;
    std::string_view right_eye;
    std::string_view mouth;
};

constexpr Expression E808[] = {
    {"happy", "happy", "small"}, {"happy", "happy", "grin"}, {"closed", "closed", "grin"}};
constexpr Expression ESHAKER[] = {
    {"closed", "open", "small"}, {"open", "closed", "small"}, {"happy", "happy", "small"}};
constexpr Expression ECRASH[] = {
    {"star", "star", "grin"}, {"round", "round", "o"}, {"star", "star", "smile"}};
// Four expressions where the other pads have three, so the Hat takes one hit more to come round.
// The lists may differ in length because the index is taken modulo the size of the span.
constexpr Expression EHAT[] = {{"open", "closed", "smile"},
                               {"closed", "open", "smile"},
                               {"side", "side", "small"},
                               {"sideL", "sideL", "small"}};
constexpr Expression EOPEN_HAT[] = {{"open", "open", "o"}, {"round", "round", "o"}, {"side", "side", "o"}};
constexpr Expression ERIM[] = {
    {"side", "side", "flat"}, {"sideL", "sideL", "flat"}, {"open", "open", "small"}};
constexpr Expression EKICK[] = {
    {"open", "open", "smile"}, {"happy", "happy", "grin"}, {"open", "closed", "smile"}};
constexpr Expression ESNARE[] = {{"round", "round", "o"}, {"open", "open", "o"}, {"round", "round", "grin"}};
constexpr Expression ECLAP[] = {
    {"happy", "happy", "grin"}, {"star", "star", "grin"}, {"happy", "happy", "smile"}};

// The expressions of each pad, taken in turn as the same pad is hit again and again.
constexpr std::span<const Expression> FACE_FRAMES[PAD_COUNT] = {E808, ESHAKER, ECRASH, EHAT, EOPEN_HAT,
                                                                ERIM, EKICK,   ESNARE, ECLAP};

// How the face jumps on a hit, (column, row) by repeat count.
constexpr int FACE_JOLT[6][2] = {{0, +1}, {-1, 0}, {+1, 0}, {0, -1}, {-1, +1}, {+1, +1}};

constexpr double EXPRESSION_MS = 450;
constexpr double JOLT_MS = 140;
constexpr double BLINK_PERIOD_MS = 3600;
constexpr double BLINK_MS = 140;

// Coordinates are unsigned, so a point pushed past the left or top edge wraps to a huge number and
// fails the same upper bound test. The whole cell is replaced, so whatever is painted later wins.
void paint(SquareFrame& out, const std::vector<GridPoint>& points, std::uint32_t colour, double alpha) {
    for (const GridPoint& p : points)
        if (p.row < GRID_SIZE && p.column < GRID_SIZE)
            out[cell_index(int(p.column), int(p.row))] = SquareCell{true, alpha, colour};
}

void draw_face_theme(SquareFrame& out, SquareState& state, double now) {
    out = unlit_frame();
    const std::uint32_t colour = state.last_pad ? PAD_COLORS[std::size_t(*state.last_pad)] : FACE_GREY;
    const bool awake = now - state.idle_since_ms <= SLEEP_AFTER_MS;

    // The order of these branches is the priority: waking, then exhaustion, sleep, the expression
    // of a hit, and last the resting face. A hit during the 900 ms of the wake face therefore
    // changes its colour but not its shape.
    if (now - state.woke_at_ms < WAKE_FACE_MS) {
        paint(out, wake_face_points(now - state.woke_at_ms), colour, 1);
    } else if (state.mood == FaceMood::Exhausted) {
        // Tested before sleep, so an exhausted face keeps its crossed eyes while asleep. Just the
        // grey changes; there are no Z letters and no breathing.
        paint(out, face_points("x", "x", "flat"), awake ? FACE_GREY : SLEEP_GREY, 1);
    } else if (!awake) {
        // The letters go in first so that the face covers them wherever the two overlap.
        const CellOverlay z = sleep_z_sprites(now, FACE_Z_COLUMN, FACE_Z_ROW);
        for (std::size_t i = 0; i < CELL_COUNT; ++i)
            if (z.cells[i])
                out[i] = SquareCell{true, *z.cells[i], SLEEP_GREY};
        // The inner bracket swings between 0 and 1, so the brightness moves between 0.45 and 0.75,
        // one breath taking about 4.4 seconds.
        const double breath = 0.45 + 0.3 * (0.5 + 0.5 * std::sin(now / 700));
        paint(out, sleeping_face_cells(now), SLEEP_GREY, breath);
    } else if (state.last_pad && now - state.last_pad_hit_ms < EXPRESSION_MS) {
        // A roll overrides the list. Otherwise a repeat count of 4 gives index 0 for the Hat (4 %
        // 4) and index 1 for a pad with three expressions (4 % 3).
        const auto frames = FACE_FRAMES[std::size_t(*state.last_pad)];
        const Expression e = state.roll ? Expression{"star", "star", "grin"}
                                        : frames[std::size_t(state.repeat_count % frames.size())];
        std::vector<GridPoint> points = face_points(e.left_eye, e.right_eye, e.mouth);
        // The jolt ends well before the expression does, so the face springs back into place and
        // holds its look. A repeat count of 3 moves it one row up.
        if (now - state.last_pad_hit_ms < JOLT_MS) {
            const auto& jolt = FACE_JOLT[state.repeat_count % 6];
            points = shifted_points(points, jolt[0], jolt[1]);
        }
        paint(out, points, colour, 1);
    } else {
        // The eyes are shut for the first 140 ms of each 3600 ms of clock time. The rhythm ignores
        // hits, so a blink can already be under way when an expression ends.
        const bool blink = positive_mod(now, BLINK_PERIOD_MS) < BLINK_MS;
        paint(out, blink ? face_points("closed", "closed", "small") : face_points("open", "open", "small"),
              colour, 1);
    }
}

// Nothing to do here, since drawing reads the last pad, the repeat count and the times straight
// from SquareState. For the same reason the rules below have no scene to make.
void no_reaction(SquareState&, const SquareHit&) {}

} // namespace

const ThemeRules FACE_RULES = {
    .on_hit = no_reaction,
    .draw = draw_face_theme,
    .make_scene = nullptr,
    .records_sleep = false,
    .tires = true,
};

} // namespace square

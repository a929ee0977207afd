// The Stars theme: every hit lights a twinkling star at a random free place; strong hits make a
// bigger star near the middle and a small echo beside it.
#include "square/flourish.h"
#include "square/theme.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>

namespace square {

namespace {

constexpr double STRONG_STAR_MS = 900;
constexpr double STAR_MS = 600;
constexpr double ECHO_DELAY_MS = 180;
constexpr int PLACE_TRIES = 12; // the twelfth place is taken even when crowded

constexpr Offset BIG_STAR[] = {
    {0, 0},  {+1, 0}, {-1, 0}, {0, +1}, {0, -1},  {+2, 0},  {-2, 0},  {0, +2},  {0, -2},
    {+3, 0}, {-3, 0}, {0, +3}, {0, -3}, {+1, +1}, {+1, -1}, {-1, +1}, {-1, -1},
};

// Strong stars grow up to arm 3 with the diagonal neighbours filled in.
const std::array<std::span<const Offset>, 4> STAR_SHAPES = {SPARKLE_SHAPES[0], SPARKLE_SHAPES[1],
                                                            SPARKLE_SHAPES[2], BIG_STAR};

// A place is crowded when a star less than 900 ms old has its centre within three columns and
// three rows of it: beside a star at (5, 5), the place (8, 8) is crowded and (9, 5) is free. An
// echo still waiting to start counts too, since its negative age is below the limit.
bool crowded(const SquareState& state, int column, int row, double now) {
    return std::any_of(state.stars.begin(), state.stars.end(), [&](const Star& s) {
        return std::abs(s.column - column) <= 3 && std::abs(s.row - row) <= 3 &&
               now - s.start_ms < STRONG_STAR_MS;
    });
}

void stars_on_hit(SquareState& state, const SquareHit& hit) {
    int column = 0, row = 0;
    for (int attempt = 0; attempt < PLACE_TRIES; ++attempt) {
        column = 1 + state.rng.below(14);
        row = 1 + state.rng.below(14);
        if (attempt == PLACE_TRIES - 1 || !crowded(state, column, row, hit.now_ms))
            break;
    }
    if (hit.strong) {
        // Pulled inwards so that the largest shape stays inside the grid.
        column = std::clamp(column, 4, 11);
        // With the centre held to 4..11, an arm of 3 cells reaches from 1 to 14, within the grid's
        // 0..15.
        row = std::clamp(row, 4, 11);
    }
    const std::uint32_t colour = PAD_COLORS[std::size_t(hit.pad)];
    state.stars.push_back({hit.now_ms, hit.strength, column, row, colour, hit.strong, false});
    if (hit.strong) {
        const double angle = 2 * std::numbers::pi * state.rng.uniform();
        const double distance = 4 + 2 * state.rng.uniform();
        // The echo is stored at once with a start 180 ms ahead, and drawing passes over it until
        // then. It is not marked strong, so it lasts 600 ms from its own start, which is 780 ms
        // after the hit.
        state.stars.push_back({hit.now_ms + ECHO_DELAY_MS, hit.strength,
                               round_to_int(column + distance * std::cos(angle)),
                               round_to_int(row + distance * std::sin(angle)), colour, false, true});
    }
}

void paint_shape(SquareFrame& out, std::span<const Offset> shape, const Star& s, double alpha) {
    for (const Offset& o : shape)
        set_cell(out, s.column + o.column, s.row + o.row, s.colour, alpha);
}

void draw_stars_theme(SquareFrame& out, SquareState& state, double now) {
    out = unlit_frame();
    std::erase_if(state.stars,
                  [now](const Star& s) { return now - s.start_ms > (s.strong ? STRONG_STAR_MS : STAR_MS); });
    for (const Star& s : state.stars) {
        const double t = now - s.start_ms;
        if (t < 0)
            continue;
        // The floor of 0.4 keeps weak hits visible: strength 0.05 gives 0.43 and strength 1 gives
        // 1.
        const double brightness = 0.4 + 0.6 * s.strength;
        if (s.strong) {
            // Each stage lasts 140 ms and names a shape: at t = 450 the index is 3, so BIG_STAR is
            // painted.
            constexpr int STAGES[] = {1, 2, 3, 3, 2, 1, 0};
            paint_shape(out, STAR_SHAPES[std::size_t(STAGES[std::min(trunc_to_int(t / 140), 6)])], s,
                        brightness);
        } else if (s.echo) {
            // The cap of 2 holds the last stage from 260 ms until the echo expires.
            constexpr int STAGES[] = {0, 1, 0};
            paint_shape(out, SPARKLE_SHAPES[std::size_t(STAGES[std::min(trunc_to_int(t / 130), 2)])], s,
                        0.8 * brightness);
        } else {
            // A star aged exactly 600 ms is not yet erased, and its index 5 would pass the end of
            // the table without the cap of 4.
            constexpr int STAGES[] = {0, 1, 2, 1, 0};
            paint_shape(out, SPARKLE_SHAPES[std::size_t(STAGES[std::min(trunc_to_int(t / 120), 4)])], s,
                        0.85 * brightness);
        }
    }
}

} // namespace

const ThemeRules STARS_RULES = {
    .on_hit = stars_on_hit,
    .draw = draw_stars_theme,
    .make_scene = nullptr,
    .records_sleep = false,
    .tires = false,
};

} // namespace square

// The Fireworks theme: every hit launches a rocket from the bottom that bursts above its pad's place;
// strong hits burst wider, flash and throw sparks.
#include "square/theme.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace square {

namespace {

// The burst gets what is left after the rise, 1400 − 260 = 1140 ms. A strong burst's ring and
// sparks have faded by 620 ms into it, so a rocket is dark before it is dropped.
constexpr double ROCKET_MS = 1400;
constexpr double RISE_MS = 260;

void fireworks_on_hit(SquareState& state, const SquareHit& hit) {
    const int k = state.pad_cells[std::size_t(hit.pad)];
    // The pad's place plus a jitter that is zero at a draw of 0.5: cell 4 then gives 7.75, so
    // column 8.
    const int burst_column = round_to_int((k % 3) * 5.25 + 2.5 + 2 * state.rng.uniform() - 1);
    const int burst_row = std::max(3 * (k / 3) + state.rng.below(4) + 1, 1);
    std::vector<SparkVelocity> sparks;
    if (hit.strong) {
        for (int i = 0; i < 6; ++i) {
            const double angle = 2 * std::numbers::pi * state.rng.uniform();
            const double speed = 6 + 6 * state.rng.uniform();
            // Rows grow downward, so taking 3 off the row speed throws the sparks upward before
            // gravity in draw_burst pulls them back.
            sparks.push_back({speed * std::cos(angle), speed * std::sin(angle) - 3});
        }
    }
    state.rockets.push_back(
        {std::move(sparks), hit.pad, hit.now_ms, hit.strength, burst_column, burst_row, hit.strong});
}

// b is the time in ms since the burst began. A strong ring grows one cell per 80 ms and is drawn
// up to radius 4.5, reached at 360 ms, when fade is about 0.42; past radius 3 it sags.
void draw_burst(SquareFrame& out, const Rocket& r, std::uint32_t colour, double b) {
    const double radius = b / (r.strong ? 80 : 110);
    const double fade = std::max(1 - b / (r.strong ? 620 : 500), 0.0);
    const double alpha = (0.4 + 0.6 * r.strength) * fade;
    const double sag = radius > 3 ? (radius - 3) * 0.35 : 0;

    if (radius <= (r.strong ? 4.5 : 3.5)) {
        const double width = r.strong ? 0.75 : 0.55;
        // Only the cells near the ring are measured: a busy display has hundreds of rockets.
        const double centre_row = r.burst_row + sag;
        for_ring_cells(r.pad, r.burst_column, centre_row, radius, width, [&](int column, int row) {
            // A soft rocket lights only every other cell of its ring.
            if (!r.strong && (row + column) % 2 != 0)
                return;
            const double d = pad_distance(r.pad, column - r.burst_column, row - centre_row);
            if (std::abs(d - radius) < width)
                out[cell_index(column, row)] = {true, alpha, colour}; // the cell lies in the grid
        });
    }
    // The flash is written after the ring so that it wins on shared cells. At b = 80 the radius is
    // 1 and the limit 1.5, which lights a plus of five cells.
    if (r.strong && radius < 2.2) {
        const std::uint32_t bright = lighten(colour, 0.55);
        for (int dr = -2; dr <= 2; ++dr)
            for (int dc = -2; dc <= 2; ++dc)
                if (std::abs(dc) + std::abs(dr) <= radius + 0.5)
                    set_cell(out, r.burst_column + dc, r.burst_row + dr, bright, 1);
    }
    if (!r.strong && radius < 1)
        set_cell(out, r.burst_column, r.burst_row, lighten(colour, 0.55), 1);
    if (r.strong) {
        // s is in seconds. A spark with vy = −9 stands 1.8 rows above the burst at s = 0.3: −2.7
        // from its speed, +0.9 from gravity.
        const double s = b / 1000;
        for (const SparkVelocity& v : r.sparks)
            set_cell(out, round_to_int(r.burst_column + v.vx * s),
                     round_to_int(r.burst_row + v.vy * s + 10 * s * s), colour, std::max(1 - s / 0.6, 0.0));
    }
}

void draw_fireworks_theme(SquareFrame& out, SquareState& state, double now) {
    out = unlit_frame();
    std::erase_if(state.rockets, [now](const Rocket& r) { return now - r.launch_ms >= ROCKET_MS; });
    for (const Rocket& r : state.rockets) {
        const std::uint32_t colour = PAD_COLORS[std::size_t(r.pad)];
        const double t = now - r.launch_ms;
        if (t < RISE_MS) {
            // The head climbs evenly from row 15: for burst row 5 it is at row 10 after 130 ms.
            // The dimmer tail one row below starts off the grid, where set_cell skips it.
            const double y = 15 - t * (15 - r.burst_row) / RISE_MS;
            set_cell(out, r.burst_column, round_to_int(y), colour, 1);
            set_cell(out, r.burst_column, round_to_int(y + 1), colour, 0.4);
        } else {
            draw_burst(out, r, colour, t - RISE_MS);
        }
    }
}

} // namespace

const ThemeRules FIREWORKS_RULES = {
    .on_hit = fireworks_on_hit,
    .draw = draw_fireworks_theme,
    .make_scene = nullptr,
    .records_sleep = false,
    .tires = false,
};

} // namespace square

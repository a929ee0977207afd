// The Ripples theme: rings spread from the played pad's place, Snare hits throw sparks, and the
// face shows itself only to sleep, to wake and for flourishes.
#include "square/faces.h"
#include "square/flourish.h"
#include "square/theme.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace square {

namespace {

struct RippleLook {
    double seconds;    // lifetime at full strength
    double speed;      // cells per second
    double half_width; // of the ring, in cells
    double fill_ms;    // a strong hit first fills a disc for this long
};

constexpr RippleLook RIPPLE_LOOKS[PAD_COUNT] = {
    {1.0, 8, 1.3, 110},    // 808
    {0.5, 12, 0.6, 0},     // Shaker
    {0.5, 12, 0.6, 0},     // Crash
    {0.35, 10, 0.6, 0},    // Hat
    {0.35, 10, 0.6, 0},    // Open hat
    {0.5, 12, 0.6, 0},     // Rim
    {0.7, 9.5, 1.15, 100}, // Kick
    {0.6, 11, 1.0, 0},     // Snare
    {0.6, 11, 0.9, 0},     // Clap
};

// Where repeated hits on one pad move the ring's centre, (column, row).
constexpr double RIPPLE_OFFSETS[6][2] = {{+1, 0}, {-1, +1}, {0, -1}, {+1, +1}, {-1, -1}, {0, +1}};

constexpr double THIN_HALF_WIDTH = 0.6;
constexpr double CLAP_ECHO_DELAY_MS = 80;
constexpr int SNARE_SPARKS = 6;
constexpr double SPARK_SECONDS = 0.45;
constexpr double FACE_DIM = 0.1; // ripples behind a face picture
constexpr double VISIBLE_FACE_ALPHA = 0.05;

double lifetime_seconds(const Ripple& r) {
    return RIPPLE_LOOKS[r.pad].seconds * (0.55 + 0.45 * r.strength);
}

double age_seconds(const Ripple& r, double now) {
    return (now - r.start_ms - r.delay_ms) / 1000;
}

void ripples_on_hit(SquareState& state, const SquareHit& hit) {
    const std::uint64_t x = hit.repeat;
    double dx = 0, dy = 0;
    bool thin = true;
    if (hit.pad == PAD_HAT || hit.pad == PAD_OPEN_HAT) {
        dx = (double(x % 7) - 3) * 0.9;
        dy = x == 0 ? 0 : x % 2 == 0 ? 0.8 : -0.8;
    } else if (x > 0) {
        const double scale = x > 3 ? 2 : 1;
        dx = RIPPLE_OFFSETS[x % 6][0] * scale;
        dy = RIPPLE_OFFSETS[x % 6][1] * scale;
    } else {
        thin = !hit.strong;
    }
    state.ripples.push_back({hit.pad, hit.now_ms, 0, dx, dy, hit.strength, thin});

    if (hit.pad == PAD_SNARE) {
        const PadPlace c = pad_place(state.pad_cells[PAD_SNARE]);
        for (int i = 0; i < SNARE_SPARKS; ++i) {
            const double angle = 2 * std::numbers::pi * state.rng.uniform();
            const double speed = 9 + 8 * state.rng.uniform();
            // Rows grow downward, so the extra −4 throws the sparks upward.
            state.sparks.push_back({PAD_SNARE, hit.now_ms, c.column, c.row, speed * std::cos(angle),
                                    speed * std::sin(angle) - 4});
        }
    }
    if (hit.pad == PAD_CLAP && hit.strength >= 0.5)
        state.ripples.push_back({PAD_CLAP, hit.now_ms, CLAP_ECHO_DELAY_MS, 0, 0, hit.strength, false});
}

struct LayerCell {
    bool lit = false;
    int pad = 0;
    double alpha = 0;
};
using RippleLayer = std::array<LayerCell, CELL_COUNT>;

// Lights the layer's cells that the ripple reaches and no newer ripple has lit; returns how many.
int paint_ripple(RippleLayer& layer, const SquareState& state, const Ripple& r, double age) {
    const RippleLook& look = RIPPLE_LOOKS[r.pad];
    const PadPlace pad = pad_place(state.pad_cells[std::size_t(r.pad)]);
    const double cx = pad.column + r.dx;
    const double cy = pad.row + r.dy;
    const double brightness = 0.4 + 0.6 * r.strength;
    const bool filling = !r.thin && look.fill_ms > 0 && age * 1000 < look.fill_ms;
    const double life = lifetime_seconds(r);
    const double fade = std::pow(std::max(1 - age / life, 0.0), 1.3);
    const double radius = look.speed * age;
    const double half_width = r.thin ? std::min(look.half_width, THIN_HALF_WIDTH) : look.half_width;
    const double fill_radius = 8 * age + 1.6;

    int lit = 0;
    const auto paint_cell = [&](int column, int row) {
        LayerCell& cell = layer[cell_index(column, row)];
        if (cell.lit)
            return; // a newer ripple got here first
        const double d = pad_distance(r.pad, column - cx, row - cy);
        if (filling) {
            if (d <= fill_radius) {
                cell = {true, r.pad, brightness};
                ++lit;
            }
        } else if (radius < 1 ? d <= 1 : std::abs(d - radius) < half_width) {
            cell = {true, r.pad, fade * brightness};
            ++lit;
        }
    };
    // Only the cells near the disc or ring are measured: a busy square has a hundred ripples.
    if (filling)
        for_ring_cells(r.pad, cx, cy, 0, fill_radius, paint_cell);
    else if (radius < 1)
        for_ring_cells(r.pad, cx, cy, 0, 1, paint_cell);
    else
        for_ring_cells(r.pad, cx, cy, radius, half_width, paint_cell);
    return lit;
}

RippleLayer ripple_layer(SquareState& state, double now) {
    std::erase_if(state.ripples,
                  [now](const Ripple& r) { return age_seconds(r, now) > lifetime_seconds(r); });
    std::erase_if(state.sparks, [now](const Spark& s) { return now - s.start_ms > SPARK_SECONDS * 1000; });

    RippleLayer layer{};
    std::size_t lit = 0;
    // Older ripples can light nothing once every cell is lit.
    for (auto r = state.ripples.rbegin(); r != state.ripples.rend() && lit < CELL_COUNT; ++r) {
        const double age = age_seconds(*r, now);
        if (age >= 0)
            lit += std::size_t(paint_ripple(layer, state, *r, age));
    }
    for (auto s = state.sparks.rbegin(); s != state.sparks.rend(); ++s) {
        const double a = (now - s->start_ms) / 1000;
        const int column = round_to_int(s->column + s->vx * a);
        const int row = round_to_int(s->row + s->vy * a + 9 * a * a);
        if (!in_grid(column, row))
            continue;
        LayerCell& cell = layer[cell_index(column, row)];
        if (!cell.lit)
            cell = {true, s->pad, std::pow(std::max(1 - a / SPARK_SECONDS, 0.0), 1.3)};
    }
    return layer;
}

enum class FaceKind : std::uint8_t { None, Sleeping, Other };

void draw_ripples_theme(SquareFrame& out, SquareState& state, double now) {
    // The driver has already woken the mood on a busy frame and ended a spent Exhausted mood.
    if (state.flourish && state.flourish->duration_ms < now - state.flourish->start_ms)
        state.flourish.reset();

    std::optional<CellGrid> picture;
    FaceKind kind = FaceKind::None;
    double face_alpha = 0;
    std::optional<CellOverlay> z_letters;
    bool dropped = false;

    if (state.mood == FaceMood::Exhausted) {
        picture = exhausted_face();
        kind = FaceKind::Other;
        face_alpha = 1;
    } else if (state.mood == FaceMood::Normal && now - state.idle_since_ms > SLEEP_AFTER_MS) {
        state.mood = FaceMood::Asleep;
    }
    if (state.mood == FaceMood::Asleep) {
        picture = mark_grid_points(sleeping_face_cells(now));
        kind = FaceKind::Sleeping;
        face_alpha = 0.38 + 0.3 * (0.5 + 0.5 * std::sin(now / 700));
        z_letters = sleep_z_sprites(now, RIPPLES_Z_COLUMN, RIPPLES_Z_ROW);
    }

    FlourishLook flourish;
    if (state.mood == FaceMood::Normal && state.flourish) {
        flourish = flourish_look(state, *state.flourish, now);
        if (flourish.face) {
            picture = std::move(flourish.face);
            kind = FaceKind::Other;
            face_alpha = flourish.face_alpha;
            dropped = flourish.dropped;
        }
    }

    const double since_wake = now - state.woke_at_ms;
    if (since_wake >= 0 && since_wake < WAKE_FACE_MS) {
        picture = mark_grid_points(wake_face_points(since_wake));
        kind = FaceKind::Other;
        face_alpha = since_wake < 700 ? 1 : 1 - (since_wake - 700) / 200;
        dropped = false;
    }
    const std::uint32_t face_colour = kind == FaceKind::Sleeping ? SLEEP_GREY : state.face_colour;
    const double ripple_dim = kind == FaceKind::Other ? FACE_DIM : 1;

    const RippleLayer layer = ripple_layer(state, now);
    // The picture's cells where they land, a dropped face one row lower.
    std::array<bool, CELL_COUNT> face{};
    if (picture)
        for (int row = dropped ? 1 : 0; row < GRID_SIZE; ++row) {
            const std::vector<bool>& from = (*picture)[std::size_t(dropped ? row - 1 : row)];
            for (int column = 0; column < GRID_SIZE && std::size_t(column) < from.size(); ++column)
                face[cell_index(column, row)] = from[std::size_t(column)];
        }

    for (int row = 0; row < GRID_SIZE; ++row)
        for (int column = 0; column < GRID_SIZE; ++column) {
            const std::size_t i = cell_index(column, row);
            const bool face_here = face[i];
            SquareCell& cell = out[i];
            if (z_letters && z_letters->cells[i] && !face_here)
                cell = {true, 0.8 * *z_letters->cells[i], SLEEP_GREY};
            else if (flourish.lights[i])
                cell = {true, flourish.lights[i]->alpha, flourish.lights[i]->colour};
            else if (face_here && face_alpha > VISIBLE_FACE_ALPHA)
                cell = {true, face_alpha, face_colour};
            else if (layer[i].lit)
                cell = {true, layer[i].alpha * ripple_dim, PAD_COLORS[std::size_t(layer[i].pad)]};
            else
                cell = {};
        }
}

} // namespace

const ThemeRules RIPPLES_RULES = {
    .on_hit = ripples_on_hit,
    .draw = draw_ripples_theme,
    .make_scene = nullptr,
    .records_sleep = true,
    .tires = true,
};

} // namespace square

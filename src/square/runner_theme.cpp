// The Runner theme: a little creature runs along the ground while the player plays, one step per
// hit, past scenery that the pads add: a sun, clouds, birds, lightning, sprouts, gems and bombs.
#include "square/faces.h"
#include "square/theme.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

namespace square {

namespace {

// The values index LAYER_OF, so the two must keep the same order. The enum is unscoped so that a
// Kind can be stored in and compared with an item's kind directly.
enum Kind : int { SUN = 0, CLOUD = 1, BIRD = 2, LIGHTNING = 3, SPROUT = 4, GEM = 5, BOMB = 6 };

// Drawing layer of each Kind: sun and cloud at the back, bird and lightning in the middle, sprout,
// gem and bomb in front. A layer used here must also be listed in LAYERS, or its items are not
// drawn.
constexpr int LAYER_OF[7] = {0, 0, 2, 2, 3, 3, 3};
constexpr int LAYERS[] = {0, 2, 3};
constexpr std::size_t MAX_ITEMS = 32;

constexpr double SPAWN_FLASH_MS = 110;
constexpr double STAND_AFTER_MS = 2500;

// Creature sprites, five rows of six cells.
using Sprite = std::array<std::string_view, 5>;
// The top row lands on grid row 9 when the creature is on the ground, so the feet stand on row 13.
// The gap in "###.##" is where draw_creature puts the eye, one row lower in the two sprites with
// an empty top row.
constexpr Sprite STANDING = {"......", ".####.", "###.##", "######", "######"};
constexpr Sprite RUNNING_EVEN = {".####.", "###.##", "######", "######", "#.##.#"};
constexpr Sprite RUNNING_ODD = {".####.", "###.##", "######", "######", ".#..#."};
constexpr Sprite CROUCHING = {"......", ".####.", "###.##", "######", "#.##.#"};

// Pairs of (row, column offset from the bolt's x), the reverse of the (column, row) order in the
// sun tables.
constexpr int LIGHTNING_POINTS[14][2] = {{0, 0},  {1, 0}, {2, -1}, {3, -1},  {4, 0},   {5, 0},  {6, +1},
                                         {7, +1}, {8, 0}, {9, 0},  {10, -1}, {11, -1}, {12, 0}, {13, 0}};
// Pairs of (row, column) offsets from the gem's centre. The four near cells must come first,
// because draw_item holds back entries 4 to 7 early in the burst.
constexpr int GEM_BURST[8][2] = {{-1, 0}, {+1, 0}, {0, -1}, {0, +1}, {-2, 0}, {+2, 0}, {0, -2}, {0, +2}};
constexpr int SUN_CELLS[12][2] = {{12, 2}, {13, 2}, {11, 3}, {12, 3}, {13, 3}, {14, 3},
                                  {11, 4}, {12, 4}, {13, 4}, {14, 4}, {12, 5}, {13, 5}};
constexpr int SUN_RAYS[4][2] = {{12, 0}, {13, 7}, {9, 4}, {15, 3}};

// Sets only what every kind shares; the caller fills in position, parallax and lifetime where its
// kind needs them.
RunnerItem new_item(Kind kind, int pad, double now) {
    RunnerItem item;
    item.kind = kind;
    item.spawn_ms = now;
    item.colour = PAD_COLORS[std::size_t(pad)];
    return item;
}

bool any_item(const SquareState& state, auto&& pred) {
    return std::any_of(state.runner_items.begin(), state.runner_items.end(), pred);
}

// Items are in order of arrival, so the front one is the oldest. One insertion can exceed the
// limit by at most one, so a single erase restores it.
void add_item(SquareState& state, RunnerItem item) {
    state.runner_items.push_back(item);
    if (state.runner_items.size() > MAX_ITEMS)
        state.runner_items.erase(state.runner_items.begin());
}

// Adds the pad's scenery or records the time that the drawing code animates from; nothing is
// painted here. Kick and Snare add no item, only the times that drive crouch, jump and dust.
void runner_on_hit(SquareState& state, const SquareHit& hit) {
    const double now = hit.now_ms;
    if (hit.woke)
        state.runner_woke_ms = now;
    // The target jumps a whole cell while scroll() eases towards it over the next frames. The step
    // count's parity picks the running sprite, so each hit swaps the legs.
    state.runner_target += 1;
    state.runner_steps += 1;
    switch (hit.pad) {
    case PAD_808: {
        RunnerItem bomb = new_item(BOMB, hit.pad, now);
        bomb.transient = true;
        // Covers the 260 ms fall and the 520 ms blast, 780 ms together, before scroll() removes
        // the item.
        bomb.lifetime_ms = 800;
        bomb.x = 12;
        add_item(state, bomb);
        break;
    }
    case PAD_CRASH: {
        RunnerItem bolt = new_item(LIGHTNING, hit.pad, now);
        bolt.transient = true;
        bolt.lifetime_ms = 520;
        bolt.x = 11 + state.rng.below(3);
        add_item(state, bolt);
        break;
    }
    case PAD_CLAP: {
        RunnerItem bird = new_item(BIRD, hit.pad, now);
        // Enters at the right and outpaces the ground: 1.5 cells per cell scrolled, plus 4 cells
        // per second of its own even when the runner stands still.
        bird.x = 15;
        bird.parallax = 1.5;
        bird.row = 3 + state.rng.below(2);
        bird.self_moving = true;
        add_item(state, bird);
        break;
    }
    case PAD_SHAKER:
        // Keeps sprouts apart: one planted at 14 must scroll to 9 or less, five cells, before
        // another may follow.
        if (!any_item(state, [](const RunnerItem& i) { return i.kind == SPROUT && i.x > 9; })) {
            RunnerItem sprout = new_item(SPROUT, hit.pad, now);
            sprout.x = 14;
            sprout.parallax = 1;
            add_item(state, sprout);
        }
        break;
    case PAD_OPEN_HAT:
        // The same spacing rule as for sprouts, but at parallax 0.35 a cloud needs about 20 cells
        // of scroll to go from 15 to 8.
        if (!any_item(state, [](const RunnerItem& i) { return i.kind == CLOUD && i.x > 8; })) {
            RunnerItem cloud = new_item(CLOUD, hit.pad, now);
            cloud.x = 15;
            cloud.parallax = 0.35;
            cloud.row = 1 + state.rng.below(2);
            add_item(state, cloud);
        }
        break;
    case PAD_RIM:
        // One unstruck gem at a time; a struck one no longer blocks the next, even while its burst
        // is showing.
        if (!any_item(state, [](const RunnerItem& i) { return i.kind == GEM && !i.hit; })) {
            RunnerItem gem = new_item(GEM, hit.pad, now);
            gem.x = 13;
            gem.parallax = 1;
            add_item(state, gem);
        }
        break;
    case PAD_HAT: {
        state.hat_ms = now;
        // A faded sun stays in the list undrawn, so later hits reuse it instead of stacking suns.
        // Backdating the spawn by 200 ms makes a relit sun start fading after 700 ms and vanish
        // after 1100, against 900 and 1300 for a new one.
        auto sun = std::find_if(state.runner_items.begin(), state.runner_items.end(),
                                [](const RunnerItem& i) { return i.kind == SUN; });
        if (sun != state.runner_items.end())
            sun->spawn_ms = now - 200; // relit at full strength
        else
            add_item(state, new_item(SUN, hit.pad, now));
        break;
    }
    case PAD_KICK:
        state.kick_ms = now;
        break;
    case PAD_SNARE:
        state.snare_ms = now;
        break;
    }
}

void scroll(SquareState& state, double now) {
    // The first frame has no predecessor and moves nothing. Later steps are capped at 50 ms, so a
    // pause in drawing does not make the scenery leap.
    const double dt = state.runner_frame_ms == 0 ? 0 : std::min((now - state.runner_frame_ms) / 1000, 0.05);
    state.runner_frame_ms = now;
    const double old_scroll = state.runner_scroll;
    // Closes a share of the remaining distance: a 20 ms frame covers 24% of it, so one cell of lag
    // moves 0.24 and the motion slows as it nears the target.
    state.runner_scroll += std::min(12 * dt, 1.0) * (state.runner_target - old_scroll);
    const double moved = state.runner_scroll - old_scroll;
    for (RunnerItem& item : state.runner_items) {
        // A hit may be stamped later than this frame; its item waits at its starting place until
        // then.
        if (item.spawn_ms > now)
            continue;
        item.x -= item.parallax * moved;
        if (item.self_moving)
            item.x -= 4 * dt;
    }
    // At -7 even a cloud, which reaches four columns right of its x, has left the grid. Transient
    // items go by age instead.
    std::erase_if(state.runner_items, [now](const RunnerItem& i) {
        return i.x <= -7 || (i.transient && now - i.spawn_ms > i.lifetime_ms);
    });
}

// Paints one item at its rounded column, with its look derived from its age. The caller passes
// only items whose spawn time has come, so age is not negative.
void draw_item(SquareFrame& out, const SquareState& state, const RunnerItem& item, double now) {
    const int c = round_to_int(item.x);
    const double age = now - item.spawn_ms;
    const std::uint32_t colour = age < SPAWN_FLASH_MS ? lighten(item.colour, 0.45) : item.colour;
    switch (item.kind) {
    case SUN: {
        if (age >= 1300)
            break;
        // Full until 900 ms, then a linear fade: 0.5 at 1100 ms and 0 at 1300.
        const double v = 1 - std::max((age - 900) / 400, 0.0);
        const bool flare = now - state.hat_ms < 120;
        for (auto [column, row] : SUN_CELLS)
            set_cell(out, column, row, item.colour, (flare ? 0.95 : 0.7) * v);
        if (flare)
            for (auto [column, row] : SUN_RAYS)
                set_cell(out, column, row, item.colour, 0.6 * v);
        break;
    }
    case CLOUD: {
        const int d = item.row;
        for (auto [column, row] : {std::pair{c + 1, d},
                                   {c + 2, d},
                                   {c, d + 1},
                                   {c + 1, d + 1},
                                   {c + 2, d + 1},
                                   {c + 3, d + 1},
                                   {c + 4, d + 1}})
            set_cell(out, column, row, colour, 0.45);
        break;
    }
    case BIRD: {
        // The wings change every 120 ms. The flat frame is drawn on item.row + 2 and the raised
        // one on item.row and the row below, so the bird also bobs.
        const bool frame_a = trunc_to_int(age / 120) % 2 == 0;
        const std::string_view rows[2] = {frame_a ? "..." : "#.#", frame_a ? "###" : ".#."};
        const int top = frame_a ? item.row + 1 : item.row;
        for (int r = 0; r < 2; ++r)
            for (int k = 0; k < 3; ++k)
                if (rows[r][std::size_t(k)] == '#')
                    set_cell(out, c + k, top + r, colour, 0.8);
        break;
    }
    case LIGHTNING: {
        // Fades to nothing by 470 ms, a little before the bolt is removed.
        const double alpha = age < 90 ? 1 : std::max(1 - (age - 90) / 380, 0.0);
        const std::uint32_t bolt = age < 90 ? lighten(item.colour, 0.55) : item.colour;
        for (auto [row, offset] : LIGHTNING_POINTS)
            set_cell(out, c + offset, row, bolt, alpha);
        break;
    }
    case SPROUT:
        set_cell(out, c - 1, 11, colour, 1);
        set_cell(out, c + 1, 11, colour, 1);
        set_cell(out, c, 12, colour, 1);
        set_cell(out, c, 13, colour, 0.55);
        break;
    case GEM:
        // An unstruck gem is a five-cell diamond around row 8. Once struck it bursts for 400 ms,
        // then draws nothing while it waits to scroll off.
        if (!item.hit) {
            for (auto [column, row] : {std::pair{c, 7}, {c - 1, 8}, {c, 8}, {c + 1, 8}, {c, 9}})
                set_cell(out, column, row, colour, 1);
        } else if (const double g = (now - item.hit_ms) / 400; g < 1) {
            for (int k = 0; k < 8; ++k) {
                // The outer four cells join only after 160 ms, so the burst seems to grow outward.
                if (k >= 4 && g <= 0.4)
                    break;
                const auto [dr, dc] = GEM_BURST[k];
                // Offsets stretch from one to two times their table value: at g = 0.5 an outer
                // cell is 3 cells from the centre, at half brightness.
                set_cell(out, round_to_int(c + dc * (g + 1)), round_to_int(8 + dr * (g + 1)),
                         lighten(item.colour, 0.55), 1 - g);
            }
        }
        break;
    case BOMB:
        if (age < 260) {
            // The bomb's lowest row, falling from -2, above the grid, towards 12: at 130 ms it is
            // 5.
            const int a = round_to_int(age / 260 * 14 - 2);
            const std::uint32_t body = lighten(item.colour, 0.35);
            set_cell(out, c, a - 3, item.colour, 1);
            set_cell(out, c, a - 2, body, 1);
            for (int dc = -1; dc <= 1; ++dc) {
                set_cell(out, c + dc, a - 1, body, 1);
                set_cell(out, c + dc, a, body, 1);
            }
        } else if (const double e = (age - 260) / 520; e < 1) {
            // A half ring of blast on the ground at row 13.
            const double radius = 3.5 * e + 1;
            const std::uint32_t blast = e < 0.2 ? lighten(item.colour, 0.55) : item.colour;
            for (int y = 7; y <= 13; ++y)
                for (int column = c - 7; column <= c + 7; ++column) {
                    // Weighting rows by 1.3 flattens the ring into a low dome. It is filled for
                    // the first quarter, then hollow; the radius ends near 4.5, so the loop bounds
                    // leave room for its rim.
                    const double d = std::hypot((y - 13) * 1.3, column - c);
                    if ((e < 0.25 && d < radius) || std::abs(d - radius) < 0.9)
                        set_cell(out, column, y, blast, 1 - e);
                }
        }
        break;
    }
}

void draw_dust(SquareFrame& out, const SquareState& state, double now) {
    if (const double since = now - state.kick_ms; since >= 0 && since < 320) {
        // The puffs slide away from the creature's middle at column 3.5 and dim slowly at first:
        // halfway through, a is 4.75 and m is 0.75.
        const double v = since / 320, a = 3.5 * v + 3, m = 1 - v * v;
        constexpr std::uint32_t KICK_DUST = 0xFF5526;
        set_cell(out, round_to_int(3.5 - a), 13, KICK_DUST, m);
        set_cell(out, round_to_int(2.5 - a), 13, KICK_DUST, 0.7 * m);
        set_cell(out, round_to_int(a + 3.5), 13, KICK_DUST, m);
        set_cell(out, round_to_int(a + 4.5), 13, KICK_DUST, 0.7 * m);
        if (v < 0.6) {
            set_cell(out, round_to_int(4 - a), 12, KICK_DUST, 0.6 * m);
            set_cell(out, round_to_int(a + 3), 12, KICK_DUST, 0.6 * m);
        }
    }
    if (const double since = now - state.snare_ms; since >= 0 && since < 240) {
        const double s = since / 240;
        constexpr std::uint32_t SNARE_DUST = 0x9AD63B;
        // Two puffs slide outward while columns 3 and 4 stay put, marking the spot the creature
        // jumped from.
        for (int column : {round_to_int(1 - 1.5 * s), round_to_int(6 + 1.5 * s), 3, 4})
            set_cell(out, column, 13, SNARE_DUST, 1 - s);
    }
}

void draw_creature(SquareFrame& out, const SquareState& state, double now) {
    // A Snare jump takes precedence over the waking hop. Both follow half a sine wave: 3 rows high
    // at 180 ms, or 2 rows at 260 ms.
    int lift = 0;
    if (const double p = (now - state.snare_ms) / 360; p >= 0 && p < 1)
        lift = round_to_int(3 * std::sin(std::numbers::pi * p));
    else if (const double q = (now - state.runner_woke_ms) / 520; q >= 0 && q < 1)
        lift = round_to_int(2 * std::sin(std::numbers::pi * q));

    const double since_hit = now - state.idle_since_ms;
    const Sprite* sprite = &STANDING;
    bool running = false;
    if (since_hit < STAND_AFTER_MS) {
        const double since_kick = now - state.kick_ms;
        // Crouching needs the ground, so a Kick during a jump or hop keeps the running sprite.
        if (since_kick >= 0 && since_kick < 110 && lift == 0) {
            sprite = &CROUCHING;
        } else {
            sprite = state.runner_steps % 2 == 0 ? &RUNNING_EVEN : &RUNNING_ODD;
            running = true;
        }
    }

    // Sleep is worked out from idle time rather than from the mood, because these rules do not
    // record sleep and draw_square resets an Asleep mood to Normal.
    const bool awake = since_hit <= SLEEP_AFTER_MS;
    const std::uint32_t body = awake ? FACE_GREY : SLEEP_GREY;
    const double alpha = awake ? 1 : 0.6;
    for (int r = 0; r < 5; ++r)
        for (int k = 0; k < 6; ++k)
            if ((*sprite)[std::size_t(r)][std::size_t(k)] == '#')
                set_cell(out, 1 + k, 9 - lift + r, body, alpha);
    if (awake) {
        set_cell(out, 5, (running ? 10 : 11) - lift, EYE_BLACK, 1);
    } else {
        set_cell(out, 5, 11, EYE_BLACK, 1);
        const CellOverlay z = sleep_z_sprites(now, RUNNER_Z_COLUMN, RUNNER_Z_ROW);
        for (std::size_t i = 0; i < CELL_COUNT; ++i)
            if (z.cells[i])
                out[i] = SquareCell{true, *z.cells[i], SLEEP_GREY};
    }
}

// Advances the scroll and marks gems as well as painting, so it changes the state on each frame.
// Later steps paint over earlier ones, which puts the dust over the scenery and the creature in
// front of both.
void draw_runner_theme(SquareFrame& out, SquareState& state, double now) {
    out = unlit_frame();
    scroll(state, now);

    for (int layer : LAYERS)
        for (const RunnerItem& item : state.runner_items)
            if (LAYER_OF[item.kind] == layer && now - item.spawn_ms >= 0)
                draw_item(out, state, item, now);

    // Lights every third ground cell: at phase 4 these are columns 2, 5 and 8, at phase 5 columns
    // 1, 4 and 7, so the ground slides left. The double modulo keeps the result in 0 to 2 for a
    // negative phase. Cells already lit by scenery are kept.
    const int ground_phase = trunc_to_int(state.runner_scroll);
    for (int k = 0; k < GRID_SIZE; ++k)
        if (((ground_phase + k) % 3 + 3) % 3 == 0 && !out[cell_index(k, 14)].lit)
            set_cell(out, k, 14, GROUND_GREY, 1);

    // The creature strikes a gem as it reaches it.
    for (RunnerItem& item : state.runner_items)
        if (item.kind == GEM && !item.hit && item.x < 6.5) {
            item.hit = true;
            item.hit_ms = now;
        }

    draw_dust(out, state, now);
    draw_creature(out, state, now);
}

} // namespace

const ThemeRules RUNNER_RULES = {
    .on_hit = runner_on_hit,
    .draw = draw_runner_theme,
    .make_scene = nullptr,
    .records_sleep = false,
    .tires = false,
};

} // namespace square

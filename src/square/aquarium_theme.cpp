// The Aquarium theme: fish swim across the display for six of the pads, bubbles rise for the
// hi-hats and a wave runs along the surface for the Crash.
#include "square/aquarium.h"
#include "square/grid.h"
#include "square/scene_paint.h"
#include "square/theme.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string_view>

namespace square {

namespace {

constexpr double BUBBLE_MS = 1300;
constexpr double WAVE_MS = 600;
constexpr double FRAME_GAP_MS = 50; // the most a gap between frames lets the fish swim
constexpr double BURST_MS = 300;
constexpr double FLASH_MS = 110;
constexpr double VISIBLE = 0.02;

using Sprite = std::span<const std::string_view>;
constexpr std::string_view BIG_A[] = {"..####.", "#.###e#", "#######", "..####."};
constexpr std::string_view BIG_B[] = {"..####.", "##.##e#", "#.#####", "..####."};
constexpr std::string_view SMALL_A[] = {"#.##", ".#e#"};
constexpr std::string_view SMALL_B[] = {"..##", "##e#"};
constexpr std::string_view LONG_A[] = {"#.###.", "###.e#", "#.###."};
constexpr std::string_view LONG_B[] = {".####.", "##.#e#", ".####."};

struct FishLook {
    Sprite a;
    Sprite b;
    int row;
};

// The fish of a pad, or none for the Crash and the hi-hats.
std::optional<FishLook> fish_look(int pad) {
    switch (pad) {
    case PAD_808:
        return FishLook{BIG_A, BIG_B, 10};
    case PAD_KICK:
        return FishLook{BIG_A, BIG_B, 6};
    case PAD_SHAKER:
        return FishLook{SMALL_A, SMALL_B, 4};
    case PAD_RIM:
        return FishLook{SMALL_A, SMALL_B, 11};
    case PAD_SNARE:
        return FishLook{LONG_A, LONG_B, 3};
    case PAD_CLAP:
        return FishLook{LONG_A, LONG_B, 8};
    default:
        return std::nullopt;
    }
}

// The distance swum over the first a ms after a hit beyond the steady 8 columns a second, per
// unit of burst: the integral of (1 − a / 300) over the burst.
double burst_ms(double a) {
    a = std::clamp(a, 0.0, BURST_MS);
    return a - a * a / (2 * BURST_MS);
}

bool gone(double x) {
    return x <= -9 || x >= 18;
}

double swim_limit(const std::optional<double>& last_frame_ms) {
    // Before the first frame nothing swims.
    return last_frame_ms ? *last_frame_ms + FRAME_GAP_MS : -std::numeric_limits<double>::infinity();
}

std::unique_ptr<ThemeScene> make_aquarium() {
    return std::make_unique<AquariumTheme>();
}

} // namespace

double fish_speed(double strength, double a_ms) {
    a_ms = std::max(a_ms, 0.0);
    if (a_ms >= BURST_MS)
        return 8;
    return 8 + 10 * (0.4 + 0.6 * strength) * (1 - a_ms / BURST_MS);
}

double fish_position(const Fish& fish, double now_ms, double swim_until_ms) {
    const double end = std::min(now_ms, swim_until_ms);
    if (end <= fish.anchor_ms)
        return fish.x;
    const double burst = 10 * (0.4 + 0.6 * fish.strength);
    const double columns_ms = 8 * (end - fish.anchor_ms) +
                              burst * (burst_ms(end - fish.hit_ms) - burst_ms(fish.anchor_ms - fish.hit_ms));
    return fish.x + fish.direction * columns_ms / 1000;
}

void AquariumTheme::on_hit(int pad, double t, double strength, XorShift64& rng) {
    std::erase_if(bubbles, [t](const Bubble& b) { return t - b.start_ms >= BUBBLE_MS; });
    // A fish that has swum out by now has left, whether or not a frame saw it go: its pad's hit
    // brings a new one from the side its turn gives.
    const double limit = swim_limit(last_frame_ms);
    std::erase_if(fish, [&](const Fish& f) { return gone(fish_position(f, t, limit)); });

    if (pad == PAD_HAT || pad == PAD_OPEN_HAT) {
        const int column = 2 + rng.below(12);
        const double phase = 6 * rng.uniform();
        bubbles.push_back({t, phase, column, PAD_COLORS[std::size_t(pad)], pad == PAD_OPEN_HAT, strength});
    } else if (pad == PAD_CRASH) {
        wave_ms = t;
    } else {
        const auto mine =
            std::find_if(fish.begin(), fish.end(), [pad](const Fish& f) { return f.pad == pad; });
        if (mine != fish.end()) {
            mine->x = fish_position(*mine, t, limit);
            mine->anchor_ms = t;
            mine->hit_ms = t;
            mine->strength = strength;
        } else if (fish.size() % 2 == 0) {
            fish.push_back({pad, t, -2, t, +1, strength});
        } else {
            fish.push_back({pad, t, 13, t, -1, strength});
        }
    }
}

void AquariumTheme::draw(SquareFrame& out, double t, XorShift64&) {
    out = unlit_frame();

    // A first frame, a gap longer than 50 ms or a clock that went back: the fish swim what the
    // gap allows and go on from here.
    if (!last_frame_ms || t - *last_frame_ms > FRAME_GAP_MS || t < *last_frame_ms) {
        const double limit = swim_limit(last_frame_ms);
        for (Fish& f : fish) {
            f.x = fish_position(f, t, limit);
            f.anchor_ms = t;
        }
    }
    last_frame_ms = t;

    const double s = std::trunc(t / 500);
    for (int k = 0; k < GRID_SIZE; ++k)
        if (positive_mod(s + k, 4) < 2)
            set_cell(out, k, 0, GROUND_GREY, 0.6);

    const int w = int(positive_mod(std::trunc(t / 900), 2));
    for (auto [column, row] : {std::pair{0, 15}, {1 + w, 14}, {13, 15}, {13 + w, 14}, {13, 13}})
        set_cell(out, column, row, PAD_COLORS[PAD_808], 0.4);

    if (const double d = t - wave_ms; d >= 0 && d < WAVE_MS && 1 - d / 700 > VISIBLE) {
        for (int k = 0; k < GRID_SIZE; ++k)
            set_cell(out, k, round_half_up(std::sin(0.8 * k - d / 60) * (1 - d / WAVE_MS)),
                     PAD_COLORS[PAD_CRASH], std::min(1 - d / 700, 1.0));
    }

    std::erase_if(bubbles, [t](const Bubble& b) { return t - b.start_ms >= BUBBLE_MS; });
    for (const Bubble& b : bubbles) {
        const double age = (t - b.start_ms) / 1000;
        const double y = 14 - 10 * age;
        if (age < 0 || y < 1)
            continue;
        const int c = b.column + round_half_up(0.5 * std::sin(8 * age + b.phase));
        const double base = 0.4 + 0.6 * b.strength;
        const double alpha = (b.big ? 0.8 : 0.85) * base;
        if (alpha <= VISIBLE)
            continue;
        if (b.big) {
            set_cell(out, c, round_half_up(y - 1), b.colour, std::min(alpha, 1.0));
            set_cell(out, c, round_half_up(y + 1), b.colour, std::min(alpha, 1.0));
            set_cell(out, c - 1, round_half_up(y), b.colour, std::min(alpha, 1.0));
            set_cell(out, c + 1, round_half_up(y), b.colour, std::min(alpha, 1.0));
        } else {
            set_cell(out, c, round_half_up(y), b.colour, std::min(alpha, 1.0));
        }
    }

    std::erase_if(fish, [t](const Fish& f) { return gone(fish_position(f, t, t)); });
    const bool frame_a = positive_mod(std::trunc(t / 120), 2) == 0;
    for (const Fish& f : fish) {
        const FishLook look = *fish_look(f.pad);
        const double a = std::max(t - f.hit_ms, 0.0);
        const std::uint32_t colour = PAD_COLORS[std::size_t(f.pad)];
        paint_sprite_rows(out, frame_a ? look.a : look.b, look.row, round_half_up(fish_position(f, t, t)),
                          a < FLASH_MS ? lighten(colour, 0.45) : colour, 1, f.direction < 0);
    }
}

const ThemeRules AQUARIUM_RULES = {
    .on_hit = scene_on_hit,
    .draw = scene_draw,
    .make_scene = make_aquarium,
    .records_sleep = false,
    .tires = false,
};

} // namespace square

// The Fighters theme: two little fighters facing each other with health bars. The pads make them
// punch, kick, block, duck, jump and fire a blast; hits cost health until one of them is knocked out.
#include "base/panic.h"
#include "square/fighters.h"
#include "square/grid.h"
#include "square/theme.h"

#include <algorithm>

namespace square {

namespace {

constexpr double SPARK_MS = 260;
constexpr double BLAST_MS = 700;
constexpr double BLOW_DELAY_MS = 40; // a kick or punch lands this long after the hit
constexpr double JAB_DELAY_MS = 30;

constexpr std::uint32_t FIGHTER_1_COLOUR = 0xFF5526;
constexpr std::uint32_t FIGHTER_2_COLOUR = 0x9AD63B;

void start_move(Fighter& fighter, Move move, double now) {
    fighter.move = move;
    fighter.move_ms = now;
}

void knock_out(FightersTheme& scene, int fighter, double at_ms) {
    scene.knock_out = KnockOut{fighter, at_ms};
}

// One fighter takes a blow: hurt, a point of health less, and knocked out at none left.
void take_blow(FightersTheme& scene, int fighter, double at_ms, std::uint32_t colour) {
    Fighter& f = scene.fighters[std::size_t(fighter)];
    f.hurt_ms = at_ms;
    f.hurt_colour = colour;
    int& health = scene.health[std::size_t(fighter)];
    health = std::max(health - 1, 0);
    if (health == 0)
        knock_out(scene, fighter, at_ms);
}

void add_spark(FightersTheme& scene, double row, double column, double start, std::uint32_t colour,
               bool strong, double strength) {
    scene.sparks.push_back({row, column, start, colour, strong, strength});
}

void fire_blast(FightersTheme& scene, double now, double strength) {
    start_move(scene.fighters[0], Move::Blast, now);
    scene.blasts.push_back({now, PAD_COLORS[PAD_808], false, strength});
}

void new_round(FightersTheme& scene, double now) {
    scene.health = {FULL_HEALTH, FULL_HEALTH};
    scene.round_ms = now;
}

// While a fighter lies knocked out only the one still standing moves, and nobody is hurt.
void knocked_out_hit(FightersTheme& scene, int pad, double t, double strength) {
    Fighter& one = scene.fighters[0];
    Fighter& two = scene.fighters[1];
    if (pad == PAD_CRASH) {
        scene.shake_ms = t;
        add_spark(scene, 6, 8, t, PAD_COLORS[PAD_CRASH], true, strength);
        return;
    }
    if (scene.knock_out->fighter == 1) {
        if (pad == PAD_808)
            fire_blast(scene, t, strength);
        else if (pad == PAD_OPEN_HAT)
            start_move(one, Move::Jump, t);
        else if (pad == PAD_KICK)
            start_move(one, Move::Kick, t);
    } else {
        if (pad == PAD_SHAKER)
            start_move(two, Move::Duck, t);
        else if (pad == PAD_RIM)
            start_move(two, Move::Jab, t);
        else if (pad == PAD_SNARE)
            start_move(two, Move::Punch, t);
    }
}

void fighting_hit(FightersTheme& scene, int pad, double t, double strength) {
    Fighter& one = scene.fighters[0];
    Fighter& two = scene.fighters[1];
    switch (pad) {
    case PAD_808:
        fire_blast(scene, t, strength);
        break;
    case PAD_SHAKER:
        start_move(two, Move::Duck, t);
        break;
    case PAD_CRASH:
        scene.shake_ms = t;
        add_spark(scene, 6, 8, t, PAD_COLORS[PAD_CRASH], true, strength);
        new_round(scene, t);
        break;
    case PAD_HAT: // the last-hit time makes both bounce
        break;
    case PAD_OPEN_HAT:
        start_move(one, Move::Jump, t);
        break;
    case PAD_RIM:
        start_move(two, Move::Jab, t);
        start_move(one, Move::Block, t);
        add_spark(scene, 9, 7, t + JAB_DELAY_MS, PAD_COLORS[PAD_RIM], false, strength);
        break;
    case PAD_KICK:
        start_move(one, Move::Kick, t);
        take_blow(scene, 1, t + BLOW_DELAY_MS, FIGHTER_1_COLOUR);
        add_spark(scene, 11, 9, t + BLOW_DELAY_MS, FIGHTER_1_COLOUR, false, strength);
        break;
    case PAD_SNARE:
        start_move(two, Move::Punch, t);
        take_blow(scene, 0, t + BLOW_DELAY_MS, FIGHTER_2_COLOUR);
        add_spark(scene, 9, 6, t + BLOW_DELAY_MS, FIGHTER_2_COLOUR, false, strength);
        break;
    case PAD_CLAP:
        start_move(one, Move::Punch, t);
        start_move(two, Move::Punch, t);
        add_spark(scene, 9, 8, t + JAB_DELAY_MS, PAD_COLORS[PAD_CLAP], true, strength);
        scene.shake_ms = t;
        break;
    default:
        base::panic("fighters: pad out of range");
    }
}

void prune(FightersTheme& scene, double t) {
    std::erase_if(scene.sparks, [t](const HitSpark& s) { return t - s.start_ms >= SPARK_MS; });
    std::erase_if(scene.blasts, [t](const Blast& b) { return t - b.start_ms >= BLAST_MS; });
}

std::unique_ptr<ThemeScene> make_fighters() {
    return std::make_unique<FightersTheme>();
}

} // namespace

double move_length_ms(Move move) {
    switch (move) {
    case Move::Stance:
        return 0;
    case Move::Jab:
        return 120;
    case Move::Punch:
        return 170;
    case Move::Block:
        return 160;
    case Move::Blast:
        return 260;
    case Move::Kick:
        return 200;
    case Move::Duck:
        return 220;
    case Move::Jump:
        return 420;
    }
    base::panic("fighters: unknown move");
}

void land_blasts(FightersTheme& scene, double now) {
    // The list is in firing order, so blasts land in the order of their landing times.
    for (Blast& b : scene.blasts) {
        const double landing = b.start_ms + BLAST_FLIGHT_MS;
        if (b.landed || landing > now)
            continue;
        b.landed = true;
        Fighter& two = scene.fighters[1];
        two.hurt_ms = landing;
        two.hurt_colour = b.colour;
        if (!scene.knock_out) {
            scene.health[1] = std::max(scene.health[1] - 2, 0);
            if (scene.health[1] == 0)
                knock_out(scene, 1, landing);
        }
        add_spark(scene, 9, 11, landing, b.colour, true, b.strength);
        scene.shake_ms = landing;
    }
}

void FightersTheme::on_hit(int pad, double t, double strength, XorShift64&) {
    // Blasts due by now land first: a hit never overtakes a blast that arrived before it.
    land_blasts(*this, t);
    prune(*this, t);
    last_hit[std::size_t(pad)] = t;
    if (knock_out && t - knock_out->at_ms > KNOCK_OUT_MS) {
        knock_out.reset();
        new_round(*this, t);
    }
    if (knock_out)
        knocked_out_hit(*this, pad, t, strength);
    else
        fighting_hit(*this, pad, t, strength);
}

void FightersTheme::draw(SquareFrame& out, double t, XorShift64&) {
    land_blasts(*this, t);
    prune(*this, t);
    draw_fighters(out, *this, t);
}

const ThemeRules FIGHTERS_RULES = {
    .on_hit = scene_on_hit,
    .draw = scene_draw,
    .make_scene = make_fighters,
    .records_sleep = false,
    .tires = false,
};

} // namespace square

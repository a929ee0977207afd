#pragma once

#include "square/scene_paint.h"
#include "square/state.h"

#include <optional>
#include <vector>

namespace square {

// The moves of a fighter; each falls back to Stance after its length.
enum class Move : std::uint8_t { Stance, Jab, Punch, Block, Blast, Kick, Duck, Jump };

struct Fighter {
    Move move = Move::Stance;
    double move_ms = NEVER_MS;
    double hurt_ms = NEVER_MS;
    std::uint32_t hurt_colour = 0;
};

// A flash where a blow lands. Lives 260 ms.
struct HitSpark {
    double row = 0;
    double column = 0;
    double start_ms = 0;
    std::uint32_t colour = 0;
    bool strong = false;
    double strength = 0;
};

// A shot of fighter 1 flying at fighter 2; it lands 280 ms after it was fired. Lives 700 ms.
struct Blast {
    double start_ms = 0;
    std::uint32_t colour = 0;
    bool landed = false;
    double strength = 0;
};

// A fighter lies knocked out from at_ms until the first hit more than 900 ms later.
struct KnockOut {
    int fighter = 0; // 0 fighter 1, 1 fighter 2
    double at_ms = 0;
};

// Two fighters facing each other with health bars; the pads make them fight (theme Fighters).
struct FightersTheme final : ThemeScene {
    std::optional<KnockOut> knock_out; // none while both stand
    std::vector<HitSpark> sparks;
    std::vector<Blast> blasts;
    PadTimes last_hit = never_hit();
    std::array<Fighter, 2> fighters{};
    std::array<int, 2> health = {7, 7};
    double round_ms = NEVER_MS; // start of the round; the bars fill up over its first 300 ms
    double shake_ms = NEVER_MS;

    void on_hit(int pad, double now_ms, double strength, XorShift64& rng) override;
    void draw(SquareFrame& out, double now_ms, XorShift64& rng) override;
};

inline constexpr int FULL_HEALTH = 7;
inline constexpr double KNOCK_OUT_MS = 900;
inline constexpr double BLAST_FLIGHT_MS = 280;

// How long a move lasts.
double move_length_ms(Move move);

// Lands every blast whose flight has ended by now, each at the instant it ended, so that the
// fight does not depend on when frames happen to be drawn.
void land_blasts(FightersTheme& scene, double now_ms);

// Draws the scene as it stands at now (blasts already landed).
void draw_fighters(SquareFrame& out, const FightersTheme& scene, double now_ms);

} // namespace square

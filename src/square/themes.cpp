#include "base/panic.h"
#include "square/grid.h"
#include "square/theme.h"

#include <array>
#include <string>

namespace square {

namespace {

// Every theme, by index. A new theme is a file of its own defining its rules, listed here.
const std::array<const ThemeRules*, THEME_COUNT> THEMES = {
    &RIPPLES_RULES,   // Ripples
    &FACE_RULES,      // Face
    &RUNNER_RULES,    // Runner
    &FIREWORKS_RULES, // Fireworks
    &STARS_RULES,     // Stars
    &FIGHTERS_RULES,  // Fighters
    &DRUMMER_RULES,   // Drummer
    &AQUARIUM_RULES,  // Aquarium
};

} // namespace

void scene_on_hit(SquareState& state, const SquareHit& hit) {
    if (state.scene)
        state.scene->on_hit(hit.pad, hit.now_ms, hit.strength, state.rng);
}

void scene_draw(SquareFrame& out, SquareState& state, double now_ms) {
    if (state.scene)
        state.scene->draw(out, now_ms, state.rng);
    else
        out = unlit_frame();
}

const ThemeRules& theme_rules(SquareTheme theme) {
    const auto index = std::size_t(theme);
    if (index >= THEMES.size())
        base::panic("square theme out of range: " + std::to_string(index));
    return *THEMES[index];
}

std::string_view theme_name(SquareTheme theme) {
    const auto index = std::size_t(theme);
    if (index >= THEME_NAMES.size())
        base::panic("square theme out of range: " + std::to_string(index));
    return THEME_NAMES[index];
}

std::optional<SquareTheme> theme_from_name(std::string_view name) {
    for (std::size_t i = 0; i < THEME_NAMES.size(); ++i)
        if (THEME_NAMES[i] == name)
            return SquareTheme(i);
    return std::nullopt;
}

} // namespace square

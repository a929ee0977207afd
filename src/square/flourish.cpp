#include "square/flourish.h"

namespace square {

void update_busy_streak(SquareState&, double, bool) {}

void maybe_start_flourish(SquareState&, int, double) {}

FlourishLook flourish_look(const SquareState&, const Flourish&, double) {
    return {};
}

const CellGrid& exhausted_face() {
    static const CellGrid grid = mark_grid_points({});
    return grid;
}

} // namespace square

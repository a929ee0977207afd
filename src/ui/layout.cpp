/*
 * Works out the window's geometry at a given time, moving between the tall and wide layouts along
 * a Bézier ease. The Model overload passes its fields on; the other turns the time since the
 * switch into a fraction, eases it and mixes the measures. Nothing is stored between calls.
 */
#include "ui/layout.h"

#include "model/model.h"

#include <cmath>

namespace ui {
namespace {

double bezier(double p1, double p2, double s) {
    const double u = 1 - s;
    return 3 * p1 * s * u * u + 3 * p2 * s * s * u + s * s * s;
}

double mix(double from, double to, double e) {
    return from + (to - from) * e;
}

} // namespace

double cubic_bezier_ease(const EaseCurve& curve, double t) {
    // Written as a negation so that NaN also ends here.
    if (!(t > 0))
        return 0;
    if (t >= 1)
        return 1;
    // Bisection needs x to rise with the curve parameter, which holds while x1 and x2 lie in 0..1.
    double lo = 0;
    double hi = 1;
    for (int step = 0; step < 30; ++step) {
        const double m = (lo + hi) / 2;
        if (t > bezier(curve.x1, curve.x2, m))
            lo = m;
        else
            hi = m;
    }
    return bezier(curve.y1, curve.y2, (lo + hi) / 2);
}

bool layout_switching(std::uint8_t previous_layout, double layout_switch_ms, double now_ms) {
    return previous_layout <= 1 && now_ms - layout_switch_ms < LAYOUT_TRANSITION_MS;
}

WindowLayout compute_layout(bool wide, std::uint8_t previous_layout, double layout_switch_ms, double now_ms) {
    const WindowLayout& target = wide ? WIDE_LAYOUT : TALL_LAYOUT;
    const double t = (now_ms - layout_switch_ms) / LAYOUT_TRANSITION_MS;
    // No earlier layout, no actual change, or a time outside the transition: the fixed layout
    // applies.
    if (previous_layout > 1 || (previous_layout == 1) == wide || !(t >= 0 && t < 1))
        return target;
    const WindowLayout& from = wide ? TALL_LAYOUT : WIDE_LAYOUT;
    const double e = cubic_bezier_ease(LAYOUT_EASE, t);
    // Halfway to wide (e = 0.5) the width is 328 + 220 · 0.5 = 438. The flag cannot be mixed, so
    // it is the target's from the start.
    return {mix(from.width, target.width, e),
            mix(from.height, target.height, e),
            mix(from.display_size, target.display_size, e),
            mix(from.pad_size, target.pad_size, e),
            mix(from.pads_x, target.pads_x, e),
            mix(from.pads_y, target.pads_y, e),
            mix(from.bar_y, target.bar_y, e),
            target.wide};
}

WindowLayout compute_layout(const model::Model& model, double now_ms) {
    return compute_layout(model.wide, model.previous_layout, model.layout_switch_ms, now_ms);
}

} // namespace ui

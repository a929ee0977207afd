/*
 * Holds the icon outlines as paths in small local boxes, about 14 units wide with y pointing down.
 * One-letter helpers wrap the path elements, so an outline reads as a list of pen steps. Each path
 * is a function-local static, built on the first call and handed out by const reference, so a
 * caller places it with a transform instead of changing it.
 */
#include "ui/icons.h"

#include "ui/shapes.h"

#include <cmath>
#include <numbers>

namespace ui {
namespace {

using draw::PathElement;

PathElement m(double x, double y) {
    return PathElement::move_to(x, y);
}
PathElement l(double x, double y) {
    return PathElement::line_to(x, y);
}
PathElement q(double cx, double cy, double x, double y) {
    return PathElement::quad_to({cx, cy}, {x, y});
}
PathElement c(double x1, double y1, double x2, double y2, double x, double y) {
    return PathElement::curve_to({x1, y1}, {x2, y2}, {x, y});
}
PathElement z() {
    return PathElement::close();
}

// Takes the first path by value, so nested calls can pass their temporary through and append to
// it.
draw::Path join(draw::Path a, const draw::Path& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

draw::Path wave(double radius) {
    constexpr double deg = std::numbers::pi / 180;
    draw::Path path{m(8.6 + radius * std::cos(-50 * deg), 7 + radius * std::sin(-50 * deg))};
    append_arc(path, 8.6, 7, radius, -50 * deg, 50 * deg, 2);
    return path;
}

} // namespace

const draw::Path& play_icon() {
    static const draw::Path path{m(2.6, 1.4),
                                 l(2.6, 12.6),
                                 c(2.6, 13.4, 3.5, 13.9, 4.2, 13.5),
                                 l(13.2, 7.9),
                                 c(13.8, 7.5, 13.8, 6.6, 13.2, 6.2),
                                 l(4.2, 0.6),
                                 c(3.5, 0.2, 2.6, 0.7, 2.6, 1.4),
                                 z()};
    return path;
}

// Four curves run about 295° round (7, 7) at radius 4.6, then a second subpath adds the arrowhead
// with its corner at (2.4, 5.1). Both stay open, since closing them would stroke an extra line.
const draw::Path& reset_arrow_icon() {
    static const draw::Path path{m(3.747, 3.747),
                                 c(5.1932, 2.3015, 7.4199, 1.9836, 9.2125, 2.9671),
                                 c(11.0052, 3.9506, 11.9335, 5.9993, 11.4910, 7.9956),
                                 c(11.0484, 9.9919, 9.3412, 11.4564, 7.3009, 11.5902),
                                 c(5.2605, 11.7239, 3.3768, 10.4947, 2.6774, 8.5733),
                                 m(5.2, 5.1),
                                 l(2.4, 5.1),
                                 l(2.4, 1.9)};
    return path;
}

const draw::Path& pin_icon() {
    // The three outlines wind the same way, so a non-zero fill keeps the strip from y 9.2 to 9.3,
    // where body and needle overlap, filled.
    static const draw::Path path =
        join(join(round_rect_path({3.8, 1.0, 10.2, 2.2}, 0.6),
                  {m(5.1, 2.2), l(8.9, 2.2), l(8.9, 5.4), l(11.1, 7.9), l(11.3, 8.5), l(11.3, 9.3),
                   l(2.7, 9.3), l(2.7, 8.5), l(2.9, 7.9), l(5.1, 5.4), z()}),
             round_rect_path({6.35, 9.2, 7.65, 13.2}, 0.65));
    return path;
}

const draw::Path& speaker_icon() {
    static const draw::Path path{m(1.2, 4.6),           l(3.8, 4.6),           l(7, 1.6),
                                 q(8.1, 1.2, 8.1, 2.1), l(8.1, 11.9),          q(8.1, 12.8, 7, 12.4),
                                 l(3.8, 9.4),           l(1.2, 9.4),           q(0.5, 9.4, 0.5, 8.7),
                                 l(0.5, 5.3),           q(0.5, 4.6, 1.2, 4.6), z()};
    return path;
}

const draw::Path& sound_wave_icon(int which) {
    static const draw::Path inner = wave(2.7);
    static const draw::Path outer = wave(5.0);
    // Any value other than 0 gives the outer wave.
    return which == 0 ? inner : outer;
}

const draw::Path& cross_icon() {
    static const draw::Path path{m(2.2, 2.2), l(9.8, 9.8), m(9.8, 2.2), l(2.2, 9.8)};
    return path;
}

const draw::Path& mute_cross_icon() {
    static const draw::Path path{m(10.6, 4.9), l(14.6, 9.1), m(14.6, 4.9), l(10.6, 9.1)};
    return path;
}

} // namespace ui

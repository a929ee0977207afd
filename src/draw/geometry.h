#pragma once

#include <cstdint>

namespace draw {

struct Point {
    double x = 0;
    double y = 0;
};

// An axis-aligned box from (x0, y0) to (x1, y1).
struct Rect {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;

    bool operator==(const Rect&) const = default;
};

// A 2-D affine transform mapping (x, y) to (a·x + c·y + e, b·x + d·y + f).
struct Transform {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
    double e = 0;
    double f = 0;

    static constexpr Transform identity() { return {}; }
    static constexpr Transform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static constexpr Transform scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }

    constexpr Point apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }

    bool operator==(const Transform&) const = default;
};

// The transform that applies t first and then u.
constexpr Transform operator*(const Transform& u, const Transform& t) {
    return {u.a * t.a + u.c * t.b, u.b * t.a + u.d * t.b,       u.a * t.c + u.c * t.d,
            u.b * t.c + u.d * t.d, u.a * t.e + u.c * t.f + u.e, u.b * t.e + u.d * t.f + u.f};
}

// A colour with straight (not premultiplied) alpha, every channel 0..1.
struct Rgba {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 1;

    bool operator==(const Rgba&) const = default;
};

// The colour written 0xRRGGBB, with the given alpha.
constexpr Rgba rgb_hex(std::uint32_t rgb, float alpha = 1.0f) {
    return {float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f, float(rgb & 0xFF) / 255.0f,
            alpha};
}

} // namespace draw

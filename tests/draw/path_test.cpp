/*
 * Checks the element layout of squircle paths, the fill command built from one, the order of
 * transform products and what goes into a path's hash. The squircle tests address elements by
 * fixed index, so a builder that emits them in another order or number breaks them even if the
 * outline looks the same. The hash test feeds each path to a new hasher and compares the results.
 */
#include "draw/draw.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using draw::PathVerb;

TEST(SquirclePath, HasEighteenElementsClockwiseFromTheTopMiddle) {
    const draw::Path path = draw::squircle_path({0, 0, 100, 60}, 10);
    ASSERT_EQ(path.size(), 18u);
    EXPECT_EQ(path[0].verb, PathVerb::MoveTo);
    EXPECT_DOUBLE_EQ(path[0].points[0].x, 50);
    EXPECT_DOUBLE_EQ(path[0].points[0].y, 0);
    // The layout is a MoveTo, four groups of one LineTo and three CurveTo, and a ClosePath: 1 + 4
    // × 4 + 1 = 18. The groups therefore start at 1, 5, 9 and 13.
    for (int i : {1, 5, 9, 13})
        EXPECT_EQ(path[size_t(i)].verb, PathVerb::LineTo) << i;
    EXPECT_EQ(path[17].verb, PathVerb::ClosePath);
    // Each corner reaches 1.52866483 radii along both of its edges.
    const double o = draw::SQUIRCLE_EXTENT * 10;
    // With radius 10, o is about 15.29, so the top edge ends near x = 84.71. Elements 4 and 16 are
    // the last curves of their corners, and points[2] is where a curve ends.
    EXPECT_DOUBLE_EQ(path[1].points[0].x, 100 - o);
    EXPECT_DOUBLE_EQ(path[4].points[2].y, o);
    EXPECT_DOUBLE_EQ(path[5].points[0].y, 60 - o);
    EXPECT_DOUBLE_EQ(path[9].points[0].x, o);
    EXPECT_DOUBLE_EQ(path[16].points[2].x, o);
    EXPECT_DOUBLE_EQ(path[16].points[2].y, 0);
}

TEST(SquirclePath, RadiusIsLimitedBySidesAndNaNTakesTheLimit) {
    // 20 × 100 with radius 50: r = 10 / 1.52866483, so the corners of a short edge meet in its middle.
    for (double radius : {50.0, double(NAN)}) {
        const draw::Path path = draw::squircle_path({0, 0, 20, 100}, radius);
        // Half the short side is 10, so both the top and the bottom edge shrink to a single point
        // at x = 10.
        EXPECT_NEAR(path[1].points[0].x, 10, 1e-9) << radius;
        EXPECT_NEAR(path[9].points[0].x, 10, 1e-9) << radius;
        EXPECT_NEAR(path[4].points[2].y, 10, 1e-9) << radius;
    }
}

TEST(SquirclePath, RadiusZeroIsAPlainRectangle) {
    const draw::Path path = draw::squircle_path({2, 3, 12, 8}, 0);
    ASSERT_EQ(path.size(), 18u);
    const draw::Point corners[4] = {{12, 3}, {12, 8}, {2, 8}, {2, 3}};
    for (int corner = 0; corner < 4; ++corner) {
        for (int seg = 0; seg < 3; ++seg) {
            // Skips the MoveTo and the group's LineTo: corner 1 covers elements 6 to 8. With
            // radius 0 the control points and ends of all three curves fall on the corner, and the
            // element count stays 18.
            const auto& el = path[size_t(2 + corner * 4 + seg)];
            ASSERT_EQ(el.verb, PathVerb::CurveTo);
            for (const draw::Point& p : el.points) {
                EXPECT_DOUBLE_EQ(p.x, corners[corner].x);
                EXPECT_DOUBLE_EQ(p.y, corners[corner].y);
            }
        }
    }
}

TEST(PushFilledRoundedRect, AppendsASquircleFillOfTheHexColour) {
    draw::DisplayList list;
    draw::push_filled_rounded_rect(list, {0, 0, 100, 100}, 0xFF4D2E);
    ASSERT_EQ(list.commands.size(), 1u);
    const auto& fill = std::get<draw::FillPath>(list.commands[0]);
    EXPECT_FLOAT_EQ(fill.colour.r, 1.0f);
    // 0x4D is 77, and 77 / 255 is about 0.302; 0x2E is 46, which gives about 0.180.
    EXPECT_NEAR(fill.colour.g, 0.302f, 1e-3);
    EXPECT_NEAR(fill.colour.b, 0.180f, 1e-3);
    EXPECT_FLOAT_EQ(fill.colour.a, 1.0f);
    EXPECT_EQ(fill.rule, draw::FillRule::NonZero);
    EXPECT_EQ(fill.transform, draw::Transform::identity());
    // Radius 6: the top-right corner starts 6 × 1.52866483 from the right edge.
    EXPECT_DOUBLE_EQ(fill.path[1].points[0].x, 100 - 6 * draw::SQUIRCLE_EXTENT);
}

TEST(Transform, ProductAppliesTheRightOperandFirst) {
    const draw::Transform scale = draw::Transform::scaling(2, 3);
    const draw::Transform move = draw::Transform::translation(10, 20);
    const draw::Point p = (scale * move).apply({1, 1});
    // The move gives (11, 21) and the scale then (22, 63). The opposite order would give (12, 23).
    EXPECT_DOUBLE_EQ(p.x, 22);
    EXPECT_DOUBLE_EQ(p.y, 63);
}

TEST(HashPathElements, EqualExactlyForEqualKindsAndBitwiseEqualPoints) {
    const auto hash = [](const draw::Path& path) {
        draw::SipHasher13 h;
        draw::hash_path_elements(h, path);
        return h.finish();
    };
    const draw::Path base = draw::rect_path({0, 0, 10, 10});
    EXPECT_EQ(hash(base), hash(draw::rect_path({0, 0, 10, 10})));

    draw::Path moved = base;
    // The next double above 10: the hash must see a difference that a comparison with a tolerance
    // would miss.
    moved[2].points[0].x = std::nextafter(10.0, 11.0);
    EXPECT_NE(hash(base), hash(moved));

    draw::Path signed_zero = base;
    // -0.0 == 0.0 holds for doubles, but the sign bit differs, so the hash is stricter than
    // operator== on the numbers.
    signed_zero[0].points[0].x = -0.0;
    EXPECT_NE(hash(base), hash(signed_zero));

    draw::Path other_kind = base;
    other_kind[1].verb = PathVerb::MoveTo;
    EXPECT_NE(hash(base), hash(other_kind));

    // Unused point slots are not part of the input.
    draw::Path junk = base;
    junk[4].points[0] = {5, 5};
    junk[1].points[2] = {7, 7};
    EXPECT_EQ(hash(base), hash(junk));
}

} // namespace

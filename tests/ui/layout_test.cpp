/*
 * Checks the easing curve first and then the layout blend built on it, passing every time in as a
 * number so that no clock or window is involved. A layout is worked out from the target, the
 * previous layout, the moment of the switch and the current time. Outside a running switch the
 * result must equal one of the two fixed layouts exactly; during one, the sizes are blended by the
 * eased progress over 280 ms.
 */
#include "ui/layout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using ui::compute_layout;
using ui::cubic_bezier_ease;
using ui::LAYOUT_EASE;
using ui::PRESS_EASE;
using ui::TALL_LAYOUT;
using ui::WIDE_LAYOUT;

// Codes for the previous layout; NONE means there was no earlier one, so nothing can be switching.
constexpr std::uint8_t TALL = 0, WIDE = 1, NONE = 2;

TEST(Ease, EndsAndMiddle) {
    EXPECT_EQ(cubic_bezier_ease(LAYOUT_EASE, 0), 0);
    EXPECT_EQ(cubic_bezier_ease(LAYOUT_EASE, -1), 0);
    EXPECT_EQ(cubic_bezier_ease(LAYOUT_EASE, 1), 1);
    EXPECT_EQ(cubic_bezier_ease(LAYOUT_EASE, 7), 1);
    // Progress outside 0 to 1 is clamped and NaN counts as 0, so a bad time cannot spread into the
    // sizes.
    EXPECT_EQ(cubic_bezier_ease(LAYOUT_EASE, std::nan("")), 0);
    EXPECT_NEAR(cubic_bezier_ease(LAYOUT_EASE, 0.5), 0.9461, 5e-5);
    // The press curve rises monotonically.
    double last = 0;
    for (int i = 1; i < 100; ++i) {
        const double e = cubic_bezier_ease(PRESS_EASE, i / 100.0);
        EXPECT_GT(e, last);
        last = e;
    }
}

TEST(ComputeLayout, FixedValuesWithoutARunningSwitch) {
    struct Case {
        bool wide;
        std::uint8_t previous;
        double switch_ms, now_ms;
    };
    // Covers no previous layout, a previous one equal to the target, and elapsed times of 280,
    // 4900 and -1 ms. The last gives the target layout although layout_switching still reports
    // true.
    for (const Case& c : {Case{false, NONE, 0, 0}, Case{true, NONE, 0, 10}, Case{true, WIDE, 100, 150},
                          Case{false, TALL, 100, 150}, Case{true, TALL, 100, 380},
                          Case{true, TALL, 100, 5000}, Case{false, WIDE, 100, 99}}) {
        const ui::WindowLayout expected = c.wide ? WIDE_LAYOUT : TALL_LAYOUT;
        EXPECT_EQ(compute_layout(c.wide, c.previous, c.switch_ms, c.now_ms), expected)
            << "wide " << c.wide << " previous " << int(c.previous) << " at " << c.now_ms - c.switch_ms;
        EXPECT_EQ(ui::layout_switching(c.previous, c.switch_ms, c.now_ms),
                  c.previous != NONE && c.now_ms - c.switch_ms < 280);
    }
}

TEST(ComputeLayout, SwitchMovesEverySizeTogether) {
    const ui::WindowLayout start = compute_layout(true, TALL, 1000, 1000);
    EXPECT_EQ(start.width, TALL_LAYOUT.width);
    EXPECT_EQ(start.pads_y, TALL_LAYOUT.pads_y);
    EXPECT_TRUE(start.wide) << "the wide flag is the target's from the start";

    const ui::WindowLayout mid = compute_layout(true, TALL, 1000, 1140);
    // 140 of 280 ms is half the time, but the curve is already at 0.9461: 328 + 220 * 0.9461 =
    // 536.1.
    EXPECT_NEAR(mid.width, 536.1, 0.05);
    EXPECT_NEAR(mid.height, 339.6, 0.05);
    const double e = cubic_bezier_ease(LAYOUT_EASE, 0.5);
    EXPECT_DOUBLE_EQ(mid.display_size, 304 + (256 - 304) * e);
    EXPECT_DOUBLE_EQ(mid.pad_size, 96 + (80 - 96) * e);
    EXPECT_DOUBLE_EQ(mid.pads_x, 12 + (280 - 12) * e);
    EXPECT_DOUBLE_EQ(mid.bar_y, 644 + (280 - 644) * e);

    EXPECT_EQ(compute_layout(true, TALL, 1000, 1280), WIDE_LAYOUT);
    const ui::WindowLayout back = compute_layout(false, WIDE, 1000, 1140);
    EXPECT_NEAR(back.width, 548 + (328 - 548) * e, 1e-9);
    EXPECT_FALSE(back.wide);
}

} // namespace

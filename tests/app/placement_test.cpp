/*
 * Checks where the main window goes, how large it is drawn, what the tray shows and when the
 * window hides. The placement, menu and icon tests call functions that turn plain values into
 * results and compare them with worked numbers. The command and focus tests drive a whole App with
 * a fake loop, and the focus test follows one window through a sequence in which each step starts
 * from the state the last one left.
 */
#include "app/placement.h"
#include "app/tray_menu.h"
#include "fakes.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

TEST(Placement, UiZoom) {
    struct Case {
        double scale;
        double height;
        double zoom;
    };
    // Height 728 gives 0.75 at scale 1, and height 400 gives no less. A scale of 0 gives 1 even at
    // height 728.
    const Case cases[] = {
        {1, 1040, 1}, {1, 728, 0.75}, {1.25, 1400, 1}, {0, 728, 1}, {2, 728, 0.75}, {1, 400, 0.75},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(app::compute_ui_zoom(c.scale, {0, 0, 1920, c.height}), c.zoom)
            << "scale " << c.scale << " height " << c.height;
    // Below 1, device pixels per logical pixel are whole sixteenths.
    double zoom = app::compute_ui_zoom(1.5, {0, 0, 2560, 1100});
    EXPECT_LT(zoom, 1);
    // A zoom of 0.75 would pass, for example: 0.75 × 1.5 = 1.125, which is 18/16.
    EXPECT_DOUBLE_EQ(zoom * 1.5 * 16, std::round(zoom * 1.5 * 16));
}

TEST(Placement, NextToTheIcon) {
    const platform::ScreenRect area{0, 0, 1920, 1040};
    // Taskbar at the bottom: centred over the icon, 12 px above the work area's bottom.
    auto bottom = app::main_window_position(328, 684, 1, area, app::TrayIconRect{1500, 1048, 24, 24});
    // The icon's centre is 1500 + 24 / 2 = 1512 and half the window's width is 164, so x is 1348.
    EXPECT_EQ(bottom.x, 1512 - 164);
    EXPECT_EQ(bottom.y, 1040 - 12 - 684);
    // Near the right corner the window stays 8 px inside the area.
    auto corner = app::main_window_position(328, 684, 1, area, app::TrayIconRect{1900, 1048, 24, 24});
    // Centring alone would give 1912 - 164 = 1748 and a right edge at 2076, past the area's 1920,
    // so x is held at 1584.
    EXPECT_EQ(corner.x, 1920 - 328 - 8);
    // Taskbar at the top.
    const platform::ScreenRect below_top{0, 40, 1920, 1040};
    auto top = app::main_window_position(328, 684, 1, below_top, app::TrayIconRect{800, 8, 24, 24});
    EXPECT_EQ(top.y, 40 + 12);
    EXPECT_EQ(top.x, 812 - 164);
    // Taskbar on the right: right edge 12 px inside, vertically centred on the icon.
    const platform::ScreenRect left_of_bar{0, 0, 1860, 1080};
    auto right = app::main_window_position(328, 684, 1, left_of_bar, app::TrayIconRect{1870, 500, 24, 24});
    EXPECT_EQ(right.x, 1860 - 12 - 328);
    // The icon's centre is 500 + 12 = 512 and half the height is 342, so y is 170.
    EXPECT_EQ(right.y, 512 - 342);
    // Without an icon: centred above the bottom edge.
    auto centred = app::main_window_position(328, 684, 2, area, std::nullopt);
    EXPECT_EQ(centred.x, 960 - 164);
    // Scale 2 doubles the 12 px margin to 24 but leaves 328 by 684 as passed, so the size is
    // already in physical pixels.
    EXPECT_EQ(centred.y, 1040 - 24 - 684);
}

TEST(TrayMenu, TwentyEntriesWithTheirChecks) {
    model::Model m;
    auto menu = app::wanted_menu(m);
    ASSERT_EQ(menu.size(), 20u);
    EXPECT_EQ(menu[0].id, "tall");
    EXPECT_EQ(menu[0].checked, true);
    EXPECT_EQ(menu[1].checked, false);
    EXPECT_TRUE(menu[2].separator);
    EXPECT_EQ(menu[3].label, "Quantize takes: 1/16, 40%");
    EXPECT_EQ(menu[5].id, "theme:Ripples");
    EXPECT_EQ(menu[5].checked, true);
    EXPECT_EQ(menu[12].id, "theme:Aquarium");
    EXPECT_EQ(menu[14].id, "reset-kit");
    EXPECT_FALSE(menu[14].enabled);
    // An absent check state differs from false: this entry has none, while entry 1 has one that is
    // off.
    EXPECT_EQ(menu[14].checked, std::nullopt);
    EXPECT_EQ(menu[16].label, "Check for Updates…");
    EXPECT_EQ(menu[17].label, "About Quillon");
    EXPECT_EQ(menu[19].label, "Quit Quillon");
    // Menus compare by value: an unchanged model gives an equal menu, and a changed layout gives a
    // different one.
    EXPECT_EQ(menu, app::wanted_menu(m));
    m.wide = true;
    EXPECT_NE(menu, app::wanted_menu(m));
}

TEST(TrayMenu, ResetKitIsEnabledByAnyDifferenceFromTheDefaults) {
    std::vector<std::function<void(model::Model&)>> changes = {
        [](model::Model& m) {
            m.user_sounds[2] = model::UserSound{"2-ABCDEF01.wav", "Crash", 49};
        },
        [](model::Model& m) { std::swap(m.slot_of[0], m.slot_of[1]); },
        [](model::Model& m) { m.keys[4] = U'K'; },
        [](model::Model& m) { m.midi_learned[36] = 6; },
    };
    EXPECT_FALSE(app::kit_differs_from_defaults(model::Model{}));
    for (auto& change : changes) {
        // A new model for each change shows that the change is enough by itself.
        model::Model m;
        change(m);
        EXPECT_TRUE(app::kit_differs_from_defaults(m));
    }
}

TEST(TrayMenu, ThemeCommandsMatchNamesExactly) {
    fakes::Loop loop;
    app::App a = app::app_new(model::Model{}, app::Proxy(loop.shared_waker));
    // The process id in the folder's name keeps runs at the same time apart.
    a.model.data_folder =
        std::filesystem::temp_directory_path() / ("quillon-menu-" + std::to_string(getpid()));
    std::filesystem::create_directories(a.model.data_folder);
    app::handle_menu_command(a, "theme:stars", loop);
    // The lower-case name matches no theme, so the default stays.
    EXPECT_EQ(a.model.square_state.theme, square::SquareTheme::Ripples);
    app::handle_menu_command(a, "theme:Stars", loop);
    EXPECT_EQ(a.model.square_state.theme, square::SquareTheme::Stars);
    app::handle_menu_command(a, "quit", loop);
    EXPECT_TRUE(loop.exit_asked);
    std::filesystem::remove_all(a.model.data_folder);
}

TEST(TrayIcon, PictureOfNineRoundedPads) {
    auto dark = app::tray_icon_picture(false);
    auto light = app::tray_icon_picture(true);
    ASSERT_EQ(dark.size, 36);
    // Pixels are stored row by row with four bytes each, alpha last: row 6, column 6 has its alpha
    // at (6 × 36 + 6) × 4 + 3 = 891.
    auto alpha = [&](int row, int column) { return dark.rgba[std::size_t(row * 36 + column) * 4 + 3]; };
    EXPECT_EQ(dark.rgba[0], 242);
    EXPECT_EQ(light.rgba[0], 26);
    EXPECT_EQ(alpha(6, 6), 255);   // a pad's centre
    EXPECT_EQ(alpha(18, 30), 255); // another
    EXPECT_EQ(alpha(12, 12), 0);   // between pads
    EXPECT_EQ(alpha(0, 0), 0);     // the rounded corner
    EXPECT_EQ(alpha(1, 6), 102);   // the anti-aliased top edge
}

TEST(TrayIcon, AtTheTraysSizeThePadsHaveWholePixelEdgesAndAreCentred) {
    for (int size : {16, 22, 24, 30, 32, 48, 64}) {
        SCOPED_TRACE(size);
        const auto picture = app::tray_icon_picture(false, size);
        ASSERT_EQ(picture.size, size);
        ASSERT_EQ(picture.rgba.size(), std::size_t(size * size * 4));
        auto alpha = [&](int row, int column) {
            return picture.rgba[std::size_t(row * size + column) * 4 + 3];
        };
        // The runs of fully opaque pixels along the row and the column through the first pad's middle.
        auto runs = [&](bool across, int line) {
            std::vector<std::pair<int, int>> found; // first pixel, length
            for (int k = 0; k < size; ++k) {
                const int a = across ? alpha(line, k) : alpha(k, line);
                // A run ends just before first + length. With {2, 3} covering pixels 2 to 4, an
                // opaque pixel 5 lengthens it and an opaque pixel 6 after a gap starts another. A
                // partly transparent pixel fails the test, since it would mean a blurred pad edge.
                if (a == 255 && (found.empty() || found.back().first + found.back().second != k))
                    found.push_back({k, 1});
                else if (a == 255)
                    ++found.back().second;
                else
                    EXPECT_EQ(a, 0) << (across ? "row " : "column ") << line << " at " << k;
            }
            return found;
        };
        // The middle row crosses three pads and gives the columns of the first one. Half its
        // length further on is that pad's middle, used below as both a row and a column because
        // the grid is the same both ways.
        const auto first = runs(true, size / 2);
        ASSERT_EQ(first.size(), 3u);
        const int middle = first[0].first + first[0].second / 2;
        for (bool across : {true, false}) {
            const auto pads = runs(across, middle);
            ASSERT_EQ(pads.size(), 3u);
            // Three pads of one width, evenly spaced, the grid centred to within a pixel.
            EXPECT_EQ(pads[1].second, pads[0].second);
            EXPECT_EQ(pads[2].second, pads[0].second);
            EXPECT_EQ(pads[1].first - pads[0].first, pads[2].first - pads[1].first);
            const int right = size - (pads[2].first + pads[2].second);
            // An odd number of spare pixels can't be split evenly, so margins such as 2 and 3
            // pass.
            EXPECT_LE(std::abs(right - pads[0].first), 1);
        }
    }
}

TEST(Focus, LossHidesUnlessPinnedOrModal) {
    fakes::Loop loop;
    app::App a = app::app_new(model::Model{}, app::Proxy(loop.shared_waker));
    auto window = std::make_unique<fakes::Window>();
    fakes::Window* w = window.get();
    a.main_window = std::move(window);
    app::show_main_window(a, false);
    ASSERT_TRUE(w->visible);
    // Each of the two flags is set alone, so each must keep the window open by itself.
    a.modal_busy = true;
    app::handle_focus_change(a, false);
    EXPECT_TRUE(w->visible);
    a.modal_busy = false;
    a.model.pinned = true;
    app::handle_focus_change(a, false);
    EXPECT_TRUE(w->visible);
    a.model.pinned = false;
    app::handle_focus_change(a, false);
    EXPECT_FALSE(w->visible);
    // The click that took the focus away does not show it again at once.
    app::handle_tray_click(a, {100, 100, 24, 24});
    EXPECT_FALSE(w->visible);
    // Moving the recorded time back by 401 ms stands for waiting, so the next click counts as a
    // new one without a sleep.
    a.focus_lost_ms -= 401;
    app::handle_tray_click(a, {100, 100, 24, 24});
    EXPECT_TRUE(w->visible);
    // A click while visible hides and unpins.
    a.model.pinned = true;
    app::handle_tray_click(a, {100, 100, 24, 24});
    EXPECT_FALSE(w->visible);
    EXPECT_FALSE(a.model.pinned);
}

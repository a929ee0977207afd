// The About window's face through its 14-second cycle, as cell tables, and its frame: the panel,
// the texts and the link's rectangle and underline.
#include "ui/about.h"
#include "ui_test_support.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>

namespace {

using Rows = std::map<int, std::string>;

// The lit cells as rows of '#'; rows left out are dark.
std::vector<std::string> picture(const ui::AboutFace& face) {
    // Cells are stored row by row, so index 100 is row 6, column 4.
    std::vector<std::string> rows(16, std::string(16, '.'));
    for (std::size_t i = 0; i < face.size(); ++i)
        if (face[i].on)
            rows[i / 16][i % 16] = '#';
    return rows;
}
// Fills the rows a case leaves out with dark ones, so the comparison covers the whole 16 by 16
// face and a stray lit cell fails it.
std::vector<std::string> expand(const Rows& rows) {
    std::vector<std::string> out(16, std::string(16, '.'));
    for (const auto& [row, text] : rows)
        out[std::size_t(row)] = text;
    return out;
}

// The numbers are the rows the smile has at rest. The bouncing case uses the same strings one row
// lower, at 10 to 13.
const std::string SMILE_9 = "..##........##..", SMILE_10 = "...##......##...", SMILE_11 = "....########....",
                  SMILE_12 = ".....######.....";

// Times are absolute; the face depends on how long the window has been open. In the case opened at
// 1000, now is 18300, so 17300 ms have passed: one cycle of 14000 and 3300 more.
struct FaceCase {
    const char* what;
    double opened_ms;
    double now_ms;
    Rows rows;
    std::uint32_t rgb; // of the eyes and mouth
};

const FaceCase FACE_CASES[] = {
    {"surprised, one row up",
     0,
     100,
     {{3, "...####..####..."},
      {4, "...#..#..#..#..."},
      {5, "...####..####..."},
      {8, ".......##......."},
      {9, "......#..#......"},
      {10, "......#..#......"},
      {11, ".......##......."}},
     0xFF5526},
    {"surprised",
     5000,
     5300,
     {{4, "...####..####..."},
      {5, "...#..#..#..#..."},
      {6, "...####..####..."},
      {9, ".......##......."},
      {10, "......#..#......"},
      {11, "......#..#......"},
      {12, ".......##......."}},
     0xFF5526},
    {"bouncing down",
     0,
     600,
     {{5, "....##....##...."},
      {6, "....##....##...."},
      {7, "....##....##...."},
      {10, SMILE_9},
      {11, SMILE_10},
      {12, SMILE_11},
      {13, SMILE_12}},
     0xFF5526},
    {"a wink",
     0,
     1000,
     {{4, "....##.........."},
      {5, "....##.........."},
      {6, "....##...####..."},
      {9, SMILE_9},
      {10, SMILE_10},
      {11, SMILE_11},
      {12, SMILE_12}},
     0xFF5526},
    {"smiling in blue",
     0,
     2000,
     {{4, "....##....##...."},
      {5, "....##....##...."},
      {6, "....##....##...."},
      {9, SMILE_9},
      {10, SMILE_10},
      {11, SMILE_11},
      {12, SMILE_12}},
     0x2261D2},
    {"a blink",
     0,
     2700,
     {{6, "...####..####..."}, {9, SMILE_9}, {10, SMILE_10}, {11, SMILE_11}, {12, SMILE_12}},
     0x2261D2},
    {"smiling in green, a cycle later",
     1000,
     1000 + 14000 + 3300,
     {{4, "....##....##...."},
      {5, "....##....##...."},
      {6, "....##....##...."},
      {9, SMILE_9},
      {10, SMILE_10},
      {11, SMILE_11},
      {12, SMILE_12}},
     0x9AD63B},
    // Asleep: the Z starts low (rows 1..4) and rises out of the panel.
    {"asleep, the Z low",
     0,
     8000,
     {{1, "...........####."},
      {2, ".............#.."},
      {3, "............#..."},
      {4, "...........####."},
      {6, "...####..####..."},
      {11, "......####......"}},
     0x8A8A8A},
    {"asleep, the Z high",
     0,
     9000,
     {{0, "............#..."}, {1, "...........####."}, {6, "...####..####..."}, {11, "......####......"}},
     0x8A8A8A},
};

TEST(AboutFace, CellsThroughTheCycle) {
    for (const FaceCase& c : FACE_CASES) {
        const ui::AboutFace face = ui::about_face(c.opened_ms, c.now_ms);
        EXPECT_EQ(picture(face), expand(c.rows)) << c.what;
        // The mouth moves and changes shape, so one fixed cell won't do. Column 7 is lit in row 11
        // for the resting smile and the sleeping mouth, but in row 12 for the bouncing smile and
        // the lower surprised mouth, where row 11 is dark at that column.
        const ui::AboutCell& mouth_cell = face[11 * 16 + 7].on ? face[11 * 16 + 7] : face[12 * 16 + 7];
        EXPECT_EQ(mouth_cell.rgb, c.rgb) << c.what;
    }
}

TEST(AboutFace, AwakeItIsOpaqueAsleepItBreathesAndTheZFades) {
    // Row 6, column 4 belongs to the left eye both awake and asleep, so the same cell serves for
    // both alphas.
    EXPECT_EQ(ui::about_face(0, 2000)[6 * 16 + 4].alpha, 1);
    const double now = 8000;
    // The sine is mapped to 0..1 first, so the alpha swings between 0.45 and 0.75; at 8000 ms it
    // is about 0.464.
    const double breath = 0.45 + 0.3 * (0.5 + 0.5 * std::sin(now / 700));
    const ui::AboutFace asleep = ui::about_face(0, now);
    // Row 1, column 11 is the left end of the Z's top bar; the expected alpha comes to about
    // 0.444.
    EXPECT_DOUBLE_EQ(asleep[6 * 16 + 4].alpha, breath);
    // 200 ms into the Z's rise it fades in: 0.8 × (200 / 1800) / 0.2.
    EXPECT_DOUBLE_EQ(asleep[1 * 16 + 11].alpha, 0.8 * (200.0 / 1800) / 0.2);
}

TEST(AboutFace, EyeShapes) {
    // The counts match the shapes in the tables above: a closed eye is one row of 4, an open one 2
    // by 3, and a round one a ring of 4 + 2 + 4 around a hollow middle. An unknown name falls back
    // to the round eye.
    EXPECT_EQ(ui::about_eye_cells("closed").size(), 4u);
    EXPECT_EQ(ui::about_eye_cells("open").size(), 6u);
    EXPECT_EQ(ui::about_eye_cells("round").size(), 10u);
    EXPECT_EQ(ui::about_eye_cells("anything"), ui::about_eye_cells("round"));
}

// Rounds each channel to a byte and drops alpha, so opacity needs a check of its own. Channels
// must lie in 0..1, or one would spill into its neighbour.
std::uint32_t rgb_of(const draw::Rgba& c) {
    auto byte = [](float v) { return std::uint32_t(std::lround(v * 255)); };
    return byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

TEST(AboutFrame, PanelTextsAndTheLink) {
    text::FontContext& fonts = ui_test::fonts();
    draw::DisplayList list;
    const ui::AboutLink link = ui::draw_about(list, fonts, 0, 8000);
    const auto& cmds = list.commands;
    // Background, the panel's layer with its ground and 256 cells, then the texts and the underline.
    ASSERT_GT(cmds.size(), 261u);
    ASSERT_TRUE(std::holds_alternative<draw::FillPath>(cmds[0]));
    EXPECT_EQ(rgb_of(std::get<draw::FillPath>(cmds[0]).colour), 0x161616u);
    ASSERT_TRUE(std::holds_alternative<draw::PushLayer>(cmds[1]));
    EXPECT_EQ(rgb_of(std::get<draw::FillPath>(cmds[2]).colour), 0x121212u);
    ASSERT_TRUE(std::holds_alternative<draw::PopLayer>(cmds[3 + 256]));
    // Cells are opaque: off ones dark grey, the sleeping face's grey blended over the panel.
    const auto cell = [&](int row, int column) {
        return std::get<draw::FillPath>(cmds[3 + row * 16 + column]);
    };
    EXPECT_EQ(rgb_of(cell(0, 0).colour), 0x1F1F1Fu);
    const double a = 0.45 + 0.3 * (0.5 + 0.5 * std::sin(8000.0 / 700));
    // Blends 0x8A (138) over the dark cell's 0x1F (31). With a near 0.464 this is 64.0 + 16.6,
    // which rounds to 81; multiplying by 0x010101 copies that byte into the three channels.
    const auto grey = std::uint32_t(std::lround(138 * a + 31 * (1 - a)));
    EXPECT_EQ(rgb_of(cell(6, 4).colour), grey * 0x010101u);
    EXPECT_EQ(cell(6, 4).colour.a, 1.0f);

    const double lh14 = text::text_layout(fonts, "Ag", 14, 0, false).lines[0].line_height;
    const double baseline14 = text::text_layout(fonts, "Ag", 14, 0, false).lines[0].baseline;
    const double lh20 = text::text_layout(fonts, "Ag", 20, 0, false).lines[0].line_height;
    const double width = text::text_layout(fonts, "halvane.audio", 14, 0, false).width;
    // The link's line lies below one line at size 20, one at size 14 and a gap of 16: with line
    // heights 24 and 16.8 its top is at 292.8.
    const double y2 = 236 + lh20 + lh14 + 16;
    // Centred in a width of 280.
    EXPECT_DOUBLE_EQ(link.x0, (280 - width) / 2);
    EXPECT_DOUBLE_EQ(link.x1, link.x0 + width);
    EXPECT_NEAR(link.y0, y2, 1e-4);
    EXPECT_NEAR(link.y1, y2 + lh14, 1e-4);
    // The window ends 32 px below the link's line.
    EXPECT_NEAR(ui::about_window_height(fonts), link.y1 + 32, 1e-4);
    // The underline is the last command drawn: a bar 1 px high, from 1.5 to 2.5 px below the
    // link's baseline.
    const draw::Rect underline = draw::path_bounds(std::get<draw::FillPath>(cmds.back()).path);
    EXPECT_NEAR(underline.x0, link.x0, 1e-4);
    EXPECT_NEAR(underline.x1, link.x1, 1e-4);
    EXPECT_NEAR(underline.y0, y2 + baseline14 + 1.5, 1e-4);
    EXPECT_NEAR(underline.y1, y2 + baseline14 + 2.5, 1e-4);
    // Three texts: the name, the version and the address.
    std::size_t runs = 0;
    for (const draw::DrawCmd& cmd : cmds)
        runs += std::holds_alternative<draw::GlyphRun>(cmd);
    // At least three, because a text that needs a second font is split into more runs.
    EXPECT_GE(runs, 3u);
}

TEST(AboutLink, HitsTwoPixelsAroundTheTextAndNoFurther) {
    // Grown by 2 px on each side, the rectangle covers x from 98 up to but not including 182, and
    // y from 298 up to but not including 319.
    const ui::AboutLink link{100, 300, 180, 317};
    EXPECT_TRUE(link.hit(140, 299));  // 1 px above
    EXPECT_TRUE(link.hit(98, 298));   // the grown corner
    EXPECT_FALSE(link.hit(140, 297)); // 3 px above
    EXPECT_FALSE(link.hit(182, 310)); // half-open on the right
    EXPECT_TRUE(link.hit(181.9, 318.9));
}

} // namespace

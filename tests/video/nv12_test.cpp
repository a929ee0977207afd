#include "video/nv12.h"

#include <gtest/gtest.h>

#include <vector>

namespace video {
namespace {

struct BlockCase {
    std::uint8_t r, g, b;
    int y, u, v;
};

// One 2 × 2 block of a single colour converted; its Y, U and V.
std::array<int, 3> convert_block(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    const VideoLut lut = make_video_lut();
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < 4; ++i)
        rgba.insert(rgba.end(), {r, g, b, 255});
    std::vector<std::uint8_t> nv12(6, 0xEE);
    rgba_to_nv12(rgba, 2, 2, lut, nv12);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(nv12[std::size_t(i)], nv12[0]) << "every pixel of a flat block has the same Y";
    return {nv12[0], nv12[4], nv12[5]};
}

TEST(Nv12, ConvertsTheReferenceColours) {
    // -1: not checked for that colour.
    const BlockCase cases[] = {
        {0, 0, 0, 16, 128, 128},   {255, 255, 255, 235, 128, 128}, {10, 10, 10, 27, 128, 128},
        {255, 0, 0, 63, 102, 240}, {0, 0, 255, -1, 240, -1},
    };
    for (const BlockCase& c : cases) {
        const auto [y, u, v] = convert_block(c.r, c.g, c.b);
        SCOPED_TRACE(testing::Message() << "rgb(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")");
        if (c.y >= 0) {
            EXPECT_EQ(y, c.y);
        }
        if (c.u >= 0) {
            EXPECT_EQ(u, c.u);
        }
        if (c.v >= 0) {
            EXPECT_EQ(v, c.v);
        }
    }
}

TEST(Nv12, LookUpTableFollowsTheSrgbCurve) {
    const VideoLut lut = make_video_lut();
    const std::pair<int, int> entries[] = {{0, 0}, {1, 4}, {10, 13}, {128, 117}, {255, 255}};
    for (auto [v, expected] : entries)
        EXPECT_EQ(lut[std::size_t(v)], expected) << "entry " << v;
    for (std::size_t v = 1; v < 256; ++v)
        EXPECT_GE(lut[v], lut[v - 1]);
}

TEST(Nv12, PlacesLumaByPixelAndChromaByBlock) {
    // A 4 × 2 frame: the left block black, the right block white except one red pixel at (row 1,
    // column 3). Luma goes to row × width + column; the chroma pairs follow the luma plane.
    const VideoLut lut = make_video_lut();
    std::vector<std::uint8_t> rgba(4 * 2 * 4, 0);
    auto set = [&](int row, int col, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        std::uint8_t* p = &rgba[std::size_t(row * 4 + col) * 4];
        p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
    };
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 4; ++col)
            set(row, col, col < 2 ? 0 : 255, col < 2 ? 0 : 255, col < 2 ? 0 : 255);
    set(1, 3, 255, 0, 0);
    std::vector<std::uint8_t> nv12(12, 0);
    rgba_to_nv12(rgba, 4, 2, lut, nv12);
    const std::vector<std::uint8_t> luma(nv12.begin(), nv12.begin() + 8);
    EXPECT_EQ(luma, (std::vector<std::uint8_t>{16, 16, 235, 235, 16, 16, 235, 63}));
    EXPECT_EQ(nv12[8], 128);
    EXPECT_EQ(nv12[9], 128);
    // Three white pixels and a red one: less blue than grey, more red.
    EXPECT_LT(nv12[10], 128);
    EXPECT_GT(nv12[11], 128);
}

} // namespace
} // namespace video

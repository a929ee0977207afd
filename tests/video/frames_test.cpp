/*
 * Checks what the video's frames show, first as display lists and then as pixels. A job with a
 * single hit feeds the frame builder; tests ask it for a frame by number and look at the commands
 * or at the rasterised result. The 2-second take fixes the landmarks: the second pass starts at
 * frame 60 and the end card at frame 120. Several tests find commands by their position in the
 * list, so a change in drawing order breaks them even when the picture stays the same.
 */
#include "render/rasterise.h"
#include "square/square.h"
#include "text/layout.h"
#include "video/frames.h"
#include "video/nv12.h"
#include "video/worker.h"

#include <gtest/gtest.h>

namespace video {
namespace {

TEST(VideoFrame, CellColourBlendsOverTheUnlitGrey) {
    struct Case {
        square::SquareCell cell;
        std::uint32_t expected;
    };
    // An unlit cell is the plain grey whatever its colour, and alpha is held to 0 to 1, so 3.0
    // acts as 1 and -1.0 as 0. At 0.5, red gives (255 + 31) / 2 = 143 = 0x8F and the other
    // channels (0 + 31) / 2 = 15.5, which becomes 16 = 0x10.
    const Case cases[] = {
        {{false, 1.0, 0xFF0000}, 0x1F1F1F}, {{true, 1.0, 0x2A8650}, 0x2A8650},
        {{true, 0.5, 0xFF0000}, 0x8F1010}, // 143.0 and 15.5 rounded away from zero
        {{true, 3.0, 0x123456}, 0x123456},  {{true, -1.0, 0x123456}, 0x1F1F1F},
    };
    for (const Case& c : cases)
        EXPECT_EQ(video_cell_colour(c.cell), c.expected)
            << std::hex << c.cell.colour << " at " << c.cell.alpha;
}

VideoJob one_hit_job() {
    // The progress counter is not set here: these tests build frames directly and never run an
    // export with this job.
    VideoJob job;
    job.events = {{6, 0.0, 100, 1.0f}};
    job.length = 2.0;
    for (std::size_t p = 0; p < 9; ++p) {
        job.slot_of[p] = p;
        job.keys[p] = U'A' + char32_t(p);
        job.pad_names[p] = "Pad";
    }
    return job;
}

// Members are initialised in the order they are declared, and the last one is built from the job,
// the fonts and the icon, so those have to stay above it. An icon that fails to decode is passed
// on as a null image.
struct Frames {
    VideoJob job = one_hit_job();
    text::FontContext fonts = text::make_font_context();
    std::optional<StraightImage> icon = decode_end_card_icon();
    VideoFrames frames{job,
                       fonts,
                       replay_hits(video_mix_events(job.events, job.length)),
                       job.length,
                       square::new_square_state(REPLAY_TIME_BASE_MS, 1),
                       icon ? end_card_image(*icon) : nullptr};
};

// Serves as a test for a pressed pad only as long as a take frame strokes no other path. An
// outline added elsewhere in the picture would make it true for every frame.
bool has_ring(const draw::DisplayList& list) {
    for (const draw::DrawCmd& c : list.commands)
        if (std::holds_alternative<draw::StrokePath>(c))
            return true;
    return false;
}

TEST(VideoFrame, TakeFrameLayersTheDisplayUnderItsClip) {
    Frames f;
    const draw::DisplayList list = f.frames.build(10);
    // Must come before the fixed indices below. The list starts with the background, the clip
    // layer and the display's backdrop at 0 to 2; the 16 × 16 cells fill 3 to 258, and the layer
    // is popped at 259.
    ASSERT_GT(list.commands.size(), 260u);
    const auto& background = std::get<draw::FillPath>(list.commands[0]);
    EXPECT_EQ(background.colour, draw::rgb_hex(0x0A0A0A));
    EXPECT_EQ(draw::path_bounds(background.path), (draw::Rect{0, 0, 1080, 1920}));
    const auto& clip = std::get<draw::PushLayer>(list.commands[1]);
    const draw::Rect display = draw::path_bounds(clip.clip);
    EXPECT_NEAR(display.x0, 144.8, 1e-9);
    EXPECT_NEAR(display.y1, 944.4, 1e-9);
    EXPECT_EQ(std::get<draw::FillPath>(list.commands[2]).colour, draw::rgb_hex(0x121212));
    // Row 15, column 15 is command 3 + 15 × 16 + 15 = 258. Its bottom edge, 743.4375 + 154 +
    // 46.9625 = 944.4, meets the bottom of the clip checked above, so the grid fills the display
    // exactly.
    const draw::Rect last_cell = draw::path_bounds(std::get<draw::FillPath>(list.commands[258]).path);
    EXPECT_NEAR(last_cell.x0, 15 * 49.5625 + 144.8, 1e-9);
    EXPECT_NEAR(last_cell.y1, 15 * 49.5625 + 154 + 46.9625, 1e-9);
    EXPECT_TRUE(std::holds_alternative<draw::PopLayer>(list.commands[259]));
    EXPECT_TRUE(draw::layers_balanced(list));
}

TEST(VideoFrame, HitRingsItsPadForFourFramesEachPass) {
    // A hit at take time 0 rings from frame 0 to 3 (0 to 100 ms), not at frame 4 (133.3 ms), and
    // again from frame 60 (time D) in the second pass.
    Frames f;
    // Each frame is built once, in playing order, and its result kept, so the checks below can
    // pick frames freely without asking the builder to go back.
    std::vector<bool> rings;
    for (std::int64_t k = 0; k <= 64; ++k)
        rings.push_back(has_ring(f.frames.build(k)));
    for (std::int64_t k : {0, 1, 2, 3, 60, 61, 62, 63})
        EXPECT_TRUE(rings[std::size_t(k)]) << "frame " << k;
    for (std::int64_t k : {4, 5, 59, 64})
        EXPECT_FALSE(rings[std::size_t(k)]) << "frame " << k;
}

TEST(VideoFrame, PressedPadIsInsetAndBrighter) {
    Frames f;
    const draw::DisplayList list = f.frames.build(0);
    // Pad 6 sits in grid cell 6: column 0, row 2.
    const double x0 = 144.8, y0 = 2 * 104.0 * 2.6 + 975.6;
    // The ring is drawn directly before the body of its pad, so the command after a stroke is that
    // body. Stopping one short of the end keeps i + 1 inside the list.
    for (std::size_t i = 0; i + 1 < list.commands.size(); ++i) {
        const auto* ring = std::get_if<draw::StrokePath>(&list.commands[i]);
        if (!ring)
            continue;
        EXPECT_EQ(ring->colour, draw::rgb_hex(square::PAD_COLORS[6]));
        EXPECT_DOUBLE_EQ(ring->style.width, 5.2);
        // The ring reaches outside the pad's cell, to 144.8 - 10.4 = 134.4, while the body shrinks
        // inwards: its top moves from 1516.4 to 1523.888.
        EXPECT_NEAR(draw::path_bounds(ring->path).x0, x0 - 10.4, 1e-9);
        const auto& body = std::get<draw::FillPath>(list.commands[i + 1]);
        EXPECT_NEAR(draw::path_bounds(body.path).y0, y0 + 7.488, 1e-9);
        // 0xFF5526 × 1.12, floored and capped: 255, 95, 42.
        EXPECT_EQ(body.colour, draw::rgb_hex(0xFF5F2A));
        return;
    }
    FAIL() << "no pressed pad";
}

TEST(VideoFrame, EndCardFadesInOverAQuarterSecond) {
    Frames f;
    ASSERT_TRUE(f.icon) << "the embedded icon decodes";
    EXPECT_EQ(f.icon->width, 512u);
    EXPECT_EQ(f.icon->height, 512u);
    // Returns -1 when the list holds no image, which keeps a missing icon apart from one drawn at
    // opacity 0, as on frame 120.
    const auto image_opacity = [](const draw::DisplayList& list) {
        for (const draw::DrawCmd& c : list.commands)
            if (const auto* image = std::get_if<draw::Image>(&c))
                return double(image->sampling.opacity);
        return -1.0;
    };
    // The card starts at frame 120, 4 s in. Frame 124 is 4 / 30 = 0.133 s into the fade; frame 128
    // is 0.267 s in, just past the quarter second, so its opacity is exactly 1.
    EXPECT_LT(image_opacity(f.frames.build(119)), 0.0) << "the last take frame has no icon";
    EXPECT_DOUBLE_EQ(image_opacity(f.frames.build(120)), 0.0);
    EXPECT_GT(image_opacity(f.frames.build(124)), 0.0);
    EXPECT_LT(image_opacity(f.frames.build(124)), 1.0);
    EXPECT_DOUBLE_EQ(image_opacity(f.frames.build(128)), 1.0);
}

TEST(VideoFrame, EndCardShowsTheIconOpaque) {
    // Ten frames into the card the fade is over, so the icon's colours can be compared exactly.
    Frames f;
    const draw::DisplayList list = f.frames.build(130);
    const render::PixelBuffer pixels = render::render_display_list(list, 0, 0, 1080, 1920, 1.0);
    const auto pixel = [&](int x, int y) {
        const std::uint8_t* p = &pixels.rgba[(std::size_t(y) * 1080 + std::size_t(x)) * 4];
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    // The icon's middle pad at the middle of (400, 640)–(680, 920); the background beside it.
    EXPECT_EQ(pixel(540, 780), (std::array<int, 4>{0xED, 0xEB, 0xE3, 255}));
    EXPECT_EQ(pixel(100, 100), (std::array<int, 4>{10, 10, 10, 255}));
    // Name and address text lie below the icon.
    int lit = 0;
    // Glyph edges depend on the font, so no exact pixel is expected: along one row, any red value
    // above 100 against the background's 10 counts as text.
    for (int x = 300; x < 780; ++x)
        lit += pixel(x, 1010)[0] > 100;
    EXPECT_GT(lit, 0);
}

TEST(VideoFrame, PngDecoderRefusesDamageAndHugePictures) {
    const std::vector<std::uint8_t> junk(100, 7);
    // The limit is 64 × 2^20 = 67,108,864. The header below claims 10^10 pixels, far beyond it.
    EXPECT_FALSE(decode_png(junk, 64u << 20));
    // A header that claims 100 000 × 100 000 pixels is refused before anything is decoded.
    std::vector<std::uint8_t> huge = {0x89, 'P',  'N',  'G',  '\r', '\n', 0x1A, '\n', 0,    0,
                                      0,    13,   'I',  'H',  'D',  'R',  0x00, 0x01, 0x86, 0xA0,
                                      0x00, 0x01, 0x86, 0xA0, 8,    6,    0,    0,    0};
    EXPECT_FALSE(decode_png(huge, 64u << 20));
}

} // namespace
} // namespace video

namespace video {
namespace {

TEST(VideoFrame, WorkerCanvasGivesTheSameNv12AsRgbaPixels) {
    // The worker draws band by band in the rasteriser's own pixel layout. A take frame comes out
    // exactly as from one RGBA picture; on the end card the scaled icon's filter may round a
    // sample the other way (never by more than one step) where the band moves its origin.
    Frames f;
    const VideoLut lut = make_video_lut();
    FrameCanvas canvas;
    FrameBytes reused(10, 7); // a spent buffer of the wrong size
    // Frame 0 is a take frame and 130 an end card. The canvas and buffer carry over from one to
    // the other, so anything the second pass failed to overwrite would show up as a difference.
    for (std::int64_t k : {0, 130}) {
        const draw::DisplayList list = f.frames.build(k);
        const render::PixelBuffer rgba = render::render_display_list(list, 0, 0, 1080, 1920, 1.0);
        FrameBytes expected(NV12_FRAME_BYTES);
        rgba_to_nv12(rgba.rgba, 1080, 1920, lut, expected);
        render_frame_nv12(list, canvas, lut, reused);
        ASSERT_EQ(reused.size(), expected.size());
        int largest = 0;
        std::size_t differing = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            largest = std::max(largest, std::abs(int(reused[i]) - int(expected[i])));
            differing += reused[i] != expected[i];
        }
        EXPECT_LE(largest, k == 0 ? 0 : 1) << "frame " << k;
        // NV12 takes 1.5 bytes a pixel, 3,110,400 for this picture, so fewer than 3110 bytes may
        // differ.
        EXPECT_LT(differing, expected.size() / 1000) << "frame " << k;
    }
}

} // namespace
} // namespace video

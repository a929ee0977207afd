// decode_sound_file over files made at run time in every format the program takes.
#include "audio/sound.h"
#include "sound_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace audio;
using audio_test::TempFolder;

namespace {

constexpr int RATE = 44100;
// One second of a 441 Hz sine at 0.5 on the left and an 882 Hz sine at 0.25 on the right.
const std::string STEREO_SINES = "aevalsrc=0.5*sin(2*PI*441*t)|0.25*sin(2*PI*882*t):s=44100:d=1:c=stereo";

float left_sine(std::size_t i) {
    return 0.5f * float(std::sin(2 * std::numbers::pi * 441 * double(i) / RATE));
}
float right_sine(std::size_t i) {
    return 0.25f * float(std::sin(2 * std::numbers::pi * 882 * double(i) / RATE));
}

// The root-mean-square difference between a channel and its sine over frames 2000..40000: small only
// when the sound starts where the file's audio starts (encoder priming removed).
double sine_error(const std::vector<float>& channel, float (*sine)(std::size_t)) {
    double sum = 0.0;
    for (std::size_t i = 2000; i < 40000; ++i)
        sum += std::pow(channel[i] - sine(i), 2);
    return std::sqrt(sum / 38000.0);
}

class DecodeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!audio_test::have_ffmpeg())
            GTEST_SKIP() << "the ffmpeg command is not installed";
        ASSERT_FALSE(folder.path().empty());
    }
    TempFolder folder;
};

TEST_F(DecodeTest, EveryFormatGivesItsTwoChannelsAtTheFileRate) {
    struct Case {
        const char* name;
        const char* options;
        double tolerance; // of the sine error
        std::size_t min_frames;
        std::size_t max_frames;
    };
    const Case cases[] = {
        {"s16.wav", "-c:a pcm_s16le", 1e-4, 44100, 44100},
        {"s24.wav", "-c:a pcm_s24le", 1e-6, 44100, 44100},
        {"float.wav", "-c:a pcm_f32le", 1e-7, 44100, 44100},
        {"sound.flac", "-c:a flac", 1e-4, 44100, 44100},
        {"sound.aiff", "-c:a pcm_s16be", 1e-4, 44100, 44100},
        {"sound.caf", "-c:a alac", 1e-4, 44100, 44100},
        {"sound.mp3", "-c:a libmp3lame -b:a 192k", 0.02, 44100, 44100 + 1152},
        {"sound.m4a", "-c:a aac -b:a 192k", 0.02, 44100, 44100 + 1024},
        // FFmpeg's Ogg reader ends a Vorbis stream up to one short block early.
        {"sound.ogg", "-c:a libvorbis -q:a 6", 0.02, 44100 - 256, 44100},
        {"no-extension", "-c:a pcm_s16le -f wav", 1e-4, 44100, 44100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder.make(c.name, STEREO_SINES, c.options);
        ASSERT_FALSE(path.empty()) << "ffmpeg could not make the file";
        const auto sound = decode_sound_file(path, PAD_DECODE_SECONDS);
        ASSERT_TRUE(sound.has_value()) << sound.error();
        EXPECT_EQ(sound->rate, 44100.0);
        EXPECT_EQ(sound->left.size(), sound->right.size());
        EXPECT_GE(sound->left.size(), c.min_frames);
        EXPECT_LE(sound->left.size(), c.max_frames);
        EXPECT_LT(sine_error(sound->left, left_sine), c.tolerance);
        EXPECT_LT(sine_error(sound->right, right_sine), c.tolerance);
    }
}

TEST_F(DecodeTest, MonoGoesToBothSidesAtFullLevel) {
    const auto path = folder.make("mono.wav", "aevalsrc=0.5*sin(2*PI*441*t):s=44100:d=1", "-c:a pcm_f32le");
    ASSERT_FALSE(path.empty());
    const auto sound = decode_sound_file(path, PAD_DECODE_SECONDS);
    ASSERT_TRUE(sound.has_value()) << sound.error();
    EXPECT_EQ(sound->left, sound->right);
    EXPECT_LT(sine_error(sound->left, left_sine), 1e-7);
}

TEST_F(DecodeTest, SixChannelsKeepChannelsZeroAndOne) {
    for (const char* name : {"six.wav", "six.m4a"}) {
        SCOPED_TRACE(name);
        const auto path =
            folder.make(name,
                        "aevalsrc=0.5*sin(2*PI*441*t)|0.25*sin(2*PI*882*t)|0.9|0.9|0.9|0.9:"
                        "s=44100:d=1:c=5.1",
                        std::string(name) == "six.wav" ? "-c:a pcm_s16le" : "-c:a aac -b:a 384k");
        ASSERT_FALSE(path.empty());
        const auto sound = decode_sound_file(path, PAD_DECODE_SECONDS);
        ASSERT_TRUE(sound.has_value()) << sound.error();
        EXPECT_LT(sine_error(sound->left, left_sine), 0.02);
        EXPECT_LT(sine_error(sound->right, right_sine), 0.02);
    }
}

TEST_F(DecodeTest, KeepsAtMostTheGivenSeconds) {
    const auto path =
        folder.make("long.wav", "sine=frequency=440:sample_rate=8000:duration=60", "-c:a pcm_s16le");
    ASSERT_FALSE(path.empty());
    const auto pad = decode_sound_file(path, PAD_DECODE_SECONDS);
    ASSERT_TRUE(pad.has_value()) << pad.error();
    EXPECT_EQ(pad->rate, 8000.0);
    EXPECT_EQ(pad->left.size(), 30u * 8000u);
    EXPECT_EQ(pad->right.size(), 30u * 8000u);
    const auto kit = decode_sound_file(path, KIT_DECODE_SECONDS);
    ASSERT_TRUE(kit.has_value()) << kit.error();
    EXPECT_EQ(kit->left.size(), 9u * 8000u);
}

TEST_F(DecodeTest, FailuresGiveTheirTexts) {
    EXPECT_EQ(decode_sound_file(folder.path() / "missing.wav", 30).error(), "No such file or directory");

    const auto text = folder.write("notes.wav", "These are my notes, not a sound.\n");
    const auto not_sound = decode_sound_file(text, 30);
    ASSERT_FALSE(not_sound.has_value());
    EXPECT_EQ(not_sound.error(), "Invalid data found when processing input");

    // A well-formed WAV header whose data chunk is empty.
    const std::string header(
        "RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x44\xac\0\0\x88\x58\x01\0\x02\0\x10\0"
        "data\0\0\0\0",
        44);
    EXPECT_EQ(decode_sound_file(folder.write("empty.wav", header), 30).error(), "no frames");

    const auto video = folder.path() / "picture.mp4";
    const std::string make_video = "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "
                                   "color=c=red:s=16x16:d=0.2 -c:v mpeg4 '" +
                                   video.string() + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(make_video.c_str()), 0);
    EXPECT_EQ(decode_sound_file(video, 30).error(), "no audio track");
}

TEST_F(DecodeTest, AContainerCannotMakeTheDecoderOpenOtherFiles) {
    // A playlist that names another, perfectly good sound file beside it: the decoder reads the dropped
    // file only, so this one does not decode.
    ASSERT_FALSE(folder.make("other.wav", STEREO_SINES, "-c:a pcm_s16le").empty());
    const auto playlist = folder.write("list.wav", "ffconcat version 1.0\nfile 'other.wav'\n");
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(folder.path()); // where a relative name would be looked for
    const auto sound = decode_sound_file(playlist, 30);
    std::filesystem::current_path(before);
    EXPECT_FALSE(sound.has_value());
}

} // namespace

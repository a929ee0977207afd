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

// A 16-bit mono PCM WAV file whose header claims `rate`, holding `frames` frames of a ramp.
std::string wav_claiming(std::uint32_t rate, std::uint32_t frames) {
    auto u32 = [](std::uint32_t v) {
        return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
    };
    auto u16 = [](std::uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
    std::string wav = "RIFF" + u32(36 + frames * 2) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) +
                      u32(rate * 2) + u16(2) + u16(16) + "data" + u32(frames * 2);
    for (std::uint32_t i = 0; i < frames; ++i)
        wav += u16(std::uint16_t(i * 7));
    return wav;
}

std::uint8_t flac_crc8(const std::string& bytes) {
    std::uint8_t crc = 0;
    for (char byte : bytes) {
        crc ^= std::uint8_t(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = std::uint8_t(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

std::uint16_t flac_crc16(const std::string& bytes) {
    std::uint16_t crc = 0;
    for (char byte : bytes) {
        crc ^= std::uint16_t(std::uint8_t(byte) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = std::uint16_t(crc & 0x8000 ? (crc << 1) ^ 0x8005 : crc << 1);
    }
    return crc;
}

// A 16-bit mono FLAC file whose stream information claims `rate` and whose frames take the rate
// from there: `blocks` frames of 4096 samples, each holding the constant 1000.
std::string flac_claiming(std::uint32_t rate, std::uint32_t blocks) {
    const std::uint64_t samples = std::uint64_t(blocks) * 4096;
    std::string flac = "fLaC";
    flac += std::string{char(0x80), 0, 0, 34}; // the last metadata block: STREAMINFO, 34 bytes
    flac += std::string{0x10, 0, 0x10, 0};     // 4096 samples per block, fixed
    flac += std::string(6, '\0');              // frame sizes unknown
    // 20 bits rate, 3 bits channels - 1, 5 bits bits per sample - 1, 36 bits total samples.
    const std::uint64_t packed = (std::uint64_t(rate) << 44) | (std::uint64_t(0) << 41) |
                                 (std::uint64_t(15) << 36) | (samples & 0xFFFFFFFFFull);
    for (int shift = 56; shift >= 0; shift -= 8)
        flac += char((packed >> shift) & 0xFF);
    flac += std::string(16, '\0'); // no MD5
    for (std::uint32_t n = 0; n < blocks; ++n) {
        // Sync and fixed blocking; 4096 samples, rate from STREAMINFO; mono, 16 bits; frame number.
        std::string frame{char(0xFF), char(0xF8), char(0xC0), char(0x08), char(n)};
        frame += char(flac_crc8(frame));
        frame += std::string{0, char(1000 >> 8), char(1000 & 0xFF)}; // a CONSTANT subframe
        const std::uint16_t crc = flac_crc16(frame);
        frame += char(crc >> 8);
        frame += char(crc & 0xFF);
        flac += frame;
    }
    return flac;
}

TEST_F(DecodeTest, RatesBeyondWhatSoundFilesUseAreRefused) {
    constexpr std::uint32_t FRAMES = 48000;
    struct Case {
        std::string name;
        std::string bytes;
        bool decodes;
        std::size_t frames = 0;
        float sample_100 = 0.0f;
    };
    const Case cases[] = {
        {"largest.wav", wav_claiming(2147483647u, FRAMES), false},
        {"above.wav", wav_claiming(384001, FRAMES), false},
        {"below.wav", wav_claiming(7999, FRAMES), false},
        {"highest.wav", wav_claiming(384000, FRAMES), true, FRAMES, 700.0f / 32768.0f},
        {"lowest.wav", wav_claiming(8000, FRAMES), true, FRAMES, 700.0f / 32768.0f},
        {"largest.flac", flac_claiming(1048575, 8), false},
        {"above.flac", flac_claiming(384001, 8), false},
        {"normal.flac", flac_claiming(48000, 8), true, 8 * 4096, 1000.0f / 32768.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sound = decode_sound_file(folder.write(c.name, c.bytes), PAD_DECODE_SECONDS);
        if (!c.decodes) {
            EXPECT_EQ(sound ? std::string("decoded") : sound.error(), "unsupported sample rate");
            continue;
        }
        ASSERT_TRUE(sound.has_value()) << sound.error();
        ASSERT_EQ(sound->left.size(), c.frames);
        // Room for the whole sound was made once, not grown by doubling.
        EXPECT_LE(sound->left.capacity(), c.frames + 1);
        EXPECT_EQ(sound->left[100], c.sample_100);
    }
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

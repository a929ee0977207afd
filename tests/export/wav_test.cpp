// The WAV take file: sample conversion, the header, the frame count of a take, and a reading of
// the written file by Python's wave module.
#include "cache_fixture.h"
#include "export/wav.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

using namespace exporting;

namespace {

TEST(WavSample, ClipsTruncatesAndTurnsNaNIntoSilence) {
    struct Case {
        float in;
        std::int16_t out;
    };
    const Case cases[] = {
        {0.0f, 0},
        {1.0f, 32767},
        {1.5f, 32767},
        {-1.0f, -32767},
        {-1.5f, -32767},
        {0.5f, 16383},
        {-0.5f, -16383},
        {0.00002f, 0},
        {-0.00002f, 0},
        {std::nanf(""), 0},
        {std::numeric_limits<float>::infinity(), 32767},
        {-std::numeric_limits<float>::infinity(), -32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(wav_sample(c.in), c.out);
    }
}

std::string le32(std::uint32_t v) {
    return {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
}

// The header of a file holding `data_bytes`, spelled out field by field.
std::string expected_header(std::uint32_t data_bytes) {
    return "RIFF" + le32(36 + data_bytes) + "WAVEfmt " + le32(16) + std::string("\x01\x00\x02\x00", 4) +
           le32(44100) + le32(176400) + std::string("\x04\x00\x10\x00", 4) + "data" + le32(data_bytes);
}

class WavFile : public export_test::CacheFixture {};

TEST_F(WavFile, SamplesFollowTheHeaderLeftThenRight) {
    const std::vector<float> left = {1.5f, -1.0f, std::nanf("")};
    const std::vector<float> right = {-1.5f, 0.5f, 0.0f};
    const auto path = root / "three.wav";
    ASSERT_TRUE(write_wav_file(path, left, right));
    const std::string samples("\xFF\x7F\x01\x80\x01\x80\xFF\x3F\x00\x00\x00\x00", 12);
    EXPECT_EQ(export_test::read_bytes(path), expected_header(12) + samples);
    // The file is new: an existing one is never opened.
    EXPECT_FALSE(write_wav_file(path, left, right));
}

// A take with a loud hit on pad 0 at 0 s and one at `last` s.
model::Model take(double loop_length, double last, std::shared_ptr<audio::AudioShared> shared) {
    model::Model m;
    m.record_state = model::RecordState::TakeReady;
    m.loop_length = loop_length;
    m.take_bpm = 120;
    m.volume = 1.0;
    m.take_events = {{0, 0.0, 127, 1}, {0, last, 127, 1}};
    m.audio_control.shared = std::move(shared);
    return m;
}

std::shared_ptr<audio::AudioShared> shared_with_loud_sound() {
    auto shared = std::make_shared<audio::AudioShared>(nullptr, [] { return 0.0; });
    shared->pad_sounds[0] =
        audio::Sound{std::vector<float>(4410, 1.5f), std::vector<float>(4410, 1.5f), 44100};
    return shared;
}

TEST_F(WavFile, FrameCountIsTheLongerOfLoopAndLastHitPlusTheTail) {
    struct Case {
        double loop_length;
        double last;
        std::uint32_t frames;
    };
    const Case cases[] = {
        {2.0, 1.0, 154350},          // one bar at 120 BPM: ceil(3.5 × 44 100)
        {2.0, 2.0, 154350},          // a hit on the loop's end does not lengthen it...
        {2.0, 2.5, 176400},          // ...one past it does
        {std::nan(""), 1.0, 110250}, // a NaN loop length loses
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last);
        auto path = write_take_wav(take(c.loop_length, c.last, nullptr));
        ASSERT_TRUE(path);
        const std::string bytes = export_test::read_bytes(*path);
        EXPECT_EQ(bytes.size(), 44 + 4 * std::size_t(c.frames));
        EXPECT_EQ(bytes.substr(0, 44), expected_header(c.frames * 4));
    }
}

TEST_F(WavFile, MutedTakeExportsAtItsVolume) {
    model::Model m = take(2.0, 1.0, shared_with_loud_sound());
    auto heard = write_take_wav(m);
    m.muted = true;
    auto muted = write_take_wav(m);
    ASSERT_TRUE(heard && muted);
    EXPECT_EQ(muted->filename(), "my beat.wav");
    EXPECT_EQ(muted->parent_path().parent_path(), takes());
    EXPECT_EQ(export_test::read_bytes(*muted), export_test::read_bytes(*heard));

    // Python's reader: the format, the frame count, both hits loud and alike on both sides, and
    // silence between them.
    const char* script = "import sys, wave, struct\n"
                         "w = wave.open(sys.argv[1])\n"
                         "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())\n"
                         "d = w.readframes(w.getnframes())\n"
                         "s = struct.unpack(\"<%dh\" % (len(d) // 2), d)\n"
                         "print(s[0] > 16000, s[0] == s[1] == s[2 * 44100], s[2 * 22050], s[-1])\n";
    auto read = export_test::python_output(script, *muted);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, "2 2 44100 154350\nTrue True 0 0\n");
}

// A hit with no time (NaN) is left out wherever it lies, and the rest of the take is written as
// if it had never been there.
TEST_F(WavFile, AHitWithoutATimeIsLeftOut) {
    model::Model m = take(2.0, 1.0, shared_with_loud_sound());
    auto without = write_take_wav(m);
    ASSERT_TRUE(without);
    const std::string expected = export_test::read_bytes(*without);
    ASSERT_EQ(expected.size(), 44 + 4 * std::size_t(154350));
    const model::TakeEvent lost{0, std::nan(""), 127, 1};
    for (std::size_t at : {0, 1, 2}) {
        SCOPED_TRACE(at);
        m.take_events = {{0, 0.0, 127, 1}, {0, 1.0, 127, 1}};
        m.take_events.insert(m.take_events.begin() + std::ptrdiff_t(at), lost);
        auto with = write_take_wav(m);
        ASSERT_TRUE(with);
        EXPECT_EQ(export_test::read_bytes(*with), expected);
    }
}

TEST_F(WavFile, NothingWithoutAReadyTake) {
    model::Model m = take(2.0, 1.0, nullptr);
    m.record_state = model::RecordState::Recording;
    EXPECT_FALSE(write_take_wav(m));
    EXPECT_FALSE(std::filesystem::exists(takes()));
}

} // namespace

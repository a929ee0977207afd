// Installing pad sounds into the live engine, and the delay before a replaced sample is freed.
#include "audio/control.h"
#include "audio_out/keeper_fixture.h"
#include "base/panic.h"

namespace fake_audio {
namespace {

using PadSoundTest = KeeperFixture;

TEST_F(PadSoundTest, WithoutAnEngineTheSoundIsOnlyStored) {
    audio::set_pad_sound(shared, 3, test_sound(1000, 44100));
    ASSERT_TRUE(shared.pad_sounds[3]);
    EXPECT_EQ(shared.pad_sounds[3]->left.size(), 1000u);
    EXPECT_EQ(shared.pad_sounds[3]->rate, 44100);
    EXPECT_EQ(shared.current_engine.load(), nullptr);
}

TEST_F(PadSoundTest, TheLiveEngineGetsTheSoundAtItsRateAndTheOldSampleRetiresLater) {
    testing::internal::CaptureStderr();
    backend->set_device(FakeDevice{"sink", 44100, 2});
    turn_at(0, true);
    testing::internal::GetCapturedStderr();
    engine::EngineCore* core = shared.current_engine.load();
    ASSERT_NE(core, nullptr);

    audio::set_pad_sound(shared, 2, test_sound(44100, 22050));
    EXPECT_EQ(pad_sample_frames(core, 2), 88200);
    EXPECT_TRUE(retired.samples.empty());

    // Replacing it hands the old sample back for its own length plus a second.
    audio::set_pad_sound(shared, 2, test_sound(4410, 44100));
    EXPECT_EQ(pad_sample_frames(core, 2), 4410);
    ASSERT_EQ(retired.samples.size(), 1u);
    EXPECT_EQ(engine::sample_frames(retired.samples[0].first), 88200);
    EXPECT_DOUBLE_EQ(retired.samples[0].second, 3.0);

    // None clears the slot and leaves the engine's sample as it was.
    audio::set_pad_sound(shared, 2, std::nullopt);
    EXPECT_FALSE(shared.pad_sounds[2]);
    EXPECT_EQ(pad_sample_frames(core, 2), 4410);
    EXPECT_EQ(retired.samples.size(), 1u);
}

TEST_F(PadSoundTest, APadBeyondTheNinthIsAnImpossibleState) {
    EXPECT_THROW(audio::set_pad_sound(shared, 9, test_sound(10, 48000)), base::Panic);
    EXPECT_THROW(audio::set_pad_sound(shared, 1000, std::nullopt), base::Panic);
}

} // namespace
} // namespace fake_audio

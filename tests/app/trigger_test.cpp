/*
 * Checks how pad triggers and changes of a pad's sound reach the audio side, rendering the
 * fixture's engine to see which hits start. Sounds are told apart by their length alone: the kit
 * sound of pad 0 has 100 frames, the imported one 300 and the wav file 64.
 */
#include "app/input.h"
#include "app/pointer.h"
#include "app/user_sounds.h"
#include "audio/control.h"
#include "engine_fixture.h"

#include <gtest/gtest.h>

namespace {

using input_test::Hit;

struct Trigger : input_test::EngineFixture {
    Trigger() { app.model.kit_sounds[0] = sound(100); }
    static audio::Sound sound(std::size_t frames) {
        audio::Sound s;
        s.rate = 48000;
        s.left.assign(frames, 0.25f);
        s.right.assign(frames, 0.25f);
        return s;
    }
    // The lock covers both the null test and the read, so the sound can't be swapped between them.
    // A pad without a sound counts as 0 frames.
    std::size_t stored_frames(std::size_t pad) {
        std::lock_guard lock(shared->pad_sounds_lock);
        return shared->pad_sounds[pad] ? shared->pad_sounds[pad]->left.size() : 0;
    }
};

TEST_F(Trigger, KeysPlayAtVelocity100AndMidiAtItsOwn) {
    for (std::size_t pad : {2, 5})
        audio::set_pad_sound(app.model.audio_control, pad, sound(480));
    const double before = app::now_ms();
    app::trigger_pad_from_input(app, 2);
    app::trigger_pad(app, 5, true, 64);
    EXPECT_GE(shared->last_activity_ms.load(), before);
    EXPECT_EQ(render(), (std::vector<Hit>{{2, 100, 1.0f}, {5, 64, engine::velocity_to_gain(64)}}));
    EXPECT_TRUE(app.model.animating);
    EXPECT_GE(app.model.pad_hit_ms[5], before);
}

TEST_F(Trigger, PadSoundsReachTheAudioSideOnDropResetAndUndo) {
    ASSERT_TRUE(app::replace_pad_sound(app, 0, wav("snare.wav")));
    EXPECT_EQ(stored_frames(0), 64u);                        // the tiny file's frames
    EXPECT_EQ(render(), (std::vector<Hit>{{0, 100, 1.0f}})); // and it plays at once

    app::put_back_kit_sound(app, 0);
    EXPECT_EQ(stored_frames(0), 100u);

    app::KitResult kit;
    kit[kit::PadKind::Bass808] = {wav("big 808.wav"), sound(300)};
    app::on_user_sounds_imported(std::move(kit), app, loop);
    EXPECT_EQ(stored_frames(0), 300u);
    // Undo goes back to the state just before the import, which was the kit sound again, not the
    // dropped snare.
    app::undo_sounds(app);
    EXPECT_EQ(stored_frames(0), 100u);
}

} // namespace

/*
 * Follows user sounds from a dropped file or an imported kit to their copies in the sounds folder,
 * the model's entries and pad names, and the saved settings. An import also queues previews and
 * keeps a snapshot of the state before it, which one undo puts back. Much of the checking is about
 * which copies stay on disk, since a copy may be needed by the current sounds, by the snapshot or
 * by neither.
 */
#include "app/tick.h"
#include "app/user_sounds.h"
#include "input_fixture.h"

#include <gtest/gtest.h>
#include <regex>

namespace {

using model::UserSound;

struct UserSounds : input_test::AppFixture {
    // A copy in the sounds folder that some earlier drop made.
    std::string existing_copy(const std::string& file) {
        std::ofstream(app.model.sounds_folder / file, std::ios::binary) << tiny_wav();
        return file;
    }
    // Gives each kind a file of its own, with the kind's number in the name, and an empty decoded
    // sound, since these tests look at files, names and previews and not at samples.
    app::KitResult kit(std::initializer_list<kit::PadKind> kinds) {
        app::KitResult result;
        for (kit::PadKind kind : kinds)
            result[kind] = {wav("dropped-" + std::to_string(int(kind)) + ".wav"), {}};
        return result;
    }
    void import(app::KitResult result) { app::on_user_sounds_imported(std::move(result), app, loop); }
    // Returns a copy, so a state kept before a change can be compared with the model after it.
    std::map<std::uint64_t, UserSound> sounds() const { return app.model.user_sounds; }
};

TEST(RandomText, EightUpperHexDigitsThatChangeWithTheClockIn100nsSteps) {
    const std::regex hex("[0-9A-F]{8}");
    // A multiple of 100 ns, so t + 99 still falls in the same step and t + 100 is the first value
    // of the next.
    const std::uint64_t t = 1'700'000'000'123'456'700;
    EXPECT_TRUE(std::regex_match(app::random_u32_text_at(t), hex));
    EXPECT_EQ(app::random_u32_text_at(t), app::random_u32_text_at(t + 99));
    EXPECT_NE(app::random_u32_text_at(t), app::random_u32_text_at(t + 100));
    EXPECT_TRUE(std::regex_match(app::random_u32_text(), hex));
    // One xorshift step of t + 1, its top 53 bits scaled to 32 bits.
    EXPECT_EQ(app::random_u32_text_at(t), "723079CC");
}

TEST_F(UserSounds, AFileDroppedOnAPadIsCopiedNamedSavedAndPlayed) {
    ASSERT_TRUE(app::replace_pad_sound(app, 0, wav("Big SNARE 2.WAV")));
    const UserSound& sound = app.model.user_sounds.at(0);
    // The copy is named after the pad index and eight random hex digits, and the extension comes
    // out in lower case although the dropped file ends in ".WAV".
    EXPECT_TRUE(std::regex_match(sound.file, std::regex("0-[0-9A-F]{8}\\.wav"))) << sound.file;
    EXPECT_TRUE(in_sounds(sound.file));
    // The name rule ignores case and the words around the match: "Big SNARE 2" becomes "Snare"
    // with note 38.
    EXPECT_EQ(sound.name, "Snare");
    EXPECT_EQ(sound.note, 38);
    EXPECT_EQ(app.model.pad_names[0], "Snare");
    EXPECT_EQ(hit_pads(), std::vector<std::uint64_t>{0});
    EXPECT_NE(
        settings_text().find("\"userSounds\":{\"0\":{\"file\":\"" + sound.file + "\",\"name\":\"Snare\""),
        std::string::npos)
        << settings_text();

    // A file matching no rule names the pad after itself; the previous copy goes at once.
    const std::string first = sound.file;
    ASSERT_TRUE(app::replace_pad_sound(app, 0, wav("wobble.flac.wav")));
    EXPECT_FALSE(in_sounds(first));
    // Only the last extension is cut off, so "wobble.flac.wav" keeps its inner ".flac". Without a
    // matching rule there is no note either.
    EXPECT_EQ(app.model.user_sounds.at(0).name, "wobble.flac");
    EXPECT_EQ(app.model.user_sounds.at(0).note, std::nullopt);
    EXPECT_EQ(sounds_count(), 1u);
}

TEST_F(UserSounds, WhatCannotBeAPadSoundChangesNothing) {
    // A folder whose name ends in a sound extension, so the extension alone must not be enough to
    // accept a path.
    std::filesystem::create_directories(root / "drops" / "kit.wav");
    const std::filesystem::path refused[] = {
        root / "drops" / "kit.wav",        // a folder
        wav("snare.txt"),                  // no sound extension
        wav("snare"),                      // no extension at all
        write("snare.wav", "not a sound"), // does not decode
        root / "drops" / "missing.wav",    // gone
    };
    for (const auto& path : refused) {
        EXPECT_FALSE(app::replace_pad_sound(app, 3, path)) << path;
        EXPECT_TRUE(app.model.user_sounds.empty());
        EXPECT_EQ(app.model.pad_names[3], "Hat");
    }
    EXPECT_EQ(sounds_count(), 0u);
    EXPECT_EQ(hit_pads(), std::vector<std::uint64_t>{});
}

TEST_F(UserSounds, AKitImportCopiesNamesAndQueuesPreviewsInPreviewOrder) {
    // Set beforehand to show that the import clears it; from then on the dropped take is no longer
    // what an undo would bring back.
    app.model.dropped_take_undoable = true;
    import(kit({kit::PadKind::Hat, kit::PadKind::Snare, kit::PadKind::Kick}));
    EXPECT_EQ(sounds_count(), 3u);
    // The kinds were passed as Hat, Snare, Kick, but the previews below must come as Kick, Snare,
    // Hat, on pads 6, 7 and 3.
    for (auto [pad, name, note] : {std::tuple{6, "Kick", 36}, {7, "Snare", 38}, {3, "Hat", 42}}) {
        const UserSound& sound = app.model.user_sounds.at(pad);
        EXPECT_TRUE(in_sounds(sound.file));
        EXPECT_TRUE(sound.file.starts_with(std::to_string(pad) + "-"));
        EXPECT_EQ(sound.name, name);
        EXPECT_EQ(sound.note, note);
        EXPECT_EQ(app.model.pad_names[pad], name);
    }
    ASSERT_EQ(app.model.previews.size(), 3u);
    const double t0 = app.model.previews[0].time_ms;
    EXPECT_EQ(app.model.previews[0].pad, 6u);
    EXPECT_EQ(app.model.previews[1].pad, 7u);
    EXPECT_EQ(app.model.previews[2].pad, 3u);
    // Previews are spaced 140 ms apart, so the three start at 0, 140 and 280 ms counted from the
    // first.
    EXPECT_DOUBLE_EQ(app.model.previews[1].time_ms - t0, 140);
    EXPECT_DOUBLE_EQ(app.model.previews[2].time_ms - t0, 280);
    EXPECT_FALSE(app.model.dropped_take_undoable);
    EXPECT_TRUE(app.model.animating);
    EXPECT_NE(settings_text().find(app.model.user_sounds.at(6).file), std::string::npos);

    app.model.previews.clear();
    import({});
    EXPECT_TRUE(app.model.previews.empty());
}

TEST_F(UserSounds, UndoPutsTheStateBeforeTheImportBackOnceAndDeletesItsCopies) {
    app.model.user_sounds[6] = {existing_copy("6-AAAAAAAA.wav"), "Thud", std::nullopt};
    app.model.pad_names[6] = "Thud";
    const auto before = sounds();
    import(kit({kit::PadKind::Kick, kit::PadKind::Clap}));
    // Both names are read before the undo, which takes these entries out of the model.
    const std::string kick = app.model.user_sounds.at(6).file, clap = app.model.user_sounds.at(8).file;
    EXPECT_TRUE(in_sounds("6-AAAAAAAA.wav")); // the snapshot still refers to it

    app::undo_sounds(app);
    EXPECT_EQ(sounds(), before);
    EXPECT_EQ(app.model.pad_names[6], "Thud");
    // Pad 8 had no user sound before the import, so its default name comes back.
    EXPECT_EQ(app.model.pad_names[8], "Clap");
    EXPECT_FALSE(in_sounds(kick));
    EXPECT_FALSE(in_sounds(clap));
    EXPECT_TRUE(in_sounds("6-AAAAAAAA.wav"));
    EXPECT_NE(settings_text().find("6-AAAAAAAA.wav"), std::string::npos);

    app::undo_sounds(app); // no redo, nothing more to undo
    EXPECT_EQ(sounds(), before);
    EXPECT_EQ(sounds_count(), 1u);
}

TEST_F(UserSounds, ASecondImportRetiresTheFirstSnapshot) {
    app.model.user_sounds[6] = {existing_copy("6-AAAAAAAA.wav"), "Thud", std::nullopt};
    import(kit({kit::PadKind::Kick}));
    const auto after_first = sounds();
    import(kit({kit::PadKind::Kick, kit::PadKind::Rim}));
    // Only the state before the first import used this copy.
    EXPECT_FALSE(in_sounds("6-AAAAAAAA.wav"));
    // Kept as a string because the undo replaces the entry it is read from.
    const std::string second_kick = app.model.user_sounds.at(6).file;

    app::undo_sounds(app);
    // There is one level of undo: it returns to the state after the first import, and the copies
    // made by the second import, kick and rim, are deleted.
    EXPECT_EQ(sounds(), after_first);
    EXPECT_TRUE(in_sounds(after_first.at(6).file));
    EXPECT_FALSE(in_sounds(second_kick));
    EXPECT_EQ(sounds_count(), 1u);
}

TEST_F(UserSounds, ASingleDropAfterAnImportDeletesTheCopyTheSnapshotHeld) {
    app.model.user_sounds[2] = {existing_copy("2-AAAAAAAA.wav"), "Splash", std::nullopt};
    app.model.pad_names[2] = "Splash";
    import(kit({kit::PadKind::Kick}));
    // A single drop takes no snapshot of its own, so the undo below still goes back to the state
    // before the kit import.
    ASSERT_TRUE(app::replace_pad_sound(app, 2, wav("ride.wav")));
    EXPECT_FALSE(in_sounds("2-AAAAAAAA.wav"));
    const std::string ride = app.model.user_sounds.at(2).file;

    app::undo_sounds(app);
    // The snapshot's entry and name come back although its copy is gone; the dropped copy goes.
    EXPECT_EQ(app.model.user_sounds.at(2).file, "2-AAAAAAAA.wav");
    EXPECT_EQ(app.model.pad_names[2], "Splash");
    EXPECT_FALSE(in_sounds(ride));
}

TEST_F(UserSounds, CleanUpKeepsEveryFileTheSoundsOrTheSnapshotReferTo) {
    for (const char* file : {"0-A.wav", "1-B.wav", "2-C.wav", "3-D.wav"})
        existing_copy(file);
    app.model.user_sounds[0] = {"0-A.wav", "808", 35};
    app.model.sound_snapshot =
        model::SoundSnapshot{{{1, {"1-B.wav", "Shaker", 70}}}, model::default_pad_names()};
    // Each entry is a case of its own: pad 0's file is in use, pad 1's is held by the snapshot
    // alone, pad 2's by nothing, and pad 5's doesn't exist on disk, which the clean-up has to
    // tolerate.
    const std::map<std::uint64_t, UserSound> old = {{0, {"0-A.wav", "808", 35}},
                                                    {1, {"1-B.wav", "x", {}}},
                                                    {2, {"2-C.wav", "x", {}}},
                                                    {5, {"gone.wav", "x", {}}}};
    app::remove_unused_sound_files(app, old);
    EXPECT_TRUE(in_sounds("0-A.wav"));
    EXPECT_TRUE(in_sounds("1-B.wav"));
    EXPECT_FALSE(in_sounds("2-C.wav"));
    EXPECT_TRUE(in_sounds("3-D.wav")); // not in the old map: not this clean-up's business
}

} // namespace

namespace {

TEST_F(UserSounds, TheTickPlaysThePreviewsWhoseTimeHasComeAndKeepsTheRest) {
    app.model.animating = true;
    const double now = app::now_ms();
    // Pads 6 and 3 are due by 1 and 2 ms. Pad 7 is a full minute away, so even a slow test run
    // can't make it due.
    app.model.previews = {{now - 1, 6}, {now + 60'000, 7}, {now - 2, 3}};
    // Moves the last tick 20 ms into the past, so that this tick sees time gone by instead of
    // following directly on the fixture's start.
    app.last_tick -= std::chrono::milliseconds(20);
    app::tick(app, loop);
    EXPECT_EQ(hit_pads(), (std::vector<std::uint64_t>{3, 6}));
    ASSERT_EQ(app.model.previews.size(), 1u);
    EXPECT_EQ(app.model.previews[0].pad, 7u);
}

} // namespace

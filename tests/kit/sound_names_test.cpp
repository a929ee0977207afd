/*
 * Checks how a sound file's name turns into a pad name and an optional note, which extensions
 * count as audio, which file belongs to each pad, and where the folder holding Kit is found. The
 * first four tests compare results for fixed strings and pad numbers. The last builds a real
 * folder tree, and its steps must stay in order because each lookup sees what the earlier ones
 * left on disk.
 */
#include "kit/pad_kind.h"
#include "kit/sound_names.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

TEST(SoundNames, PadNameRules) {
    struct Case {
        const char* file;
        const char* name;
        std::optional<std::uint8_t> note;
    };
    // An underscore counts as part of a word, so "BD 01" is a Kick while "BD_01" matches nothing
    // and keeps its stem, without a note. "kick.808" is named Kick here, although the sorting of
    // dropped files puts the same name under 808.
    const Case cases[] = {
        {"Perc 3.wav", "Perc", 56},       {"my vocal take.wav", "Vox", std::nullopt},
        {"Tom_Low.aif", "Tom", 45},       {"zap.wav", "zap", std::nullopt},
        {"OH close.wav", "Open hat", 46}, {"Open-Hat 2.flac", "Open hat", 46},
        {"HiHat.wav", "Hat", 42},         {"hh.wav", "Hat", 42},
        {"kick.808.wav", "Kick", 36},     {"808 long.wav", "808", 35},
        {"BD 01.wav", "Kick", 36},        {"BD_01.wav", "BD_01", std::nullopt},
        {"snr tight.wav", "Snare", 38},   {"shh.wav", "shh", std::nullopt},
    };
    for (const Case& c : cases) {
        kit::PadName got = kit::pad_name_for_file(c.file);
        EXPECT_EQ(got.name, c.name) << c.file;
        EXPECT_EQ(got.note, c.note) << c.file;
    }
}

TEST(SoundNames, AStemThatIsNotTextIsEmpty) {
    // The bytes FF and FE never occur in valid UTF-8.
    EXPECT_EQ(kit::file_stem_text("\xff\xfe.wav"), "");
}

TEST(SoundNames, AudioExtensions) {
    for (const char* yes : {"wav", "wave", "aif", "aiff", "aifc", "mp3", "m4a", "caf", "flac"})
        EXPECT_TRUE(kit::is_audio_extension(yes)) << yes;
    // The match is exact, so callers must lower-case the extension first.
    for (const char* no : {"WAV", "ogg", "mp4", "", "wav "})
        EXPECT_FALSE(kit::is_audio_extension(no)) << no;
}

TEST(PadKinds, KitFilesInPadOrder) {
    // The position is the pad number; fewer entries than PAD_COUNT would make the loop read past
    // the end.
    const char* stems[] = {"808", "perc", "crash", "hat", "openhat", "rim", "kick", "snare", "clap"};
    for (std::size_t pad = 0; pad < kit::PAD_COUNT; ++pad)
        EXPECT_EQ(kit::kit_file("/k", pad), std::filesystem::path("/k") / (std::string(stems[pad]) + ".wav"));
    EXPECT_EQ(kit::pad_info(4).display_name, "Open hat");
    // The pad's own note, not the 56 that the name "Perc 3.wav" gives.
    EXPECT_EQ(kit::pad_info(1).general_midi_note, 70);
}

TEST(PadKinds, ResourcesFolderLookup) {
    // The process id keeps test runs going on at once out of each other's folders.
    auto root = std::filesystem::temp_directory_path() / ("quillon-res-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    auto bin = root / "bin";
    std::filesystem::create_directories(bin);

    // Nothing holds a Kit: the development tree's folder.
    EXPECT_EQ(kit::resources_dir_from(bin).filename(), "resources");

    // Beside the program, then the parent's, which wins when both have one.
    std::filesystem::create_directories(bin / "Resources" / "Kit");
    EXPECT_EQ(kit::resources_dir_from(bin), bin / "Resources");
    std::filesystem::create_directories(root / "Resources" / "Kit");
    EXPECT_EQ(kit::resources_dir_from(bin), root / "Resources");

    // A Resources folder without a Kit entry does not count; an installed copy does.
    std::filesystem::remove_all(root / "Resources");
    // With both gone, the Kit under share is the only one left to find.
    std::filesystem::remove_all(bin / "Resources");
    std::filesystem::create_directories(root / "Resources");
    std::filesystem::create_directories(root / "share" / "quillon" / "Resources" / "Kit");
    EXPECT_EQ(kit::resources_dir_from(bin), root / "share" / "quillon" / "Resources");
    std::filesystem::remove_all(root);
}

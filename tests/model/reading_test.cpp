// The reading rules of settings.json, each checked through what the next save writes.
#include "kit/pad_kind.h"
#include "model/model.h"
#include "settings_fixture.h"

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Change = std::pair<std::string, std::string>;

// The written form with the default values, except for the keys given.
std::string saved_form(const std::vector<Change>& changes) {
    // The order here is the order in the saved file. The comparison is by exact text, so a key
    // that moves or a number written differently fails each row.
    std::vector<Change> values = {{"bpm", "120"},
                                  {"quantize", "true"},
                                  {"volume", "0.7"},
                                  {"wide", "false"},
                                  {"showInDock", "true"},
                                  {"theme", "\"Ripples\""},
                                  {"slotOf", "[0,1,2,3,4,5,6,7,8]"},
                                  {"keys", "null"},
                                  {"midiLearned", "{}"},
                                  {"userSounds", "{}"}};
    for (const auto& [key, value] : changes) {
        bool known = false;
        for (auto& [name, written] : values)
            if (name == key) {
                written = value;
                known = true;
            }
        // A misspelled key in a row would otherwise change nothing, and the row would go on to
        // compare against the plain defaults.
        EXPECT_TRUE(known) << key;
    }
    std::string out = "{";
    // While only the opening brace is there, the key gets no comma in front: the text grows from
    // {"bpm":120 to {"bpm":120,"quantize":true and so on.
    for (const auto& [name, written] : values)
        out += (out.size() > 1 ? ",\"" : "\"") + name + "\":" + written;
    return out + "}";
}

// One settings file and what must be left of it after loading and saving. Values are given as JSON
// text, so strings carry their own quotes.
struct ReadingCase {
    const char* name;
    std::string file;
    // Lists only the differences from the defaults; an empty list means that nothing in the file
    // was kept, or that it matched the defaults.
    std::vector<Change> saved;
    // Sound files present in the sounds folder.
    std::vector<std::string> sounds = {};
};

// The folder fixture is already a test class, so the parameter comes from the interface alone;
// TestWithParam would add a second test base.
class Reading : public model_test::DataFolder, public ::testing::WithParamInterface<ReadingCase> {};

// What a bad value costs depends on its key. A wrong tempo type costs only the tempo, and one bad
// element costs the whole pad order. A malformed note key or pad in midiLearned costs that whole
// map, while a well-formed one out of range costs just its entry. In userSounds each entry stands
// or falls alone: an unknown member is ignored, but a known member given twice drops the entry.
TEST_P(Reading, SavesWhatTheRulesKeep) {
    const ReadingCase& row = GetParam();
    write(settings_file(), row.file);
    // An entry whose file is missing is dropped as well, so the files must exist for a row to show
    // that some other rule rejected its entry.
    for (const std::string& sound : row.sounds)
        write(data() / "Sounds" / sound, tiny_wav());
    model::Model model = model::load_model({}, data(), data() / "Kit", temp(), 0);
    // Text that cannot be parsed also ends in the defaults, so a typing error in a row that
    // expects defaults would pass unnoticed without this check.
    EXPECT_FALSE(std::filesystem::exists(data() / "settings-damaged.json")) << "the row is not JSON";
    // Without a successful save the file would still hold the input, and comparing it would say
    // nothing.
    ASSERT_TRUE(model::save_settings(model));
    EXPECT_EQ(read(settings_file()), saved_form(row.saved));
}

// Differs from the default order in each slot but the middle one, so falling back to the default
// cannot pass for having read it.
const std::string REVERSED = "[8,7,6,5,4,3,2,1,0]";

// Tempo is rounded and held within 60 to 200: 120.5 gives 121 and 250 gives 200. Volume is held
// within 0 to 1. Keys longer than one character are dropped before counting, so ten keys with "ab"
// among them leave a valid nine; the default keys are saved as null. The note key 4294967332 is 2
// to the 32nd plus 36 and must not wrap round to 36. The pads "+1", "01" and "1" all mean pad 1,
// and the last in byte order, "1", wins.
INSTANTIATE_TEST_SUITE_P(
    SettingsFile, Reading,
    ::testing::Values(
        ReadingCase{"EmptyObject", "{}", {}}, ReadingCase{"NotAnObject", "[1,2,3]", {}},
        ReadingCase{"EveryKeyWrongType",
                    R"({"bpm":"120","quantize":0,"volume":"0.5","wide":null,"showInDock":1,"theme":4,)"
                    R"("slotOf":{},"keys":"QWEASDZXC","midiLearned":[],"userSounds":[]})",
                    {}},
        ReadingCase{"RepeatedKeyLastCounts", R"({"bpm":100,"bpm":90})", {{"bpm", "90"}}},
        ReadingCase{"BpmTaken", R"({"bpm":90})", {{"bpm", "90"}}},
        ReadingCase{"BpmAboveRange", R"({"bpm":250})", {{"bpm", "200"}}},
        ReadingCase{"BpmFractionRounds", R"({"bpm":120.5})", {{"bpm", "121"}}},
        ReadingCase{"BpmBelowRange", R"({"bpm":-3})", {{"bpm", "60"}}},
        ReadingCase{"BpmBeyond32Bits", R"({"bpm":30000000000})", {{"bpm", "200"}}},
        ReadingCase{"BpmHugeNegative", R"({"bpm":-1e300})", {{"bpm", "60"}}},
        ReadingCase{"BpmString", R"({"bpm":"120","wide":true})", {{"wide", "true"}}},
        // Numbers beyond a double's range are valid JSON: they cost their own key only.
        ReadingCase{
            "VolumeBeyondDouble", R"({"volume":1e400,"theme":"Aquarium"})", {{"theme", "\"Aquarium\""}}},
        ReadingCase{"VolumeBeyondDoubleNegative", R"({"volume":-1e400,"bpm":90})", {{"bpm", "90"}}},
        ReadingCase{"BpmBeyondDouble", R"({"bpm":1E+400,"wide":true})", {{"wide", "true"}}},
        ReadingCase{"BpmBeyondDoubleNegative", R"({"wide":true,"bpm":-1.5e400})", {{"wide", "true"}}},
        ReadingCase{"BpmLongInteger",
                    "{\"bpm\":1" + std::string(400, '0') + ",\"theme\":\"Stars\"}",
                    {{"theme", "\"Stars\""}}},
        ReadingCase{"UnknownMemberBeyondDouble", R"({"extra":1e400,"bpm":90})", {{"bpm", "90"}}},
        ReadingCase{"UnknownMemberBeyondDoubleNegative",
                    R"({"extra":[-1e400,{"a":1e999}],"bpm":90})",
                    {{"bpm", "90"}}},
        ReadingCase{"NoteBeyondDoubleFailsItsEntry",
                    R"({"userSounds":{"3":{"file":"a.wav","name":"A","note":1e400},"4":["b.wav","B",-1e400],)"
                    R"("5":{"file":"c.wav","name":"C"}}})",
                    {{"userSounds", R"({"5":{"file":"c.wav","name":"C","note":null}})"}},
                    {"a.wav", "b.wav", "c.wav"}},
        ReadingCase{"TopLevelNumberBeyondDouble", "1e400", {}},
        ReadingCase{"NumberTextInStringsStays", R"({"theme":"1e400","volume":1e-400})", {{"volume", "0.0"}}},
        ReadingCase{"Flags",
                    R"({"quantize":false,"wide":true,"showInDock":false})",
                    {{"quantize", "false"}, {"wide", "true"}, {"showInDock", "false"}}},
        ReadingCase{"VolumeAboveOne", R"({"volume":1.5})", {{"volume", "1.0"}}},
        ReadingCase{"VolumeNegative", R"({"volume":-1})", {{"volume", "0.0"}}},
        ReadingCase{"VolumeInteger", R"({"volume":0})", {{"volume", "0.0"}}},
        ReadingCase{
            "VolumeShortestText", R"({"volume":0.30000000000000004})", {{"volume", "0.30000000000000004"}}},
        ReadingCase{"VolumeTiny", R"({"volume":1.5E-7})", {{"volume", "1.5e-7"}}},
        ReadingCase{"ThemeLowerCase", R"({"theme":"stars"})", {}},
        ReadingCase{"ThemeExact", R"({"theme":"Stars"})", {{"theme", "\"Stars\""}}},
        ReadingCase{"ThemeLast", R"({"theme":"Aquarium"})", {{"theme", "\"Aquarium\""}}},
        ReadingCase{"SlotOfReversed", R"({"slotOf":[8,7,6,5,4,3,2,1,0]})", {{"slotOf", REVERSED}}},
        ReadingCase{"SlotOfDuplicate", R"({"slotOf":[0,1,2,3,4,5,6,7,7]})", {}},
        ReadingCase{"SlotOfEightElements", R"({"slotOf":[0,1,2,3,4,5,6,7]})", {}},
        ReadingCase{"SlotOfFraction", R"({"slotOf":[8,7,6,5,4,3,2,1,0.5]})", {}},
        ReadingCase{"SlotOfIntegralFloat", R"({"slotOf":[8,7,6,5,4,3,2,1,0.0]})", {}},
        ReadingCase{"SlotOfOutOfRange", R"({"slotOf":[9,1,2,3,4,5,6,7,8]})", {}},
        ReadingCase{"KeysTenWithOneTwoCharacters",
                    R"({"keys":["1","2","3","4","ab","5","6","7","8","9"]})",
                    {{"keys", R"(["1","2","3","4","5","6","7","8","9"])"}}},
        ReadingCase{"KeysLetterTwice", R"({"keys":["Q","W","E","A","S","D","Z","X","Q"]})", {}},
        ReadingCase{"KeysCaseKept",
                    R"({"keys":["q","w","e","a","s","d","z","x","c"]})",
                    {{"keys", R"(["q","w","e","a","s","d","z","x","c"])"}}},
        ReadingCase{"KeysBeyondAscii",
                    R"({"keys":["\u00e9","\u20ac","\ud83e\udd41","A","S","D","Z","X","C"]})",
                    {{"keys", "[\"\u00e9\",\"\u20ac\",\"\U0001F941\",\"A\",\"S\",\"D\",\"Z\",\"X\",\"C\"]"}}},
        ReadingCase{"KeysNonString", R"({"keys":["1","2","3","4",5,"6","7","8","9"]})", {}},
        ReadingCase{"KeysEqualToDefaults", R"({"keys":["Q","W","E","A","S","D","Z","X","C"]})", {}},
        ReadingCase{"MidiLearnedOutOfRange",
                    R"({"midiLearned":{"36":6,"200":1,"-1":2,"40":9}})",
                    {{"midiLearned", R"({"36":6})"}}},
        ReadingCase{"MidiLearnedInNoteOrder",
                    R"({"midiLearned":{"100":1,"36":2,"9":3,"0":0,"127":8}})",
                    {{"midiLearned", R"({"0":0,"9":3,"36":2,"100":1,"127":8})"}}},
        ReadingCase{"MidiLearnedLeadingZero", R"({"midiLearned":{"36":6,"036":6}})", {}},
        ReadingCase{"MidiLearnedPlusSign", R"({"midiLearned":{"36":6,"+40":1}})", {}},
        ReadingCase{"MidiLearnedSpace", R"({"midiLearned":{"36 ":6}})", {}},
        ReadingCase{"MidiLearnedBeyond32Bits", R"({"midiLearned":{"36":6,"4294967332":1}})", {}},
        ReadingCase{"MidiLearnedNegativePad", R"({"midiLearned":{"36":6,"40":-1}})", {}},
        ReadingCase{"MidiLearnedFractionPad", R"({"midiLearned":{"36":6.0}})", {}},
        ReadingCase{"UserSoundWithoutNote",
                    R"({"userSounds":{"3":{"file":"3-0A1B2C3D.wav","name":"Bongo"}}})",
                    {{"userSounds", R"({"3":{"file":"3-0A1B2C3D.wav","name":"Bongo","note":null}})"}},
                    {"3-0A1B2C3D.wav"}},
        ReadingCase{"UserSoundAsArray",
                    R"({"userSounds":{"2":["2-0A1B2C3D.wav","Tom",45],"5":["5-0A1B2C3D.wav","Rim",null]}})",
                    {{"userSounds", R"({"2":{"file":"2-0A1B2C3D.wav","name":"Tom","note":45},)"
                                    R"("5":{"file":"5-0A1B2C3D.wav","name":"Rim","note":null}})"}},
                    {"2-0A1B2C3D.wav", "5-0A1B2C3D.wav"}},
        ReadingCase{"UserSoundBadMembersSkipped",
                    R"({"userSounds":{"x":{"file":"a.wav","name":"A"},"-1":{"file":"a.wav","name":"A"},)"
                    R"("+":{"file":"a.wav","name":"A"},"1":["a.wav","A"],"2":["a.wav","A",1,2],)"
                    R"("3":{"file":"a.wav"},"4":{"file":"a.wav","name":"A","note":256},)"
                    R"("5":{"file":"a.wav","name":"A","note":"36"},"6":"a.wav",)"
                    R"("7":{"file":"a.wav","name":"Kept","note":255,"extra":true}}})",
                    {{"userSounds", R"({"7":{"file":"a.wav","name":"Kept","note":255}})"}},
                    {"a.wav"}},
        ReadingCase{"UserSoundFolderPart",
                    R"({"userSounds":{"1":{"file":"Sounds/a.wav","name":"A"},"2":{"file":"..","name":"A"},)"
                    R"("3":{"file":"c:a.wav","name":"A"},"4":{"file":"..\\a.wav","name":"A"},)"
                    R"("5":{"file":"","name":"A"},"6":{"file":"a.wav","name":"Kept"}}})",
                    {{"userSounds", R"({"6":{"file":"a.wav","name":"Kept","note":null}})"}},
                    {"a.wav", "Sounds/a.wav"}},
        ReadingCase{
            "UserSoundFileGone",
            R"({"userSounds":{"1":{"file":"gone.wav","name":"Gone"},"2":{"file":"b.wav","name":"B"}}})",
            {{"userSounds", R"({"2":{"file":"b.wav","name":"B","note":null}})"}},
            {"b.wav"}},
        ReadingCase{
            "UserSoundPadAboveEight", R"({"userSounds":{"9":{"file":"a.wav","name":"A"}}})", {}, {"a.wav"}},
        ReadingCase{"UserSoundSamePadLastInByteOrder",
                    R"({"userSounds":{"1":["one.wav","One",null],"+1":["plus.wav","Plus",null],)"
                    R"("01":["zero.wav","Zero",null]}})",
                    {{"userSounds", R"({"1":{"file":"one.wav","name":"One","note":null}})"}},
                    {"one.wav", "plus.wav", "zero.wav"}},
        ReadingCase{"UserSoundMemberTwice",
                    R"({"userSounds":{"1":{"file":"a.wav","file":"b.wav","name":"A"},)"
                    R"("2":{"file":"a.wav","name":"A","note":1,"note":2},)"
                    R"("3":{"file":"a.wav","name":"A","extra":1,"extra":2}}})",
                    {{"userSounds", R"({"3":{"file":"a.wav","name":"A","note":null}})"}},
                    {"a.wav", "b.wav"}},
        ReadingCase{
            "UserSoundNameEscaped",
            R"({"userSounds":{"4":{"file":"a.wav","name":"Big \"Bo\"\n\u00e9\u0001"}}})",
            {{"userSounds",
              "{\"4\":{\"file\":\"a.wav\",\"name\":\"Big \\\"Bo\\\"\\n\u00e9\\u0001\",\"note\":null}}"}},
            {"a.wav"}}),
    [](const ::testing::TestParamInfo<ReadingCase>& info) { return std::string(info.param.name); });

using Loading = model_test::DataFolder;

// The stored part keeps each value of the right type as the file had it, even when it is unusable;
// the model's own fields hold what the rules make of it.
TEST_F(Loading, KeepsTheValuesAsReadBeforeApplyingThem) {
    write(settings_file(), R"({"bpm":250,"slotOf":[0,1,2,3,4,5,6,7,7],"keys":["a","b"],"volume":-1})");
    model::Model model = model::load_model({}, data(), data() / "Kit", temp(), 0);
    EXPECT_EQ(model.stored.bpm, 250);
    EXPECT_EQ(model.stored.volume, -1.0);
    // Pad 7 appears twice and is still stored that way. Only the applied order below falls back to
    // the default.
    EXPECT_EQ(model.stored.slot_of, (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 7, 7}));
    // Two keys are too few to be used, yet they remain in the stored part.
    EXPECT_EQ(model.stored.keys, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(model.bpm, 200);
    EXPECT_EQ(model.volume, 0.0);
    EXPECT_EQ(model.slot_of, (std::array<std::uint64_t, 9>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(Loading, UserSoundsNameTheirPads) {
    write(data() / "Sounds" / "3-0A1B2C3D.wav", tiny_wav());
    // The file exists but cannot be decoded, which must count the same as a missing one: the pad
    // keeps its default name and gets no entry.
    write(data() / "Sounds" / "5-0A1B2C3D.wav", "RIFF, but no sound");
    write(settings_file(),
          R"({"userSounds":{"3":{"file":"3-0A1B2C3D.wav","name":"Bongo"},)"
          R"("4":{"file":"gone.wav","name":"Gone"},"5":{"file":"5-0A1B2C3D.wav","name":"Junk"}}})");
    model::Model model = model::load_model({}, data(), data() / "Kit", temp(), 0);
    EXPECT_EQ(model.pad_names[3], "Bongo");
    EXPECT_EQ(model.pad_names[4], "Open hat");
    EXPECT_EQ(model.pad_names[5], "Rim");
    // Of the three entries only the one with a playable file remains. The check ends the test
    // before the lookup of pad 3.
    ASSERT_EQ(model.user_sounds.size(), 1u);
    // The entry in the file names no note, which reads as an empty optional rather than as note 0.
    EXPECT_EQ(model.user_sounds.at(3), (model::UserSound{"3-0A1B2C3D.wav", "Bongo", std::nullopt}));
}

} // namespace

namespace {

// A kit may be incomplete: a missing file and an unreadable one both leave their pad empty, and
// neither stops the others from loading.
TEST_F(Loading, DecodesTheKitSoundsThatAreThere) {
    write(data() / "Kit" / "kick.wav", tiny_wav());
    write(data() / "Kit" / "snare.wav", "not a sound");
    model::Model model = model::load_model({}, data(), data() / "Kit", temp(), 0);
    for (std::size_t pad = 0; pad < 9; ++pad)
        EXPECT_EQ(model.kit_sounds[pad].has_value(), pad == 6) << pad;
    // The default test sound is 64 frames long, so the length shows that the samples themselves
    // arrived.
    EXPECT_EQ(model.kit_sounds[6]->left.size(), 64u);
}

TEST_F(Loading, HandsTheSoundsTempoAndVolumeToTheAudioSide) {
    write(data() / "Kit" / "kick.wav", tiny_wav());
    write(data() / "Sounds" / "3-0A1B2C3D.wav", tiny_wav());
    write(settings_file(), R"({"bpm":90,"volume":0.5,"userSounds":{"3":["3-0A1B2C3D.wav","Bongo",null]}})");
    // No device and a clock that stands still are enough here, since the test only reads the
    // values left in the shared state.
    auto shared = std::make_shared<audio::AudioShared>(nullptr, [] { return 0.0; });
    model::Model model = model::load_model({audio::WakeSender(), shared}, data(), data() / "Kit", temp(), 0);
    // The model must hold this very object and not another one, or later changes would never reach
    // the state the audio side reads.
    EXPECT_EQ(model.audio_control.shared, shared);
    // Pad 3 gets its sound from the user file and pad 6 from the kit; the others have no file and
    // must stay empty.
    for (std::size_t pad = 0; pad < 9; ++pad)
        EXPECT_EQ(shared->pad_sounds[pad].has_value(), pad == 3 || pad == 6) << pad;
    EXPECT_EQ(shared->engine_bpm, 90.0);
    EXPECT_EQ(shared->engine_volume, 0.5f);

    // The flag alone changes nothing in the shared state. The engine gets a volume of 0 only when
    // the volume is applied again.
    model.muted = true;
    model::apply_volume(model);
    EXPECT_EQ(shared->engine_volume, 0.0f);
}

// The files decode at the same time; each result must still reach its own pad, and a user sound
// must replace the kit sound of its pad whichever decode ends first.
TEST_F(Loading, EachDecodedSoundReachesItsOwnPadAndUserSoundsWin) {
    // Each kit sound has its own length, from 10 frames on pad 0 to 66 on pad 8, so a sound that
    // lands on the wrong pad is recognised by its size.
    for (std::size_t pad = 0; pad < 9; ++pad)
        write(kit::kit_file(data() / "Kit", pad), tiny_wav(std::uint32_t(10 + 7 * pad)));
    // Longer than the 24 frames of the kit sound it replaces, while the one for pad 7 is shorter
    // than its 59. Neither length occurs in the kit, so it is always clear which sound was
    // installed.
    write(data() / "Sounds" / "2-00000001.wav", tiny_wav(300));
    write(data() / "Sounds" / "7-00000002.wav", tiny_wav(5));
    write(settings_file(), R"({"userSounds":{"7":["7-00000002.wav","Seven",null],)"
                           R"("2":["2-00000001.wav","Two",null],"4":["gone.wav","Gone",null]}})");
    auto shared = std::make_shared<audio::AudioShared>(nullptr, [] { return 0.0; });
    model::Model model = model::load_model({audio::WakeSender(), shared}, data(), data() / "Kit", temp(), 0);
    for (std::size_t pad = 0; pad < 9; ++pad) {
        ASSERT_TRUE(model.kit_sounds[pad]) << pad;
        // The kit sound stays with the model even on the pads where a user sound is installed over
        // it.
        EXPECT_EQ(model.kit_sounds[pad]->left.size(), 10 + 7 * pad) << pad;
        // Pad 4 is not among the exceptions: its user file is missing, so it keeps its kit sound
        // of 38 frames.
        const std::size_t installed = pad == 2 ? 300 : pad == 7 ? 5 : 10 + 7 * pad;
        ASSERT_TRUE(shared->pad_sounds[pad]) << pad;
        EXPECT_EQ(shared->pad_sounds[pad]->left.size(), installed) << pad;
    }
    EXPECT_EQ(model.pad_names[2], "Two");
    EXPECT_EQ(model.pad_names[4], "Open hat");
    EXPECT_EQ(model.pad_names[7], "Seven");
    // The entry with the missing file is not counted.
    EXPECT_EQ(model.user_sounds.size(), 2u);
}

// The start begins the load, goes on while the sounds decode, and only then installs them: until
// then no pad has a sound, a user sound or its name; afterwards every one is there, once.
TEST_F(Loading, TheSoundsReachThePadsOnlyWhenTheLoadIsFinished) {
    for (std::size_t pad = 0; pad < 9; ++pad)
        write(kit::kit_file(data() / "Kit", pad), tiny_wav(std::uint32_t(10 + pad)));
    write(data() / "Sounds" / "5-00000001.wav", tiny_wav(200));
    write(settings_file(), R"({"bpm":90,"userSounds":{"5":["5-00000001.wav","Five",null]}})");
    auto shared = std::make_shared<audio::AudioShared>(nullptr, [] { return 0.0; });
    // The settings are read in this first step and the tempo is passed on at once, which is why
    // the engine already has 90 before any sound is installed.
    model::Model model =
        model::begin_load_model({audio::WakeSender(), shared}, data(), data() / "Kit", temp(), 0);
    // A decode may end at any time from here on. Its result must wait for the finishing step, so
    // the checks below hold however fast the files are decoded.
    model::start_decoding_sounds(model);
    EXPECT_FALSE(model::sounds_installed(model));
    EXPECT_EQ(shared->engine_bpm, 90.0);
    for (std::size_t pad = 0; pad < 9; ++pad) {
        EXPECT_FALSE(shared->pad_sounds[pad]) << pad;
        EXPECT_FALSE(model.kit_sounds[pad]) << pad;
    }
    // The name changes together with the sound, so a pad does not show the name of a sound it
    // cannot play yet.
    EXPECT_EQ(model.pad_names[5], "Rim");
    EXPECT_TRUE(model.user_sounds.empty());

    // Installs the decoded sounds, so the state can be checked right after the call without
    // waiting.
    model::finish_load_model(model);
    EXPECT_TRUE(model::sounds_installed(model));
    // An empty pad gives length 0, so a single comparison covers the pads that have a sound and
    // those that lack one.
    auto installed = [&] {
        std::vector<std::size_t> lengths;
        for (std::size_t pad = 0; pad < 9; ++pad)
            lengths.push_back(shared->pad_sounds[pad] ? shared->pad_sounds[pad]->left.size() : 0);
        return lengths;
    };
    // Each kit sound is 10 frames plus its pad number; pad 5 would have 15, but the user sound of
    // 200 frames takes its place.
    const std::vector<std::size_t> expected = {10, 11, 12, 13, 14, 200, 16, 17, 18};
    EXPECT_EQ(installed(), expected);
    EXPECT_EQ(model.pad_names[5], "Five");
    EXPECT_EQ(model.user_sounds.size(), 1u);
    // A pad changed after the load keeps its sound when the load is finished again.
    shared->pad_sounds[5].reset();
    // A second call must do nothing. If it installed the sounds again, it would undo what happened
    // to the pad in the meantime.
    model::finish_load_model(model);
    EXPECT_FALSE(shared->pad_sounds[5]);
}

// The square has its own copy of the theme and the pad order, so loading must fill both. The file
// gives values other than the defaults, which a square left untouched would not show.
TEST_F(Loading, TheSquareTakesTheThemeAndThePadCells) {
    write(settings_file(), R"({"theme":"Stars","slotOf":[8,7,6,5,4,3,2,1,0]})");
    model::Model model = model::load_model({}, data(), data() / "Kit", temp(), 0);
    EXPECT_EQ(model.square_state.theme, square::SquareTheme::Stars);
    EXPECT_EQ(model.square_state.pad_cells, (std::array<int, 9>{8, 7, 6, 5, 4, 3, 2, 1, 0}));
}

} // namespace

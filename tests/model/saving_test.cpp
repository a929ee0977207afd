/*
 * Runs loading and saving of settings against real files, in a folder made afresh for each test.
 * Most tests plant a settings file, call load_model, perhaps change the model in memory, call
 * save_settings and then compare the exact bytes on disk, so a change of key order or number
 * format fails here. The failure tests check that the old file survives and that text which does
 * not parse is kept in settings-damaged.json before it is replaced. Separate tests cover the
 * number text used for the volume and the removal of take folders by age.
 */
#include "model/model.h"
#include "settings_fixture.h"

#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <random>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/time.h>

namespace {

namespace fs = std::filesystem;

// The exact bytes of a save with untouched defaults, without spaces or a final newline.
// Comparisons use the whole string, so a new setting or another key order must be matched here.
const std::string DEFAULT_FORM = R"({"bpm":120,"quantize":true,"volume":0.7,"wide":false,"showInDock":true,)"
                                 R"("theme":"Ripples","slotOf":[0,1,2,3,4,5,6,7,8],"keys":null,)"
                                 R"("midiLearned":{},"userSounds":{}})";

using Saving = model_test::DataFolder;

TEST_F(Saving, FirstSaveWithoutAFileWritesEveryKeyWithKeysNull) {
    model::Model model = model::load_model({}, data(), data() / "Kit", temp(), 0);
    // Loading creates the Sounds folder but not the settings file; that appears only with the
    // first save.
    EXPECT_TRUE(fs::is_directory(data() / "Sounds"));
    EXPECT_FALSE(fs::exists(settings_file()));
    ASSERT_TRUE(model::save_settings(model));
    EXPECT_EQ(read(settings_file()), DEFAULT_FORM);
    // A save writes settings.tmp and renames it over settings.json, so success leaves no temporary
    // file.
    EXPECT_FALSE(fs::exists(data() / "settings.tmp"));
}

TEST_F(Saving, WritesEveryLiveValue) {
    model::Model model = model::load_model({}, data(), data() / "Kit", temp(), 0);
    model.bpm = 97;
    model.volume = 0.65;
    square::set_square_theme(model.square_state, square::SquareTheme::Aquarium);
    model.slot_of = {1, 0, 2, 3, 4, 5, 6, 7, 8};
    // Changing one key is enough to turn "keys" from null into the full list of nine, with é
    // written as itself and not as an escape.
    model.keys[8] = U'\u00e9';
    // Given with 38 before 36 but expected in the file as 36, then 38.
    model.midi_learned = {{38, 7}, {36, 6}};
    // Only the filled slot is written, under its number as a string, and the quotes in the name
    // come out escaped.
    model.user_sounds[8] = {"8-DEADBEEF.flac", "Clap \"2\"", 39};
    ASSERT_TRUE(model::save_settings(model));
    EXPECT_EQ(
        read(settings_file()),
        R"({"bpm":97,"quantize":true,"volume":0.65,"wide":false,"showInDock":true,"theme":"Aquarium",)"
        R"("slotOf":[1,0,2,3,4,5,6,7,8],"keys":["Q","W","E","A","S","D","Z","X","é"],)"
        R"("midiLearned":{"36":6,"38":7},"userSounds":{"8":{"file":"8-DEADBEEF.flac","name":"Clap \"2\"","note":39}}})");

    // What was written reads back to the same values.
    model::Model again = model::load_model({}, data(), data() / "Kit", temp(), 0);
    EXPECT_EQ(again.keys, model.keys);
    EXPECT_EQ(again.slot_of, model.slot_of);
    EXPECT_EQ(again.midi_learned, model.midi_learned);
    // Exact equality of doubles is meant here: the text in the file has to read back to the very
    // same value.
    EXPECT_EQ(again.volume, 0.65);
}

// Makes renaming over a file fail, also for root: the file is made immutable where the system
// allows it, else its folder is made read-only.
class RenameBlocker {
  public:
    // The file must already exist, as it is opened without being created. Its flags are read first
    // and the immutable bit is added to them, so the others are kept.
    explicit RenameBlocker(const fs::path& file) : m_file(file) {
        int fd = ::open(file.c_str(), O_RDONLY);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            int immutable = flags | FS_IMMUTABLE_FL;
            m_immutable = ::ioctl(fd, FS_IOC_SETFLAGS, &immutable) == 0;
        }
        if (fd >= 0)
            ::close(fd);
        // Renaming needs write permission on the folder, which mode 0555 takes away. Root is not
        // bound by that, so for root this way is not tried.
        if (!m_immutable && ::geteuid() != 0)
            m_read_only = ::chmod(file.parent_path().c_str(), 0555) == 0;
    }
    // Has to run before the fixture deletes the folder, since an immutable file cannot be removed.
    // A blocker local to the test body is destroyed in time, also when an assertion returns early.
    ~RenameBlocker() {
        if (m_immutable) {
            int fd = ::open(m_file.c_str(), O_RDONLY);
            int flags = 0;
            ::ioctl(fd, FS_IOC_GETFLAGS, &flags);
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            ::close(fd);
        }
        if (m_read_only)
            ::chmod(m_file.parent_path().c_str(), 0755);
    }
    // False when neither way worked, for example as root on a file system without these flags; the
    // test is then skipped.
    bool active() const { return m_immutable || m_read_only; }

  private:
    fs::path m_file;
    // At most one of these two is set, and it tells the destructor what to undo.
    bool m_immutable = false;
    bool m_read_only = false;
};

TEST_F(Saving, AFailedRenameLeavesTheOldFileIntact) {
    const std::string old_file = R"({"bpm":90})";
    write(settings_file(), old_file);
    // A read-only folder still lets an existing temporary file be rewritten, so only the rename fails.
    write(data() / "settings.tmp", "");
    model::Model model = model::load_model({}, data(), data() / "Kit", temp(), 0);
    model.bpm = 150;
    // Created after the load and the writes above, because from here on the file or its folder is
    // locked.
    RenameBlocker blocker(settings_file());
    if (!blocker.active())
        GTEST_SKIP() << "cannot make a rename fail here";
    auto saved = model::save_settings(model);
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error());
    EXPECT_EQ(read(settings_file()), old_file);
    // The failed save does not roll back the model: 150 stays in memory although the file still
    // says 90.
    EXPECT_EQ(model.bpm, 150);
}

TEST_F(Saving, AFailedWriteLeavesTheOldFileIntact) {
    write(settings_file(), R"({"bpm":90})");
    // A folder at the temporary file's path cannot be opened for writing, even by root, so the
    // save fails before any rename.
    fs::create_directories(data() / "settings.tmp");
    model::Model model = model::load_model({}, data(), data() / "Kit", temp(), 0);
    EXPECT_FALSE(model::save_settings(model));
    EXPECT_EQ(read(settings_file()), R"({"bpm":90})");
}

TEST_F(Saving, AFileThatDoesNotParseIsCopiedAside) {
    // A copy from earlier must not stop a new one: each round replaces what the last one left.
    write(data() / "settings-damaged.json", "an older copy");
    // An unclosed object, a byte that is not valid UTF-8, a trailing comma, two values in a row,
    // and three malformed numbers: a second exponent, a leading zero and a minus without digits.
    for (const std::string damaged : {"{", "{\"theme\":\"\xff\"}", "{\"bpm\":90,}", "null null",
                                      "{\"volume\":1e400e5}", "{\"volume\":01e400}", "{\"volume\":-}"}) {
        write(settings_file(), damaged);
        model::Model model = model::load_model({}, data(), data() / "Kit", temp(), 0);
        EXPECT_EQ(read(data() / "settings-damaged.json"), damaged);
        // The text is copied, not moved, so settings.json stays as it was until the save.
        EXPECT_EQ(read(settings_file()), damaged);
        ASSERT_TRUE(model::save_settings(model));
        // Nothing is salvaged from the damaged text: {"bpm":90,} still leads to a saved bpm of
        // 120.
        EXPECT_EQ(read(settings_file()), DEFAULT_FORM);
    }
}

// Signals arrive every 100 µs through a handler without SA_RESTART, as from a profiler or a stop and
// continue from the shell, while the program loads a file that does not parse.
TEST_F(Saving, ASignalDuringTheLoadNeverLeavesAShortDamagedCopy) {
    // 3024 bytes ending in a comma inside an open object, so the text cannot parse and a copy that
    // was cut off differs from it.
    const std::string damaged = "{\"theme\":\"Stars\",\"bpm\":" + std::string(3000, '9') + ",";
    // In memory where the system has it, so that the copy's sync costs nothing.
    std::error_code no_shm;
    const fs::path folder = fs::is_directory("/dev/shm", no_shm)
                                ? fs::path("/dev/shm") / ("quillon-signals-" + std::to_string(::getpid()))
                                : data();
    const fs::path settings = folder / "settings.json";
    const fs::path copy = folder / "settings-damaged.json";
    write(settings, damaged);
    struct sigaction action = {};
    // An empty handler is needed: the default action of SIGALRM ends the process, and an ignored
    // signal would not interrupt system calls.
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    struct sigaction previous = {};
    ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
    // The first pair is the interval and the second the initial delay, each as seconds and
    // microseconds; a zero delay would leave the timer off.
    const itimerval every_100_us = {{0, 100}, {0, 100}};
    ASSERT_EQ(setitimer(ITIMER_REAL, &every_100_us, nullptr), 0);
    int short_copies = 0;
    for (int i = 0; i < 2000; ++i) {
        // Without this, a good copy from the previous round could hide a failure in this one.
        fs::remove(copy);
        model::Model model = model::load_model({}, folder, folder / "Kit", temp(), 0);
        // Adds 1 for a mismatch. A missing copy reads as "<unreadable>" and so counts too.
        short_copies += read(copy) != damaged;
    }
    // A zeroed timer is switched off. This comes before the old handler returns, or a late alarm
    // could end the process.
    const itimerval off = {};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &previous, nullptr);
    EXPECT_EQ(short_copies, 0);
    EXPECT_EQ(read(settings), damaged);
    // A folder in /dev/shm lies outside the one the fixture deletes.
    if (folder != data())
        fs::remove_all(folder);
}

TEST_F(Saving, WhileTheDamagedCopyCannotBeMadeNoSaveReplacesTheFile) {
    write(settings_file(), "{");
    // A folder where the copy should go: the copy cannot be renamed into place.
    fs::create_directories(data() / "settings-damaged.json" / "inside");
    model::Model model = model::load_model({}, data(), data() / "Kit", temp(), 0);
    model.bpm = 99;
    // Saving now would destroy the only instance of the damaged text, so the save refuses.
    EXPECT_FALSE(model::save_settings(model));
    EXPECT_EQ(read(settings_file()), "{");

    // Once the copy can be made, the save makes it first and then writes the settings.
    fs::remove_all(data() / "settings-damaged.json");
    // The same model is used without a new load, so it has remembered that a copy is still owed.
    ASSERT_TRUE(model::save_settings(model));
    EXPECT_EQ(read(data() / "settings-damaged.json"), "{");
    EXPECT_EQ(read(settings_file()).substr(0, 10), "{\"bpm\":99,");
    EXPECT_FALSE(fs::exists(data() / "settings-damaged.tmp"));
}

TEST_F(Saving, AnEmptyOrUnreadableFileIsNotCopied) {
    write(settings_file(), "");
    model::Model model = model::load_model({}, data(), data() / "Kit", temp(), 0);
    EXPECT_FALSE(fs::exists(data() / "settings-damaged.json"));
    EXPECT_EQ(model.bpm, 120);

    fs::remove(settings_file());
    // A folder in the file's place makes reading fail for every user, which file permissions would
    // not do for root.
    fs::create_directories(settings_file());
    model = model::load_model({}, data(), data() / "Kit", temp(), 0);
    EXPECT_FALSE(fs::exists(data() / "settings-damaged.json"));
    EXPECT_EQ(model.volume, 0.7);
}

TEST(VolumeText, IsTheShortestTextThatReadsBack) {
    // The rows sit on both sides of the switch in notation: 1e-5 is written out but 1.5e-6 is not,
    // and 1e15 is but 1e16 is not. Whole numbers get ".0", and NaN becomes null because JSON has
    // no such number.
    const std::pair<double, const char*> cases[] = {{1.0, "1.0"},
                                                    {0.7, "0.7"},
                                                    {0.05, "0.05"},
                                                    {0.0, "0.0"},
                                                    {-0.0, "-0.0"},
                                                    {0.1 + 0.2, "0.30000000000000004"},
                                                    {1e-5, "0.00001"},
                                                    {1.5e-6, "1.5e-6"},
                                                    {1e-7, "1e-7"},
                                                    {12.5, "12.5"},
                                                    {1e15, "1000000000000000.0"},
                                                    {1e16, "1e16"},
                                                    {1.2345678901234567e20, "1.2345678901234567e20"},
                                                    {-2.5e-300, "-2.5e-300"},
                                                    {std::nan(""), "null"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(model::format_json_f64(value), text) << value;

    // The fixed seed makes a failure repeatable.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 2000; ++i) {
        // Odd rounds stay in [0, 1); even ones are divided by a power of two up to 2^59 to reach
        // very small values, as 0.5 / 2^20 is about 4.8e-7.
        double value = i % 2 ? unit(random) : std::ldexp(unit(random), -int(random() % 60));
        std::string text = model::format_json_f64(value);
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
        // A point or an exponent keeps the text from looking like an integer.
        EXPECT_NE(text.find_first_of(".e"), std::string::npos) << text;
    }
}

using TakeFolders = model_test::DataFolder;

TEST_F(TakeFolders, OnlyFoldersOlderThanADayAreRemoved) {
    const fs::path takes = temp() / "Quillon Takes";
    // One instant serves both the time stamps and the call, so the case of exactly a day does not
    // drift while the test runs.
    const auto now = fs::file_time_type::clock::now();
    auto make = [&](const char* name, std::chrono::seconds age, bool folder) {
        fs::path path = takes / name;
        if (folder)
            write(path / "my beat.wav", "RIFF");
        else
            write(path, "file");
        // Stamped last, because creating a file inside a folder updates the folder's own time.
        fs::last_write_time(path, now - age);
    };
    make("young", std::chrono::seconds(86399), true);
    // The limit is strict: 86400 seconds stays, 86401 goes.
    make("exactly-a-day", std::chrono::seconds(86400), true);
    make("old", std::chrono::seconds(86401), true);
    // A negative age puts the stamp an hour ahead of now.
    make("future", std::chrono::seconds(-3600), true);
    make("old-file", std::chrono::seconds(90000), false);
    model::remove_old_take_folders(takes, now);
    EXPECT_TRUE(fs::exists(takes / "young" / "my beat.wav"));
    EXPECT_TRUE(fs::exists(takes / "exactly-a-day"));
    EXPECT_FALSE(fs::exists(takes / "old"));
    EXPECT_TRUE(fs::exists(takes / "future"));
    EXPECT_TRUE(fs::exists(takes / "old-file"));

    // A folder that does not exist must be accepted quietly.
    model::remove_old_take_folders(temp() / "missing", now);
}

TEST_F(TakeFolders, LoadingRemovesThemFromTheTemporaryFolder) {
    const fs::path old = temp() / "Quillon Takes" / "0123456789ABCDEF";
    write(old / "my beat.mid", "MThd");
    fs::last_write_time(old, fs::file_time_type::clock::now() - std::chrono::hours(48));
    model::load_model({}, data(), data() / "Kit", temp(), 0);
    EXPECT_FALSE(fs::exists(old));
    // Only the entry inside goes; the parent folder stays even when it is left empty.
    EXPECT_TRUE(fs::exists(temp() / "Quillon Takes"));
}

} // namespace

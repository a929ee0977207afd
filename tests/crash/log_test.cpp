/*
 * Checks how a log line is added to existing text, how times are printed and how the home folder
 * is replaced by a tilde, and then all of it together on a real file. Most tests pass strings in
 * and compare strings; those that depend on HOME change it through a guard object, because the
 * environment is shared by the whole process.
 */
#include "crash/log.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace {

// Sets HOME, or unsets it for a null value, and puts the former state back at the end of the
// scope, even when a test returns early.
class HomeOverride {
  public:
    explicit HomeOverride(const char* value) {
        if (const char* old = std::getenv("HOME"))
            m_old = old;
        if (value)
            setenv("HOME", value, 1);
        else
            unsetenv("HOME");
    }
    ~HomeOverride() {
        if (m_old)
            setenv("HOME", m_old->c_str(), 1);
        else
            unsetenv("HOME");
    }

  private:
    // Empty when HOME was not set, which is not the same as HOME set to an empty string; the
    // destructor restores either state.
    std::optional<std::string> m_old;
};

// Counts line breaks, so a last line without one is left out.
std::size_t count_lines(const std::string& text) {
    return std::size_t(std::count(text.begin(), text.end(), '\n'));
}

std::string numbered_lines(int count, const char* line_end) {
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += "line " + std::to_string(i) + line_end;
    return text;
}

} // namespace

TEST(Log, KeepsTheNewestTwoHundredLines) {
    std::string full = numbered_lines(200, "\n");
    std::string text = crash::append_log_line(full, "newest");
    EXPECT_EQ(count_lines(text), 200u);
    EXPECT_TRUE(text.starts_with("line 2\n"));
    EXPECT_TRUE(text.ends_with("line 200\nnewest\n"));
}

TEST(Log, ReadsWindowsLineEndsAndALastLineWithoutBreak) {
    EXPECT_EQ(crash::append_log_line("a\r\nb\r\nc", "d"), "a\nb\nc\nd\n");
}

TEST(Log, ReplacesATextThatIsNotUtf8) {
    // One bad byte sequence discards the whole old text, not just the line it is in.
    EXPECT_EQ(crash::append_log_line("old\xff\xfe line\n", "fresh"), "fresh\n");
}

TEST(Log, AMessageWithBreaksCountsAsSeveralLines) {
    std::string text = crash::append_log_line(numbered_lines(199, "\n"), "x\ny");
    EXPECT_EQ(count_lines(text), 200u);
    EXPECT_TRUE(text.starts_with("line 2\n"));
    EXPECT_TRUE(text.ends_with("x\ny\n"));
}

TEST(Log, TimeStamps) {
    EXPECT_EQ(crash::log_time_stamp(0), "1970-01-01 00:00:00");
    // Times before 1970 are shown as the epoch itself.
    EXPECT_EQ(crash::log_time_stamp(-5), "1970-01-01 00:00:00");
    EXPECT_EQ(crash::log_time_stamp(1798000000), "2026-12-23 04:26:40");
    // A leap day in a century year, which exists because 2000 is divisible by 400.
    EXPECT_EQ(crash::log_time_stamp(951782400), "2000-02-29 00:00:00");
}

TEST(Log, RedactsTheHomeFolder) {
    struct Case {
        const char* home;
        const char* text;
        const char* expected;
    };
    // The last three rows must leave the text alone: a home of only three characters, no HOME at
    // all, and a HOME that is not valid UTF-8.
    const Case cases[] = {
        {"/home/ana", "[audio] /home/ana/Music/kick.wav", "[audio] ~/Music/kick.wav"},
        {"/home/ana", "/home/ana and /home/ana/x", "~ and ~/x"},
        {"/ho", "/ho/kick.wav", "/ho/kick.wav"},
        {nullptr, "/home/ana/kick.wav", "/home/ana/kick.wav"},
        {"/home/\xff\xfe", "/home/\xff\xfe/a", "/home/\xff\xfe/a"},
    };
    for (const Case& c : cases) {
        // Made anew for each row, so HOME is restored before the next row sets it.
        HomeOverride home(c.home);
        EXPECT_EQ(crash::redact_user_profile(c.text), c.expected) << (c.home ? c.home : "(unset)");
    }
}

TEST(Log, FileGetsRedactedStampedLines) {
    HomeOverride home("/home/ana");
    auto dir = std::filesystem::temp_directory_path() / ("quillon-log-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    auto file = dir / "log.txt";
    crash::append_to_log_file(file, "[audio] opened /home/ana/Desktop/a.wav", 0);
    crash::append_to_log_file(file, "[midi] 3 sources", 60);
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "1970-01-01 00:00:00 [audio] opened ~/Desktop/a.wav\n"
                    "1970-01-01 00:01:00 [midi] 3 sources\n");
    std::filesystem::remove_all(dir);
}

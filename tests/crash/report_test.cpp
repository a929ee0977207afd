#include "crash/report.h"
#include "crash_folder.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

std::string repeat(std::string_view piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

const std::string ELLIPSIS_MARKER = "\n\u2026\nLast log lines:\n";

TEST(TruncateLogForReport, Table) {
    struct Case {
        std::string text;
        std::size_t budget;
        std::string expected;
    };
    const std::string head200 = repeat("H", 200);
    const std::string wide200 = repeat("\u00e9", 200);
    const Case cases[] = {
        // Within the budget, counted in characters, not bytes.
        {"abc", 3, "abc"},
        {repeat("\u00e9", 1800), 1800, repeat("\u00e9", 1800)},
        // No log marker: two thirds of the budget, then the marker with nothing after it.
        {"abcd", 3, "ab" + ELLIPSIS_MARKER},
        // Room for the tail = 150 - 100 - 40 = 10: "cc" (3) and "bbbb" (5) fit, "aaaa" does not.
        {head200 + "\nLast log lines:\naaaa\nbbbb\ncc", 150, repeat("H", 100) + ELLIPSIS_MARKER + "bbbb\ncc"},
        {head200 + "\nLast log lines:\naaaa\r\nbbbb\r\ncc\r\n", 150,
         repeat("H", 100) + ELLIPSIS_MARKER + "bbbb\ncc"},
        // The walk stops at the first line that does not fit, even when older ones would.
        {head200 + "\nLast log lines:\na\n" + repeat("b", 20), 150, repeat("H", 100) + ELLIPSIS_MARKER},
        // Multi-byte characters count once each in the head and in the tail lines.
        {wide200 + "\nLast log lines:\n\u00e9\u00e9\u00e9\n\u00fc", 150,
         repeat("\u00e9", 100) + ELLIPSIS_MARKER + "\u00e9\u00e9\u00e9\n\u00fc"},
        // A budget too small for any tail line.
        {head200 + "\nLast log lines:\nx", 60, repeat("H", 40) + ELLIPSIS_MARKER},
    };
    for (const Case& c : cases)
        EXPECT_EQ(crash::truncate_log_for_report(c.text, c.budget), c.expected)
            << c.text.substr(0, 20) << " budget " << c.budget;
}

TEST(TruncateLogForReport, KeepsTheFirst1200CharactersAndTheNewestLinesForTheFullBudget) {
    std::string log;
    for (int i = 0; i < 40; ++i)
        log += (i ? "\n" : "") + std::string("2026-12-19 08:00:00 [audio] line ") + std::to_string(i);
    std::string report = repeat("x", 2500) + "\nLast log lines:\n" + log;
    std::string cut = crash::truncate_log_for_report(report, 1800);
    EXPECT_TRUE(cut.starts_with(repeat("x", 1200) + ELLIPSIS_MARKER));
    EXPECT_TRUE(cut.ends_with("line 39"));
    // Room 560: fifteen lines of 35 or 36 characters and their breaks.
    EXPECT_EQ(std::count(cut.begin(), cut.end(), '\n'), 3 + 14);
}

TEST(PercentEncode, Table) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"Quillon 1.4.2 crash report", "Quillon%201.4.2%20crash%20report"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"&=?%+/#", "%26%3D%3F%25%2B%2F%23"},
        {"line\r\nnext", "line%0D%0Anext"},
        {"\u00e9\u2026", "%C3%A9%E2%80%A6"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(crash::percent_encode(c.text), c.expected) << c.text;
}

// The body is the encoding of the largest budget (1800, 1700, ... 300) whose encoding fits, or of
// the budget 300 when none does.
void expect_fitted(const std::string& report) {
    std::string body = crash::fit_mail_body(report);
    std::size_t budget = 1800;
    while (budget > 300 &&
           crash::percent_encode(crash::truncate_log_for_report(report, budget)).size() > 1900)
        budget -= 100;
    EXPECT_EQ(body, crash::percent_encode(crash::truncate_log_for_report(report, budget)));
    if (budget > 300) {
        EXPECT_LE(body.size(), crash::MAIL_BODY_MAX_BYTES);
    }
}

TEST(FitMailBody, StepsTheBudgetDownNeverBelow300) {
    // A short report is only encoded.
    EXPECT_EQ(crash::fit_mail_body("Quillon 1.4.2 (11)\n"), "Quillon%201.4.2%20%2811%29%0A");
    // Plain letters: 1800 characters encode to 1800 bytes and fit at once.
    std::string plain = repeat("a", 4000) + "\nLast log lines:\n" + repeat("l", 50);
    EXPECT_EQ(crash::fit_mail_body(plain), crash::percent_encode(crash::truncate_log_for_report(plain, 1800)));
    // Two-byte characters (six encoded bytes each) fit only at a lower budget.
    std::string wide = repeat("\u00e9", 3000) + "\nLast log lines:\n" + repeat("log line\n", 60);
    expect_fitted(wide);
    EXPECT_LT(crash::fit_mail_body(wide).size(), 1900u);
    // Three percent triples per character never fit: the budget stops at 300 and is sent anyway.
    std::string widest = repeat("\u2026", 3000) + "\nLast log lines:\n" + repeat("\u2026\u2026\n", 60);
    EXPECT_EQ(crash::fit_mail_body(widest),
              crash::percent_encode(crash::truncate_log_for_report(widest, 300)));
    EXPECT_GT(crash::fit_mail_body(widest).size(), 1900u);
}

TEST(MailLink, HoldsTheEncodedSubjectAndBody) {
    std::string link = crash::crash_mail_link("a & b");
    EXPECT_TRUE(link.starts_with("mailto:"));
    EXPECT_TRUE(link.ends_with("?subject=Quillon%201.4.2%20crash%20report&body=a%20%26%20b")) << link;
}

TEST(OsText, Table) {
    struct Case {
        const char* os_release;
        const char* kernel;
        const char* expected;
    };
    const Case cases[] = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n", "6.1.0-18-amd64",
         "Debian GNU/Linux 12 (bookworm) (kernel 6.1.0-18-amd64)"},
        {"NAME=Arch\nPRETTY_NAME=Arch Linux\n", "6.6.1", "Arch Linux (kernel 6.6.1)"},
        {"PRETTY_NAME='Say \\\"hi\\\"'", "6.6.1", "Say \"hi\" (kernel 6.6.1)"},
        {"", "", "? (kernel ?)"},
        {"NAME=x\n", "6.1", "? (kernel 6.1)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(crash::os_text(c.os_release, c.kernel), c.expected) << c.os_release;
}

TEST(OfferTitle, PanicOrFaultFilesMeanQuitUnexpectedly) {
    using Names = std::vector<std::string>;
    EXPECT_EQ(crash::offer_title(Names{"ended-17"}), crash::TITLE_DID_NOT_CLOSE);
    EXPECT_EQ(crash::offer_title(Names{"log.txt", "ended-17", "panic-17.txt"}),
              crash::TITLE_QUIT_UNEXPECTEDLY);
    EXPECT_EQ(crash::offer_title(Names{"fault-3.txt"}), crash::TITLE_QUIT_UNEXPECTEDLY);
    EXPECT_EQ(crash::offer_title(Names{}), crash::TITLE_DID_NOT_CLOSE);
    EXPECT_EQ(std::string(crash::TITLE_DID_NOT_CLOSE),
              "Quillon didn\xE2\x80\x99t close normally last\xC2\xA0time");
}

struct CrashReport : ::testing::Test {
    CrashReport() : folder("report") {
        const char* old = std::getenv("HOME");
        old_home = old ? old : "";
        setenv("HOME", "/home/ana", 1);
    }
    ~CrashReport() override { setenv("HOME", old_home.c_str(), 1); }
    test_support::ScratchFolder folder;
    std::string old_home;
};

TEST_F(CrashReport, ListsEachIncidentInFolderOrderThenTheLogTail) {
    folder.write("panic-17.txt",
                 "Quillon 1.4.2 panicked: panicked at /home/ana/x.cpp:1:2:\nboom\n\n  0  quillon  +0x10\n");
    folder.write("ended-17", "1.4.2");
    folder.write("fault-9.txt", "bad \xff bytes");
    folder.write("running-5", "1.4.2");
    std::string log;
    for (int i = 1; i <= 45; ++i)
        log += "2026-12-19 08:00:00 [audio] line " + std::to_string(i) + "\r\n";
    folder.write("log.txt", log);
    std::vector<std::string> names = {"panic-17.txt", "running-5", "ended-17", "fault-9.txt", "log.txt"};
    std::string report = crash::build_crash_report(folder.path(), names, "Debian (kernel 6.1)");
    std::string expected_log;
    for (int i = 6; i <= 45; ++i)
        expected_log +=
            (i > 6 ? "\n" : "") + std::string("2026-12-19 08:00:00 [audio] line ") + std::to_string(i);
    EXPECT_EQ(report, "Quillon 1.4.2 (11), Debian (kernel 6.1), x86_64\n\n"
                      "Quillon 1.4.2 panicked: panicked at ~/x.cpp:1:2:\nboom\n\n  0  quillon  +0x10\n\n"
                      "A run ended without quitting (ended-17).\n"
                      "\n"
                      "\nLast log lines:\n" +
                          expected_log);
}

TEST_F(CrashReport, WithoutALogTheTailIsEmpty) {
    folder.write("ended-17", "1.4.2");
    EXPECT_EQ(
        crash::build_crash_report(folder.path(), {"ended-17"}, "?"),
        "Quillon 1.4.2 (11), ?, x86_64\n\nA run ended without quitting (ended-17).\n\nLast log lines:\n");
}

TEST_F(CrashReport, CleanUpLeavesTheLogAndRunMarkers) {
    for (const char* name :
         {"panic-1.txt", "fault-2.txt", "ended-3", "log.txt", "running-4", "panic-new.txt"})
        folder.write(name, "x");
    crash::delete_crash_files(folder.path(),
                              {"panic-1.txt", "fault-2.txt", "ended-3", "log.txt", "running-4"});
    // panic-new.txt came after the listing: it is a new incident and stays for the next offer.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"log.txt", "panic-new.txt", "running-4"}));
}

} // namespace

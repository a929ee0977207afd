/*
 * Tests the offer to send a crash report when files of an earlier run lie in the crash folder. The
 * fixture points that folder at a temporary one and replaces the message box and the link opener
 * with callbacks that record what they were given. A test writes crash files, picks the answer the
 * box returns, calls offer() and then checks the recorded boxes and links, the files left over and
 * the end of log.txt. The done flag lives across offers: once an offer has set it, later ones ask
 * nothing until a test clears it.
 */
#include "app/crash_prompt.h"
#include "app/take_files.h"
#include "crash/paths.h"
#include "crash/report.h"
#include "fakes.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <unistd.h>

namespace {

// The static initialiser runs on the first call, so the crash directory is redirected once per
// process and before a test can use the path. The process id in the name keeps test processes that
// run side by side apart.
std::filesystem::path crash_folder() {
    static const std::filesystem::path folder = [] {
        auto path =
            std::filesystem::temp_directory_path() / ("quillon-offer-test-" + std::to_string(getpid()));
        crash::set_crash_dir(path);
        return path;
    }();
    return folder;
}

std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(crash_folder()))
        out.push_back(entry.path().filename().string());
    // directory_iterator gives entries in no fixed order, and the tests compare whole lists.
    std::ranges::sort(out);
    return out;
}

struct Offer : ::testing::Test {
    Offer() : app(app::app_new(model::Model{}, app::Proxy(loop.shared_waker))) {
        // The path is the same for each test in the process, so files of the test before must go
        // first.
        std::filesystem::remove_all(crash_folder());
        std::filesystem::create_directories(crash_folder());
        io.ask = [this](const platform::MessageBoxSpec& box) {
            asked.push_back(box);
            // Sampled inside the callback, because a check after offer() returned could not tell
            // whether the flag was already set while the box was open.
            busy_while_asked = app.modal_busy;
            return answer;
        };
        io.open_link = [this](const std::string& link,
                              platform::ExitCallback on_exit) -> std::expected<void, std::string> {
            links.push_back(link);
            // A failed start still records the link but stores no exit callback, so exit_callback
            // stays as the test left it.
            if (!starts)
                return std::unexpected(std::string("No such file or directory"));
            exit_callback = std::move(on_exit);
            return {};
        };
    }
    ~Offer() override { std::filesystem::remove_all(crash_folder()); }

    void write(const std::string& name, const std::string& content) {
        std::ofstream(crash_folder() / name, std::ios::binary) << content;
    }
    void offer() { app::offer_crash_report(done, app, io); }

    // Declared before app: members are initialised in declaration order, and app_new is given
    // loop.shared_waker.
    fakes::Loop loop;
    app::App app;
    app::CrashOfferIo io;
    app::CrashPromptDone done = std::make_shared<std::atomic<bool>>(false);
    std::vector<platform::MessageBoxSpec> asked;
    std::vector<std::string> links;
    platform::ExitCallback exit_callback;
    std::string answer;
    bool starts = true;
    bool busy_while_asked = false;
};

TEST_F(Offer, WaitsWhileATakeIsCountedInOrRecorded) {
    write("ended-17", "1.4.2");
    for (auto state : {model::RecordState::CountIn, model::RecordState::Recording}) {
        app.model.record_state = state;
        offer();
        EXPECT_TRUE(asked.empty());
        EXPECT_FALSE(done->load()) << "the scheduler must ask again";
    }
    app.model.record_state = model::RecordState::Idle;
    offer();
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(done->load());
}

// The "not now" answer deletes ended-17, so ended-18 is written to give the second offer a reason
// to ask. Only the done flag then keeps it silent.
TEST_F(Offer, TwoTasksWaitingAskOnce) {
    write("ended-17", "1.4.2");
    answer = crash::NOT_NOW_BUTTON;
    offer();
    write("ended-18", "1.4.2");
    offer();
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(Offer, TheDialogAndItsTitle) {
    write("ended-17", "1.4.2");
    offer();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Quillon didn\u2019t close normally last\u00A0time");
    EXPECT_EQ(asked[0].text, crash::OFFER_TEXT);
    EXPECT_EQ(asked[0].buttons, (std::vector<std::string>{"Send report\u2026", "Not now"}));
    EXPECT_TRUE(busy_while_asked);
    // Cleared at the end of the loop turn, after the events the box queued have been handled.
    app::end_modal_episodes(app);
    EXPECT_FALSE(app.modal_busy);

    write("panic-17.txt", "Quillon 1.4.2 panicked: x\n");
    *done = false;
    // Works only because done was cleared above, as the first offer set it. A panic file gives
    // another title than the ended file did.
    offer();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].title, "Quillon quit unexpectedly last\u00A0time");
}

TEST_F(Offer, NotNowOrClosedDeletesTheCrashFilesAndKeepsTheLog) {
    for (const char* closing : {"Not now", ""}) {
        *done = false;
        for (const char* name : {"panic-1.txt", "fault-2.txt", "ended-3", "running-4"})
            write(name, "x");
        answer = closing;
        offer();
        // The test never writes log.txt; the offer creates it for its result line. Files named
        // running- are not among those it deletes.
        EXPECT_EQ(names(), (std::vector<std::string>{"log.txt", "running-4"})) << closing;
        EXPECT_TRUE(links.empty());
        EXPECT_TRUE(read(crash_folder() / "log.txt").ends_with(" [quillon] crash report: not now\n"));
    }
}

// The link opener can fail in two places: it may not start at all, or it may start and later exit
// with a non-zero status. Both must keep the crash files, and the log names the cause. Only exit
// status 0 deletes them.
TEST_F(Offer, SentFilesGoOnlyOnceTheMailProgramTookTheLink) {
    struct Case {
        bool starts;
        int exit_status;
        bool deleted;
        const char* log_says;
    };
    const Case cases[] = {
        {true, 0, true, "[quillon] crash report: send\n"},
        {true, 3, false, "(xdg-open exit status 3); the crash files are kept\n"},
        {false, 0, false, "(No such file or directory); the crash files are kept\n"},
    };
    for (const Case& c : cases) {
        *done = false;
        links.clear();
        // Without this the third case, which stores no callback, would run the one left from the
        // second.
        exit_callback = nullptr;
        // Written again on each pass, since the first case deletes both files and the others leave
        // them.
        write("panic-1.txt", "Quillon 1.4.2 panicked: boom & bust\n");
        write("ended-3", "1.4.2");
        answer = crash::SEND_REPORT_BUTTON;
        starts = c.starts;
        offer();
        ASSERT_EQ(links.size(), 1u);
        EXPECT_TRUE(links[0].starts_with("mailto:")) << links[0];
        EXPECT_NE(
            links[0].find("?subject=Quillon%201.4.2%20crash%20report&body=Quillon%201.4.2%20%2811%29%2C%20"),
            std::string::npos)
            << links[0];
        // The & of the panic text has to arrive as %26; a bare one would end the body field of the
        // mailto link and cut the report short.
        EXPECT_NE(links[0].find("boom%20%26%20bust"), std::string::npos);
        EXPECT_NE(links[0].find("A%20run%20ended%20without%20quitting%20%28ended-3%29."), std::string::npos);
        // Nothing is gone before the mail program answered.
        EXPECT_TRUE(std::filesystem::exists(crash_folder() / "panic-1.txt"));
        if (exit_callback)
            exit_callback(c.exit_status);
        EXPECT_EQ(!std::filesystem::exists(crash_folder() / "panic-1.txt"), c.deleted);
        EXPECT_EQ(!std::filesystem::exists(crash_folder() / "ended-3"), c.deleted);
        EXPECT_TRUE(read(crash_folder() / "log.txt").ends_with(c.log_says))
            << read(crash_folder() / "log.txt");
    }
}

} // namespace

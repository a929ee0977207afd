/*
 * Starts real shell children and threads and checks what they were given and what they report
 * back. Results cross threads through promises, with a time limit where a callback or hook might
 * not come. The signal mask and the panic hook outlast a single test, so the tests that change
 * them put them back at their end.
 */
#include "platform/spawn.h"
#include "platform/thread.h"

#include "base/panic.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <pthread.h>

namespace {

TEST(SpawnProgram, ArgumentsReachTheProgramAsTheyAreWithoutAShell) {
    std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("quillon-spawn-" + std::to_string(getpid()));
    std::string script = "printf '%s\\n' \"$@\" > '" + out.string() + "'";
    // The argument after the script becomes $0, so "$@" holds just the last three. printf repeats
    // its format for each, one per line; another shell in between would split "a b" and expand
    // $HOME and *.
    auto status = platform::run_program_and_wait("sh", {"-c", script, "sh", "a b", "$HOME;x", "*"});
    ASSERT_TRUE(status.has_value()) << status.error();
    EXPECT_EQ(*status, 0);
    std::ifstream file(out);
    std::string text((std::istreambuf_iterator<char>(file)), {});
    EXPECT_EQ(text, "a b\n$HOME;x\n*\n");
    std::filesystem::remove(out);
}

TEST(SpawnProgram, ExitStatusAndSignalsAreReportedOnTheReaper) {
    std::promise<int> exited;
    auto started =
        platform::spawn_program("sh", {"-c", "exit 3"}, [&](int status) { exited.set_value(status); });
    ASSERT_TRUE(started.has_value());
    auto future = exited.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(future.get(), 3);

    auto killed = platform::run_program_and_wait("sh", {"-c", "kill -KILL $$"});
    ASSERT_TRUE(killed.has_value());
    // Death by a signal is reported as 128 plus its number, here 128 + 9 = 137.
    EXPECT_EQ(*killed, 128 + SIGKILL);

    // A program that cannot be started is an error from the call itself, not an exit status.
    EXPECT_FALSE(platform::spawn_program("/nonexistent/program", {}).has_value());
}

TEST(SpawnProgram, ChildStartsWithAnEmptySignalMask) {
    platform::block_session_end_signals();
    // SIGTERM blocked here must not stay blocked in the child: the shell's own kill ends it.
    auto status = platform::run_program_and_wait("sh", {"-c", "kill -TERM $$; sleep 5"});
    ASSERT_TRUE(status.has_value());
    // With SIGTERM still blocked, the signal would stay pending and the shell would finish its
    // sleep and exit with 0.
    EXPECT_EQ(*status, 128 + SIGTERM);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

TEST(SpawnThread, NamesTheThreadBlocksSessionSignalsAndContainsExceptions) {
    std::promise<std::pair<std::string, bool>> seen;
    ASSERT_TRUE(platform::spawn_thread("a-long-thread-name-here", [&] {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        sigset_t mask;
        // With a null set this changes nothing and only reads the current mask; the sigaltstack
        // call below likewise only queries.
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        stack_t stack{};
        sigaltstack(nullptr, &stack);
        seen.set_value({name, sigismember(&mask, SIGTERM) == 1 && !(stack.ss_flags & SS_DISABLE)});
    }));
    auto [name, ok] = seen.get_future().get();
    // Linux keeps 15 characters of a thread name plus the terminating null.
    EXPECT_EQ(name, "a-long-thread-n");
    EXPECT_TRUE(ok);

    // Static, so the hook can reach it without a capture.
    static std::promise<std::string> reported;
    base::set_panic_hook([](std::string_view message, const std::source_location&) {
        reported.set_value(std::string(message));
    });
    ASSERT_TRUE(platform::spawn_thread("thrower", [] { throw std::runtime_error("boom"); }));
    auto future = reported.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(future.get(), "boom");
    base::set_panic_hook(nullptr);
}

} // namespace

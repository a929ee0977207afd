/*
 * Makes child processes crash for real and checks the report that the fault handler leaves behind,
 * then tests the stack lookup and the backtrace directly. In the crash tests the child installs
 * the handler on a path in the fixture's folder and then faults; the parent checks the signal that
 * killed it and splits the report into lines. Expected positions are computed as offsets from the
 * module's base, because the load address can differ from run to run.
 */
#include "crash/backtrace.h"
#include "crash/fault.h"
#include "crash/fault_text.h"
#include "crash_folder.h"

#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace {

// A page that faults on every access, so that the fault is a real one at a known instruction.
volatile int* no_access_page() {
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return static_cast<volatile int*>(page);
}

// Must stay a function of its own: the tests look for the faulting instruction close behind its
// address.
[[gnu::noinline]] void fault_here(volatile int* page) {
    *page = 1;
}

// The volatile array takes at least 512 bytes of stack per call, and the addition after the inner
// call keeps the recursion from being turned into a loop. From depth 0 the stack runs out long
// before the counter could overflow.
[[gnu::noinline]] int recurse_forever(int depth) {
    volatile char frame[512];
    frame[0] = char(depth);
    if (depth == -1)
        return frame[0];
    return recurse_forever(depth + 1) + frame[0];
}

std::uintptr_t offset_of(void (*function)(volatile int*)) {
    return reinterpret_cast<std::uintptr_t>(function) - crash::own_module_base();
}

// Splits at line breaks. A last line without a break is kept, and a final break adds no empty
// line: both "a\nb" and "a\nb\n" give "a" and "b".
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        lines.push_back(text.substr(pos, end - pos));
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    return lines;
}

// A child killed by a signal runs no destructors, so the folder and the report outlast it until
// the parent's fixture goes.
struct Fault : ::testing::Test {
    test_support::ScratchFolder folder{"fault"};
    std::filesystem::path report() const { return folder.path() / "fault-1.txt"; }
};

TEST(FaultSignalName, Table) {
    EXPECT_EQ(crash::fault_signal_name(SIGSEGV), "SIGSEGV");
    EXPECT_EQ(crash::fault_signal_name(SIGBUS), "SIGBUS");
    EXPECT_EQ(crash::fault_signal_name(SIGILL), "SIGILL");
    EXPECT_EQ(crash::fault_signal_name(SIGFPE), "SIGFPE");
    EXPECT_EQ(crash::fault_signal_name(SIGTRAP), "SIGTRAP");
    EXPECT_EQ(crash::fault_signal_name(SIGABRT), "SIGABRT");
    // A signal outside the table is given by its number.
    EXPECT_EQ(crash::fault_signal_name(SIGUSR1), fmt::format("signal {}", SIGUSR1));
}

TEST_F(Fault, ReportNamesTheFaultingInstructionNotTheDataAddress) {
    volatile int* page = no_access_page();
    // The handler must still let the signal end the process after writing, or the parent would not
    // see the real cause of death.
    EXPECT_EXIT(
        {
            crash::install_fault_handler(report());
            fault_here(page);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    std::vector<std::string> lines = lines_of(folder.read("fault-1.txt"));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Quillon 1.4.2 quit unexpectedly: SIGSEGV");
    // The location: inside fault_here, in the program's own module.
    ASSERT_TRUE(lines[1].starts_with("  0  quillon  +0x")) << lines[1];
    // The prefix checked above is 17 characters long, so the hex digits of the offset start at
    // index 17.
    std::uintptr_t offset = std::stoull(lines[1].substr(17), nullptr, 16);
    EXPECT_GE(offset, offset_of(fault_here));
    // 256 bytes is a generous upper bound for the size of so small a function.
    EXPECT_LT(offset, offset_of(fault_here) + 256);
    // The stack starts at the same instruction; its callers follow.
    EXPECT_EQ(lines[2], lines[1]);
    EXPECT_TRUE(lines[3].starts_with("  1  ")) << lines[3];
}

TEST_F(Fault, AbortIsReportedWithItsName) {
    EXPECT_EXIT(
        {
            crash::install_fault_handler(report());
            std::abort();
        },
        ::testing::KilledBySignal(SIGABRT), "");
    std::string text = folder.read("fault-1.txt");
    EXPECT_TRUE(text.starts_with("Quillon 1.4.2 quit unexpectedly: SIGABRT\n  0  ")) << text;
    EXPECT_TRUE(text.ends_with("\n"));
}

// With the stack used up, a handler running on it would fault again at once, so a report can only
// come from a handler that has a separate stack.
TEST_F(Fault, StackOverflowOnTheMainThreadStillReports) {
    EXPECT_EXIT(
        {
            crash::install_fault_handler(report());
            recurse_forever(0);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    std::vector<std::string> lines = lines_of(folder.read("fault-1.txt"));
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines[0], "Quillon 1.4.2 quit unexpectedly: SIGSEGV");
    // Every frame is one of the recursion's, at most 48 of them after the location.
    EXPECT_EQ(lines.size(), 2u + crash::BACKTRACE_MAX_FRAMES);
    EXPECT_EQ(lines[10].substr(0, 15), "  8  quillon  +");
}

// Either thread may get to the handler first; both fault in the same function with the same
// signal, so the checks hold whichever wins.
TEST_F(Fault, TwoThreadsFaultingAtOnceLeaveOneWholeReport) {
    volatile int* page = no_access_page();
    EXPECT_EXIT(
        {
            crash::install_fault_handler(report());
            std::thread other([page] { fault_here(page); });
            fault_here(page);
            other.join();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    std::string text = folder.read("fault-1.txt");
    EXPECT_TRUE(text.starts_with("Quillon 1.4.2 quit unexpectedly: SIGSEGV\n"));
    // The title's own "quit unexpectedly" starts at index 14, so a search from 30 finds only a
    // second title.
    EXPECT_EQ(text.find("quit unexpectedly", 30), std::string::npos) << text;
}

TEST(StackLookup, FindsTheModulesAsTheLoaderKnowsThem) {
    void* own = reinterpret_cast<void*>(&fault_here);
    void* libc = reinterpret_cast<void*>(&::getpid);
    void* nowhere = reinterpret_cast<void*>(std::uintptr_t(0x10));
    // One address in the program, one in another module and one that belongs to no module.
    void* frames[] = {own, libc, nowhere};
    crash::prepare_stack_lookup();
    static crash::StackAddresses stack;
    crash::collect_stack(stack, reinterpret_cast<std::uintptr_t>(own), frames, 3);
    // The location, then the frames from it on.
    ASSERT_EQ(stack.count, 4);
    Dl_info info{};
    // dladdr asks the loader itself, which gives an independent answer to compare the lookup with.
    ASSERT_NE(dladdr(libc, &info), 0);
    EXPECT_STREQ(stack.module[1].name, "quillon");
    EXPECT_EQ(stack.module[1].base, crash::own_module_base());
    EXPECT_EQ(stack.module[2].base, reinterpret_cast<std::uintptr_t>(info.dli_fbase));
    // The lookup keeps only the file name, while the loader may give a full path.
    EXPECT_EQ(std::string(stack.module[2].name), std::filesystem::path(info.dli_fname).filename().string());
    EXPECT_FALSE(stack.module[3].found);

    crash::SafeText text;
    crash::add_fault_lines(text, stack);
    std::vector<std::string> lines = lines_of(std::string(text.data(), text.size()));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], crash::module_stack_line(0, "quillon", offset_of(fault_here)));
    EXPECT_EQ(lines[1], lines[0]);
    // Without a module there is no base to subtract, so the bare address is printed.
    EXPECT_EQ(lines[3], "  2  0x10");
}

TEST(Backtrace, CapturesTheCallerInTheOwnModule) {
    std::vector<std::string> lines = crash::capture_backtrace();
    ASSERT_FALSE(lines.empty());
    EXPECT_LE(lines.size(), std::size_t(crash::BACKTRACE_MAX_FRAMES));
    EXPECT_TRUE(lines[0].starts_with("  0  quillon  +0x")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("  1  ")) << lines[1];
}

} // namespace

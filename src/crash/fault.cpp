#include "crash/fault.h"

#include "crash/backtrace.h"
#include "crash/fault_text.h"
#include "crash/version.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/mman.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

namespace crash {
namespace {

constexpr int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT};
constexpr std::size_t MAIN_SIGNAL_STACK_BYTES = 64 * 1024;

// Everything the handler reads is prepared before it can run.
char g_report_path[4096];
char g_heading[128];
std::atomic<bool> g_entered{false};
SafeText g_text;
StackAddresses g_stack;

std::uintptr_t faulting_instruction(const void* context) {
    const auto* uc = static_cast<const ucontext_t*>(context);
    if (!uc)
        return 0;
#if defined(__x86_64__)
    return std::uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return std::uintptr_t(uc->uc_mcontext.pc);
#else
    return 0;
#endif
}

// A signal the handler did not report (a second fault elsewhere while the first is written) waits
// for the first to end the process, then takes the default action itself.
void wait_for_first_report() {
    timespec pause{0, 50'000'000};
    for (int i = 0; i < 60; ++i)
        nanosleep(&pause, nullptr);
}

void take_default_action(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    // The signal is blocked while the handler runs: it is taken, with the default action, the
    // moment the handler returns (a fault from an instruction also recurs when it is retried).
    raise(signal);
}

void on_fault(int signal, siginfo_t*, void* context) {
    if (g_entered.exchange(true)) {
        wait_for_first_report();
        take_default_action(signal);
        return;
    }
    const std::uintptr_t pc = faulting_instruction(context);
    void* frames[BACKTRACE_MAX_FRAMES + 8];
    const int count = ::backtrace(frames, BACKTRACE_MAX_FRAMES + 8);
    collect_stack(g_stack, pc, frames, count);
    g_text.clear();
    g_text.add(g_heading);
    add_signal_name(g_text, signal);
    g_text.add("\n");
    add_fault_lines(g_text, g_stack);
    int fd = open(g_report_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        std::size_t written = 0;
        while (written < g_text.size()) {
            ssize_t n = write(fd, g_text.data() + written, g_text.size() - written);
            if (n <= 0)
                break;
            written += std::size_t(n);
        }
        close(fd);
    }
    take_default_action(signal);
}

void give_main_thread_a_signal_stack() {
    void* memory = mmap(nullptr, MAIN_SIGNAL_STACK_BYTES, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED)
        return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = MAIN_SIGNAL_STACK_BYTES;
    // The main thread lives as long as the process, so the stack is never released.
    if (sigaltstack(&stack, nullptr) != 0)
        munmap(memory, MAIN_SIGNAL_STACK_BYTES);
}

void copy_text(char* target, std::size_t capacity, const std::string& text) {
    std::size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(target, text.data(), n);
    target[n] = '\0';
}

} // namespace

std::string fault_signal_name(int signal) {
    SafeText text;
    add_signal_name(text, signal);
    return std::string(text.data(), text.size());
}

void install_fault_handler(const std::filesystem::path& report_path) {
    copy_text(g_report_path, sizeof g_report_path, report_path.string());
    copy_text(g_heading, sizeof g_heading,
              fmt::format("{} {} quit unexpectedly: ", PRODUCT_NAME, APP_VERSION));
    prepare_stack_lookup();
    // The first call loads the unwinder's library; inside the handler that would not be safe.
    void* warm_up[4];
    ::backtrace(warm_up, 4);
    give_main_thread_a_signal_stack();
    struct sigaction action {};
    action.sa_sigaction = on_fault;
    // Every fault signal stays blocked while the handler runs, so a second fault inside it takes
    // the default action at once: the kernel does that for a fault signal that is blocked. A fault
    // on another thread meanwhile enters the handler and waits for the first report to end it all.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : FAULT_SIGNALS)
        sigaddset(&action.sa_mask, signal);
    for (int signal : FAULT_SIGNALS)
        sigaction(signal, &action, nullptr);
}

} // namespace crash

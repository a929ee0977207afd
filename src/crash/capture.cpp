/*
 * Connects crash reporting to the process at start-up and writes the panic reports. Setup
 * publishes the folder before it installs the hooks, since a panic report is written only once the
 * folder is known. Panics and uncaught exceptions meet in the panic hook, which writes the file
 * and then calls the hook it replaced. Ends by signal take a separate route, through a thread that
 * waits for them.
 */
#include "crash/capture.h"

#include "base/panic.h"
#include "crash/backtrace.h"
#include "crash/fault.h"
#include "crash/log.h"
#include "crash/markers.h"
#include "crash/paths.h"
#include "crash/version.h"

#include <csignal>
#include <cstdlib>
#include <exception>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <fstream>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

namespace crash {
namespace {

base::PanicHook g_previous_hook = nullptr;
// Two threads that panic at once write the same file: one after the other, never interleaved.
std::mutex g_panic_file_lock;

void panic_hook(std::string_view message, const std::source_location& where) {
    write_panic_report(message, where);
    if (g_previous_hook)
        g_previous_hook(message, where);
}

// An exception that nothing caught: reported as a panic; the abort that follows takes the default
// action, since a fault report of it would only repeat the panic report.
[[noreturn]] void on_terminate() {
    std::string payload = "terminate called without an active exception";
    // Null when terminate was reached without an exception, for example by destroying a joinable
    // std::thread. Rethrowing is how the handler gets at the exception's type and text.
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& error) {
            payload = fmt::format("uncaught exception: {}", error.what());
        } catch (...) {
            payload = "uncaught exception";
        }
    }
    base::report_panic(payload);
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

// Runs on exit() or a return from main, but not when a signal or _exit ends the process. A marker
// left behind that way is what a later start finds as stale.
void on_exit_remove_marker() {
    remove_running_marker();
}

} // namespace

std::string panic_report_text(std::string_view message, const std::source_location& where,
                              std::string_view stack) {
    std::string full =
        fmt::format("panicked at {}:{}:{}:\n{}", where.file_name(), where.line(), where.column(), message);
    return fmt::format("{} {} panicked: {}\n\n{}\n", PRODUCT_NAME, APP_VERSION, redact_user_profile(full),
                       redact_user_profile(stack));
}

void write_panic_report(std::string_view message, const std::source_location& where) {
    std::optional<std::filesystem::path> dir = crash_dir();
    if (!dir)
        return;
    // Stack and text are made before the lock is taken, so a second panicking thread waits only
    // for the file write.
    std::vector<std::string> lines = capture_backtrace();
    std::string stack = fmt::format("{}", fmt::join(lines, "\n"));
    std::string text = panic_report_text(message, where, stack);
    std::lock_guard lock(g_panic_file_lock);
    // The name holds just the process id and the file is truncated, so a later panic in the same
    // run replaces the earlier report.
    std::ofstream out(*dir / fmt::format("panic-{}.txt", ::getpid()), std::ios::binary | std::ios::trunc);
    out.write(text.data(), std::streamsize(text.size()));
}

void setup_crash_capture(const std::filesystem::path& data_folder) {
    const std::filesystem::path folder = data_folder / "Crash";
    const auto pid = std::uint32_t(::getpid());
    std::error_code ignored;
    // A folder that already exists is no error here.
    std::filesystem::create_directories(folder, ignored);
    set_crash_dir(folder);
    move_stale_markers(folder, pid);
    write_running_marker(folder, pid);
    std::atexit(on_exit_remove_marker);
    g_previous_hook = base::set_panic_hook(panic_hook);
    std::set_terminate(on_terminate);
    set_fault_report_path(folder / fmt::format("fault-{}.txt", pid));
    install_fault_handler(*fault_report_path());
}

void session_end_thread() {
    sigset_t session_end;
    sigemptyset(&session_end);
    sigaddset(&session_end, SIGTERM);
    sigaddset(&session_end, SIGHUP);
    int signal = 0;
    // sigwait returns an error number on failure, and only 0 means that signal was filled in.
    while (sigwait(&session_end, &signal) != 0) {
    }
    // Death by a signal skips the atexit handlers, so the marker has to go here.
    remove_running_marker();
    // End as the signal would have ended us, so that whoever sent it sees it did.
    std::signal(signal, SIG_DFL);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal);
    // While blocked, a raised signal would merely stay pending. It is unblocked for this thread
    // alone, after the default action is back in place.
    pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
    raise(signal);
    // Reached only if the signal did not end the process. The status follows the shell convention:
    // 143 for SIGTERM, which is 15.
    _exit(128 + signal);
}

} // namespace crash

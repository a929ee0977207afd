#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace crash {

// The name a fault report gives a signal: "SIGSEGV", "SIGBUS", "SIGILL", "SIGFPE", "SIGTRAP",
// "SIGABRT"; any other "signal <number>".
std::string fault_signal_name(int signal);

// Main thread, at start-up before other threads run: installs the handler of SIGSEGV, SIGBUS,
// SIGILL, SIGFPE, SIGTRAP and SIGABRT, and gives this thread an alternate signal stack (every
// other thread gets its own from platform::spawn_thread). On a fault the handler writes the fault
// report to report_path ("Quillon <version> quit unexpectedly: <signal>", the faulting
// instruction's location and the stack lines), then lets the default action end the process. It
// uses only async-signal-safe calls: the path and texts are prepared here, and backtrace() is
// called once here so that its library is not loaded inside the handler.
void install_fault_handler(const std::filesystem::path& report_path);

} // namespace crash

#pragma once

#include <filesystem>
#include <source_location>
#include <string>
#include <string_view>

namespace crash {

// Main thread, right after the single-instance hand-off and before any other thread starts: makes
// the crash folder (data folder/Crash) and publishes it, moves other runs' stale markers to their
// ended- names, writes this run's marker and removes it again at process exit, installs the panic
// hook (a panic report per panic, and for an uncaught exception), publishes this run's fault report
// path and installs the fault handler. Every file error is ignored: none can stop the start.
void setup_crash_capture(const std::filesystem::path& data_folder);

// The panic report: "Quillon <version> panicked: panicked at <file>:<line>:<column>:\n<message>",
// a blank line and the stack lines, the home folder blanked out of message and stack.
std::string panic_report_text(std::string_view message, const std::source_location& where,
                              std::string_view stack);

// Any thread: writes the panic report of this process (panic-<pid>.txt in the crash folder) once
// the folder is set. Two panics at once each write their whole report, one after the other.
void write_panic_report(std::string_view message, const std::source_location& where);

// The body of the "session-end" thread: waits for SIGTERM or SIGHUP (blocked in every thread
// since the start of main), removes the run marker and ends the process by that signal.
[[noreturn]] void session_end_thread();

} // namespace crash

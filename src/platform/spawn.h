#pragma once

#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// The exit status of a started program: its exit code, or 128 + the signal that ended it.
using ExitCallback = std::move_only_function<void(int exit_status)>;

// Any thread: the one way the program starts another program. `program` is looked up on PATH
// when it holds no "/"; the arguments are handed over as a list (no shell ever reads them). The
// child starts with an empty signal mask and default signal actions, standard input from
// /dev/null. A thread of its own waits for it, so that it never stays a zombie, and then calls
// `on_exit` (when given) with the exit status, on that thread. Fails when the program could not
// be started; `on_exit` is then not called.
std::expected<void, std::string> spawn_program(const std::string& program,
                                               const std::vector<std::string>& arguments,
                                               ExitCallback on_exit = {});

// Any thread except the UI thread: starts the program as spawn_program does and waits for its exit
// status.
std::expected<int, std::string> run_program_and_wait(const std::string& program,
                                                     const std::vector<std::string>& arguments);

} // namespace platform

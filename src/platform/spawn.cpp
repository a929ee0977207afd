/*
 * Starts child programs without a shell and collects their exit status. Both entry points launch
 * through start_child, which gives a pid or the reason for the failure, and then need one
 * wait_for_exit on that pid, which blocks until the child ends. They differ in who waits:
 * spawn_program hands the pid to a reaper thread, while run_program_and_wait blocks its caller.
 * Once waited for, a pid must not be used again, because the system may give it to another
 * process.
 */
#include "platform/spawn.h"

#include "platform/thread.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace platform {
namespace {

int wait_for_exit(pid_t pid) {
    int status = 0;
    // A signal handler can interrupt the wait, so EINTR tries again; other failures give -1, since
    // no status is known.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // SIGKILL is 9 and gives 137, which a program exiting with code 137 gives too.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

std::expected<pid_t, std::string> start_child(const std::string& program,
                                              const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    // argv only borrows these strings, so they must outlive the posix_spawnp call.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t empty, defaults;
    sigemptyset(&empty);
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, so a child would inherit, say, an ignored
    // SIGPIPE unless it is reset here.
    for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGCHLD})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &empty);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Without these flags the two sets above have no effect.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    pid_t pid = 0;
    // The error comes back as the return value, not in errno.
    int error = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        return std::unexpected(std::string(std::strerror(error)));
    return pid;
}

} // namespace

std::expected<void, std::string>
spawn_program(const std::string& program, const std::vector<std::string>& arguments, ExitCallback on_exit) {
    auto pid = start_child(program, arguments);
    if (!pid)
        return std::unexpected(pid.error());
    bool reaper = spawn_thread("reaper", [pid = *pid, on_exit = std::move(on_exit)]() mutable {
        int status = wait_for_exit(pid);
        if (on_exit)
            on_exit(status);
    });
    if (!reaper) {
        // No thread to wait on it: wait here rather than leave a zombie.
        int status = wait_for_exit(*pid);
        (void)status;
    }
    return {};
}

std::expected<int, std::string> run_program_and_wait(const std::string& program,
                                                     const std::vector<std::string>& arguments) {
    auto pid = start_child(program, arguments);
    if (!pid)
        return std::unexpected(pid.error());
    return wait_for_exit(*pid);
}

} // namespace platform

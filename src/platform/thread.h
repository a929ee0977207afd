#pragma once

#include <functional>

namespace platform {

// Any thread: the one way the program starts a thread. The new thread is detached and named (at
// most 15 bytes show), has its own alternate signal stack so that a stack overflow on it still
// leaves a fault report, keeps SIGTERM and SIGHUP blocked (the session-end thread waits for them),
// and catches at the top of its body: a panic has already been reported, any other exception is
// reported through the panic hook, and only that thread ends. False when no thread could start.
[[nodiscard]] bool spawn_thread(const char* name, std::move_only_function<void()> body);

// Blocks SIGTERM and SIGHUP in the calling thread; threads it starts inherit the mask. main calls
// it first, before any thread exists.
void block_session_end_signals();

// The size of each thread's alternate signal stack.
inline constexpr std::size_t THREAD_SIGNAL_STACK_BYTES = 64 * 1024;

} // namespace platform

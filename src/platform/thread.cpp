#include "platform/thread.h"

#include "base/panic.h"

#include <csignal>
#include <cstdlib>
#include <pthread.h>
#include <string>
#include <sys/mman.h>
#include <system_error>
#include <thread>

namespace platform {
namespace {

// An alternate signal stack for the current thread, released when the thread ends.
class AltStack {
  public:
    AltStack() {
        void* memory = mmap(nullptr, THREAD_SIGNAL_STACK_BYTES, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (memory == MAP_FAILED)
            return;
        stack_t stack{};
        stack.ss_sp = memory;
        stack.ss_size = THREAD_SIGNAL_STACK_BYTES;
        if (sigaltstack(&stack, nullptr) != 0) {
            munmap(memory, THREAD_SIGNAL_STACK_BYTES);
            return;
        }
        m_memory = memory;
    }
    ~AltStack() {
        if (!m_memory)
            return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        munmap(m_memory, THREAD_SIGNAL_STACK_BYTES);
    }
    AltStack(const AltStack&) = delete;
    AltStack& operator=(const AltStack&) = delete;

  private:
    void* m_memory = nullptr;
};

} // namespace

void block_session_end_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool spawn_thread(const char* name, std::move_only_function<void()> body) {
    std::string thread_name = name ? std::string(name).substr(0, 15) : std::string();
    // The new thread inherits the starter's mask: block the session-end signals around the start so
    // that even a thread started before main blocked them never takes SIGTERM.
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    bool started = true;
    try {
        std::thread([thread_name = std::move(thread_name), body = std::move(body)]() mutable {
            if (!thread_name.empty())
                pthread_setname_np(pthread_self(), thread_name.c_str());
            AltStack alt_stack;
            try {
                body();
            } catch (const base::Panic&) {
                // The panic hook has reported it; only this thread ends.
            } catch (const std::exception& error) {
                base::report_panic(error.what());
            } catch (...) {
                base::report_panic("unknown exception");
            }
        }).detach();
    } catch (const std::system_error&) {
        started = false;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return started;
}

} // namespace platform

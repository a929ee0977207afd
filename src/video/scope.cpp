#include "video/scope.h"

#include "base/panic.h"
#include "platform/thread.h"

namespace video {

void ThreadScope::spawn(const char* name, std::move_only_function<void()> body) {
    {
        std::lock_guard lock(m_mutex);
        ++m_running;
    }
    const bool started = platform::spawn_thread(name, [this, body = std::move(body)]() mutable {
        // Declared first so that it runs last: the body and everything it captured are gone
        // before the scope hears that this thread is done.
        struct Finish {
            ThreadScope* scope;
            ~Finish() { scope->finished(); }
        } finish{this};
        auto run = std::move(body);
        run();
    });
    if (!started) {
        finished();
        base::panic("an export thread could not start");
    }
}

void ThreadScope::wait() {
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [&] { return m_running == 0; });
}

void ThreadScope::finished() {
    std::lock_guard lock(m_mutex);
    --m_running;
    // Notified under the lock: the waiter may destroy the scope as soon as it sees zero.
    m_done.notify_all();
}

} // namespace video

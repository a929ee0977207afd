#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace video {

// Threads that must all end before the owner goes on: the destructor (or wait) returns only when
// every thread started here has finished its body, also one that ended by an exception. A body
// must own what it uses or reach it through memory that outlives the scope.
class ThreadScope {
  public:
    ThreadScope() = default;
    ThreadScope(const ThreadScope&) = delete;
    ThreadScope& operator=(const ThreadScope&) = delete;
    ~ThreadScope() { wait(); }

    // Starts a named thread through the program's thread starter. A thread that cannot start is
    // an impossible state (panic).
    void spawn(const char* name, std::move_only_function<void()> body);

    // Waits for every thread started so far.
    void wait();

  private:
    void finished();

    std::mutex m_mutex;
    std::condition_variable m_done;
    std::size_t m_running = 0;
};

} // namespace video

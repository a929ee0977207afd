/*
 * Writes a time-stamped line to standard error for a start-up step, but only when an environment
 * variable asks for it.
 */
#include "base/trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace base {

void trace_startup(std::string_view phase) {
    // Looked up on the first call only. C++ guards this initialisation, so several threads may
    // make that first call together.
    static const bool enabled = std::getenv("QUILLON_STARTUP_TRACE") != nullptr;
    if (!enabled)
        return;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const long long micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    std::string line = "[startup] ";
    line += phase;
    line += ' ';
    line += std::to_string(micros);
    line += '\n';
    // One write, so that lines from several threads never interleave.
    [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}

} // namespace base

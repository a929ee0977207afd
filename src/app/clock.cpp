/*
 * Gives the time in milliseconds on a steady clock, counted from the first call.
 */
#include "app/clock.h"

#include <chrono>

namespace app {

double now_ms() {
    using Clock = std::chrono::steady_clock;
    static const Clock::time_point program_start = Clock::now();
    auto elapsed = Clock::now() - program_start;
    if (elapsed.count() < 0)
        return 0;
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
    // Converts whole seconds and the remainder apart: 2,500,000,000 ns gives 2000 + 500 = 2500.
    return double(nanos / 1'000'000'000) * 1000.0 + double(nanos % 1'000'000'000) / 1e6;
}

} // namespace app

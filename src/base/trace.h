#pragma once

#include <string_view>

namespace base {

// Any thread. When the environment variable QUILLON_STARTUP_TRACE is set, writes the line
// "[startup] <phase> <microseconds since 1970>" to standard error, so that a measurement from
// outside (tools/measure/startup.sh) can time each step of a start against the moment it launched
// the program. Without the variable it does nothing beyond one cached check.
void trace_startup(std::string_view phase);

} // namespace base

#pragma once

namespace app {

// Milliseconds since the program's first reading of this clock, as a 64-bit float. Any thread.
double now_ms();

} // namespace app

#pragma once

#include <cstdint>

namespace square {

// The square's random generator: a 64-bit xorshift whose state is never 0. Every random choice of
// the square comes from the one generator of its state, so a state seeded the same way replays the
// same pictures. Any thread, one owner at a time.
struct XorShift64 {
    std::uint64_t state = 1;

    // One step; the new state is the result.
    std::uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }

    // A uniform draw in [0, 1): one step, its top 53 bits.
    double uniform() { return static_cast<double>(next() >> 11) * 0x1p-53; }

    // A random integer in 0 .. n − 1 (n > 0), from one uniform draw.
    int below(int n) { return static_cast<int>(uniform() * n); }
};

// A generator seeded with the given value; 0, which would never leave 0, becomes 1.
inline XorShift64 seeded_xorshift(std::uint64_t seed) {
    return XorShift64{seed == 0 ? 1 : seed};
}

// The seed the program uses: the Unix time in nanoseconds plus 1. Reads the system clock.
std::uint64_t clock_seed();

} // namespace square

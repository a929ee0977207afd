/*
 * Generates and shapes sound one sample at a time: noise and square-wave sources feed filters, and
 * stateless functions of time scale the result. The four Biquad designs share two steps, design
 * for the angle terms and normalised for the division by a0. Sources and filters keep state
 * between calls, so the number and order of calls change the output.
 */
#include "kitgen/dsp.h"

#include <cmath>
#include <cstddef>

namespace kitgen {

Stereo make_stereo(double seconds) {
    auto frames = static_cast<std::size_t>(seconds * SAMPLE_RATE);
    return Stereo{std::vector<float>(frames), std::vector<float>(frames)};
}

// The + 1 gives seed 0 a state of 1; a state of zero would stay zero through every shift.
Noise::Noise(std::uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 1) {}

double Noise::next() {
    return unit() * 2.0 - 1.0;
}

double Noise::unit() {
    m_state ^= m_state >> 12;
    m_state ^= m_state << 25;
    m_state ^= m_state >> 27;
    std::uint64_t bits = m_state * 0x2545F4914F6CDD1Dull;
    // Keeps the top 53 bits, which a double holds exactly, so the result never rounds up to 1.
    return static_cast<double>(bits >> 11) * 0x1.0p-53;
}

namespace {

struct Design {
    double cos_w;
    double alpha;
};

Design design(double hz, double q) {
    double w = TWO_PI * hz / SAMPLE_RATE;
    return {std::cos(w), std::sin(w) / (2.0 * q)};
}

Biquad normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
    Biquad f;
    f.b0 = b0 / a0;
    f.b1 = b1 / a0;
    f.b2 = b2 / a0;
    f.a1 = a1 / a0;
    f.a2 = a2 / a0;
    return f;
}

} // namespace

Biquad lowpass(double hz, double q) {
    auto [c, a] = design(hz, q);
    return normalised((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + a, -2 * c, 1 - a);
}

Biquad highpass(double hz, double q) {
    auto [c, a] = design(hz, q);
    return normalised((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + a, -2 * c, 1 - a);
}

Biquad bandpass(double hz, double q) {
    auto [c, a] = design(hz, q);
    return normalised(a, 0, -a, 1 + a, -2 * c, 1 - a);
}

Biquad peaking(double hz, double q, double gain_db) {
    auto [c, a] = design(hz, q);
    // This is the square root of the linear gain: at the centre the response is g / (1 / g), so 4
    // dB gives 1.259 squared, about 1.585.
    double g = std::pow(10.0, gain_db / 40.0);
    return normalised(1 + a * g, -2 * c, 1 - a * g, 1 + a / g, -2 * c, 1 - a / g);
}

double OnePole::process(double x, double hz) {
    // For a positive cutoff k stays between 0 and 1, so z never overshoots x; 7500 Hz gives about
    // 0.625.
    double k = 1.0 - std::exp(-TWO_PI * hz / SAMPLE_RATE);
    z += k * (x - z);
    return z;
}

namespace {

// The polyBLEP residual that smooths a unit step at phase 0, for a phase step of dt.
double blep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        // At t = 0 this is -1, which pulls the square's +1 to 0, the middle of the step.
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

} // namespace

Square::Square(double hz, double phase) : m_phase(phase), m_step(hz / SAMPLE_RATE) {}

double Square::next() {
    double value = m_phase < 0.5 ? 1.0 : -1.0;
    value += blep(m_phase, m_step);
    // The falling edge at phase 0.5 is a step of opposite sign, hence the half-turn shift and the
    // subtraction.
    value -= blep(std::fmod(m_phase + 0.5, 1.0), m_step);
    m_phase += m_step;
    if (m_phase >= 1.0)
        m_phase -= 1.0;
    return value;
}

Metal::Metal(double scale, std::uint64_t seed) {
    // The six oscillators of the analogue cymbal and hat circuit.
    static constexpr double FREQUENCIES[] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    Noise phases(seed);
    for (double hz : FREQUENCIES)
        m_oscillators.emplace_back(hz * scale, phases.unit());
}

double Metal::next() {
    double sum = 0;
    for (Square& oscillator : m_oscillators)
        sum += oscillator.next();
    return sum / static_cast<double>(m_oscillators.size());
}

double decay(double t, double tau) {
    return std::exp(-t / tau);
}

double taper(double t, double length, double tail) {
    if (t >= length)
        return 0.0;
    double start = length - tail;
    if (t <= start)
        return 1.0;
    // A tail of 0 never divides here, since start then equals length and an earlier return
    // applies.
    return 0.5 + 0.5 * std::cos(std::numbers::pi * (t - start) / tail);
}

double bump(double t, double peak) {
    // Without this guard the exponential would blow up for negative t, as when a caller delays the
    // bump.
    if (t <= 0)
        return 0.0;
    double x = t / peak;
    return x * x * std::exp(2.0 * (1.0 - x));
}

double saturate(double x, double drive) {
    return std::tanh(drive * x) / std::tanh(drive);
}

} // namespace kitgen

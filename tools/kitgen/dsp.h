#pragma once

// Small building blocks for synthesising drum sounds offline: noise, filters, oscillators and
// envelope shapes. Everything is deterministic so the kit comes out bit-identical on every build.

#include <cstdint>
#include <numbers>
#include <vector>

namespace kitgen {

inline constexpr double SAMPLE_RATE = 48000.0;
inline constexpr double TWO_PI = 2.0 * std::numbers::pi;

// A stereo buffer at SAMPLE_RATE, one float vector per channel, both the same length.
struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
};

Stereo make_stereo(double seconds);

// White noise in [-1, 1) from a xorshift64* generator with a fixed seed.
class Noise {
  public:
    explicit Noise(std::uint64_t seed);
    double next();
    // Uniform in [0, 1).
    double unit();

  private:
    std::uint64_t m_state;
};

// A second-order filter (RBJ cookbook designs), transposed direct form II in double precision.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1 = 0, z2 = 0;

    double process(double x) {
        double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

Biquad lowpass(double hz, double q = std::numbers::sqrt2 / 2);
Biquad highpass(double hz, double q = std::numbers::sqrt2 / 2);
// Band-pass with 0 dB gain at the centre.
Biquad bandpass(double hz, double q);
Biquad peaking(double hz, double q, double gain_db);

// A one-pole low-pass whose cutoff may change every sample.
struct OnePole {
    double z = 0;
    double process(double x, double hz);
};

// A band-limited square wave (polyBLEP), for the metallic oscillator banks of hats and cymbals.
class Square {
  public:
    Square(double hz, double phase);
    double next();

  private:
    double m_phase;
    double m_step;
};

// The sum of six square waves at the classic drum-machine cymbal frequencies (times `scale`), with
// free-running start phases drawn from `seed`: the inharmonic "metal" that hats and cymbals filter.
class Metal {
  public:
    Metal(double scale, std::uint64_t seed);
    double next();

  private:
    std::vector<Square> m_oscillators;
};

// Envelope shapes, all of time t in seconds.
double decay(double t, double tau);
// 1 until `length - tail`, then a raised-cosine fall to 0 at `length`.
double taper(double t, double length, double tail);
// A smooth bump that rises from 0 and peaks with value 1 at t = peak (t² e^(2(1 - t/peak)) shape).
double bump(double t, double peak);
// Soft saturation normalised so that drive changes the colour, not the level of a full-scale input.
double saturate(double x, double drive);

} // namespace kitgen

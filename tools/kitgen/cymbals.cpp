// The metallic and high voices: closed and open hats, crash and shaker. Each channel runs its own
// slightly detuned oscillator bank or noise stream, blended towards the centre for a modest width.

#include "kitgen/voices.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kitgen {

namespace {

double time_of(std::size_t frame) {
    return static_cast<double>(frame) / SAMPLE_RATE;
}

// Writes a pair of channel signals with only `width` of their difference kept.
void set_blend(Stereo& out, std::size_t frame, double left, double right, double width) {
    double mid = 0.5 * (left + right);
    double side = 0.5 * (left - right) * width;
    out.left[frame] = static_cast<float>(mid + side);
    out.right[frame] = static_cast<float>(mid - side);
}

// One channel of hat metal: the oscillator bank plus a little noise for modern sizzle, high-passed
// hard so that only the dense, inharmonic top of the square waves is left.
struct HatChannel {
    Metal metal;
    Noise noise;
    Biquad high_a, high_b, shine, fizz;

    HatChannel(double scale, std::uint64_t seed, double cutoff)
        : metal(scale, seed), noise(seed + 1), high_a(highpass(cutoff, 0.6)), high_b(highpass(cutoff, 0.9)),
          shine(peaking(9500, 0.9, 4.0)), fizz(lowpass(14000, 0.6)) {}

    double next() {
        double raw = metal.next() + 0.22 * noise.next();
        return fizz.process(shine.process(high_b.process(high_a.process(raw))));
    }
};

Stereo render_hat_like(double length, double cutoff, double (*envelope)(double), double tail) {
    Stereo out = make_stereo(length);
    HatChannel left(1.0, 42, cutoff), right(1.0037, 4242, cutoff);
    for (std::size_t i = 0; i < out.left.size(); ++i) {
        double t = time_of(i);
        double env = envelope(t) * taper(t, length, tail);
        set_blend(out, i, left.next() * env, right.next() * env, 0.35);
    }
    return out;
}

double closed_envelope(double t) {
    return decay(t, 0.017) + 0.6 * decay(t, 0.0025);
}

double open_envelope(double t) {
    return 0.45 * decay(t, 0.025) + 0.75 * decay(t, 0.21);
}

} // namespace

Stereo render_hat() {
    return render_hat_like(0.09, 7000, closed_envelope, 0.03);
}

Stereo render_open_hat() {
    return render_hat_like(0.62, 6500, open_envelope, 0.22);
}

namespace {

// One channel of crash: two oscillator banks a fifth-and-a-bit apart, their ring product for a
// dense wash of partials, and noise; band-limited to the bright range and darkening as it decays.
struct CrashChannel {
    Metal low, high;
    Noise noise;
    Biquad cut_a, cut_b, shine;
    OnePole air;

    CrashChannel(double detune, std::uint64_t seed)
        : low(detune, seed), high(1.4983 * detune, seed + 1), noise(seed + 2), cut_a(highpass(3000, 0.7)),
          cut_b(highpass(900, 0.7)), shine(peaking(8500, 0.7, 3.5)) {}

    double next(double t) {
        double a = low.next(), b = high.next();
        double raw = 0.35 * a + 0.3 * b + 1.6 * a * b + 0.25 * noise.next();
        double bright = shine.process(cut_b.process(cut_a.process(raw)));
        return air.process(bright, 7500.0 + 12000.0 * decay(t, 0.9));
    }
};

} // namespace

Stereo render_crash() {
    constexpr double LENGTH = 2.8;
    Stereo out = make_stereo(LENGTH);
    CrashChannel left(1.0, 49), right(1.0061, 4949);
    for (std::size_t i = 0; i < out.left.size(); ++i) {
        double t = time_of(i);
        double env = (1.0 * decay(t, 0.05) + 0.5 * decay(t, 0.75)) * (1.0 - decay(t, 0.0012));
        env *= taper(t, LENGTH, 0.6);
        set_blend(out, i, left.next(t) * env, right.next(t) * env, 0.5);
    }
    return out;
}

namespace {

// One channel of shaker: bright noise made grainy by a stream of random bead hits whose density
// follows the shake.
struct ShakerChannel {
    Noise noise, beads;
    Biquad high, band;
    double energy = 0;

    explicit ShakerChannel(std::uint64_t seed)
        : noise(seed), beads(seed + 1), high(highpass(4800, 0.8)), band(bandpass(8200, 0.6)) {}

    double next(double env) {
        energy *= 0.955; // about half a millisecond per bead
        if (beads.unit() < 0.1 * std::sqrt(env))
            energy += 0.4 + 0.6 * beads.unit();
        double grain = 0.3 + energy;
        return band.process(high.process(noise.next())) * grain;
    }
};

// A quick throw that peaks at 9 ms and dies away, overlapped by a softer return of the beads.
double shake_envelope(double t) {
    constexpr double PEAK = 0.009;
    double throw_ = t < PEAK ? bump(t, PEAK) : decay(t - PEAK, 0.022);
    return throw_ + 0.4 * bump(t - 0.035, 0.018);
}

} // namespace

Stereo render_shaker() {
    constexpr double LENGTH = 0.12;
    Stereo out = make_stereo(LENGTH);
    ShakerChannel left(70), right(7070);
    for (std::size_t i = 0; i < out.left.size(); ++i) {
        double t = time_of(i);
        double env = shake_envelope(t) * taper(t, LENGTH, 0.04);
        set_blend(out, i, left.next(env) * env, right.next(env) * env, 0.45);
    }
    return out;
}

} // namespace kitgen

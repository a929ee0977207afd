// The pitched and noise drums: 808, kick, snare, clap and rim.

#include "kitgen/voices.h"

#include <cmath>
#include <cstddef>

namespace kitgen {

namespace {

double time_of(std::size_t frame) {
    return static_cast<double>(frame) / SAMPLE_RATE;
}

void set_mono(Stereo& out, std::size_t frame, double value) {
    out.left[frame] = static_cast<float>(value);
    out.right[frame] = static_cast<float>(value);
}

} // namespace

// A long sine bass: a fast drop from about an octave and a half above into G1, a slow sag of a
// few hertz over the tail, and asymmetric saturation whose harmonics carry it on small speakers.
Stereo render_808() {
    constexpr double LENGTH = 2.4;
    Stereo out = make_stereo(LENGTH);
    Noise noise(808);
    Biquad click_filter = bandpass(1800, 0.9);
    double phase = 0;
    for (std::size_t i = 0; i < out.left.size(); ++i) {
        double t = time_of(i);
        double base = 46.0 + 3.0 * decay(t, 0.9);
        double hz = base * (1.0 + 1.5 * decay(t, 0.022));
        phase += TWO_PI * hz / SAMPLE_RATE;
        double amp = decay(t, 0.62) * (1.0 + 0.25 * decay(t, 0.04)) * taper(t, LENGTH, 0.8);
        double body = std::sin(phase) * amp;
        double driven = saturate(body + 0.12 * amp, 1.9) - saturate(0.12 * amp, 1.9);
        double click = click_filter.process(noise.next()) * 0.12 * decay(t, 0.0015);
        set_mono(out, i, driven + click);
    }
    return out;
}

// A punchy electronic kick: a sine swept from a click-high start through 160 Hz down to 52 Hz,
// a short band-limited noise tick on the front, gentle saturation for weight.
Stereo render_kick() {
    constexpr double LENGTH = 0.5;
    Stereo out = make_stereo(LENGTH);
    Noise noise(36);
    Biquad tick_high = highpass(1500);
    Biquad tick_low = lowpass(9000);
    double phase = 0;
    for (std::size_t i = 0; i < out.left.size(); ++i) {
        double t = time_of(i);
        double hz = 52.0 + 108.0 * decay(t, 0.03) + 230.0 * decay(t, 0.0025);
        phase += TWO_PI * hz / SAMPLE_RATE;
        double amp = decay(t, 0.13) * (1.0 + 0.35 * decay(t, 0.012)) * taper(t, LENGTH, 0.14);
        double body = saturate(std::sin(phase) * amp, 1.6);
        double tick = tick_low.process(tick_high.process(noise.next())) * 0.45 * decay(t, 0.0018);
        set_mono(out, i, body + tick);
    }
    return out;
}

// Two tuned shell partials with a short pitch drop, under a bright band of noise for the wires.
// The wires are a little wider than the centred body.
Stereo render_snare() {
    constexpr double LENGTH = 0.32;
    Stereo out = make_stereo(LENGTH);
    Noise common(38), side(380);
    Biquad wire_high = highpass(1100);
    Biquad wire_low = lowpass(10500);
    Biquad wire_presence = peaking(5000, 0.8, 4.0);
    Biquad side_high = highpass(1800);
    double low_phase = 0, high_phase = 0;
    for (std::size_t i = 0; i < out.left.size(); ++i) {
        double t = time_of(i);
        low_phase += TWO_PI * 180.0 * (1.0 + 0.28 * decay(t, 0.009)) / SAMPLE_RATE;
        high_phase += TWO_PI * 330.0 * (1.0 + 0.18 * decay(t, 0.007)) / SAMPLE_RATE;
        double body = std::sin(low_phase) * decay(t, 0.055) + 0.55 * std::sin(high_phase) * decay(t, 0.035);
        double wire_env = (decay(t, 0.085) + 0.6 * decay(t, 0.008)) * (1.0 - decay(t, 0.0007));
        double wires = wire_presence.process(wire_low.process(wire_high.process(common.next())));
        double width = side_high.process(side.next()) * 0.18;
        double end = taper(t, LENGTH, 0.08);
        double centre = saturate(0.8 * body + 0.7 * wires * wire_env, 1.3) * end;
        double spread = width * wire_env * end;
        out.left[i] = static_cast<float>(centre + spread);
        out.right[i] = static_cast<float>(centre - spread);
    }
    return out;
}

// Four hand-clap bursts about ten milliseconds apart through a band-pass around 1.2 kHz; the last
// burst rings out as a diffuse, slowly darkening tail that spreads wider than the claps.
Stereo render_clap() {
    constexpr double LENGTH = 0.6;
    constexpr double BURSTS[] = {0.0, 0.0105, 0.0215, 0.0315};
    Stereo out = make_stereo(LENGTH);
    Noise common(39), side(390);
    Biquad burst_high = highpass(700);
    Biquad burst_band = bandpass(1250, 0.9);
    Biquad burst_air = peaking(3200, 1.0, 3.0);
    Biquad tail_band = bandpass(1100, 0.7);
    Biquad side_band = bandpass(1300, 0.7);
    OnePole tail_dark, side_dark;
    for (std::size_t i = 0; i < out.left.size(); ++i) {
        double t = time_of(i);
        double claps = 0;
        for (std::size_t b = 0; b + 1 < std::size(BURSTS); ++b)
            if (t >= BURSTS[b])
                claps += decay(t - BURSTS[b], 0.0032) * (1.0 - 0.1 * static_cast<double>(b));
        double last = BURSTS[std::size(BURSTS) - 1];
        double tail_env = t >= last ? decay(t - last, 0.095) : 0.0;
        claps += t >= last ? 0.6 * decay(t - last, 0.006) : 0.0;
        double n = common.next();
        double bright = burst_air.process(burst_band.process(burst_high.process(n)));
        double darkening = 7000.0 * decay(t, 0.12) + 2200.0;
        double tail = tail_dark.process(tail_band.process(n), darkening);
        double spread = side_dark.process(side_band.process(side.next()), darkening) * 0.45 * tail_env;
        double end = taper(t, LENGTH, 0.12);
        double centre = saturate(bright * claps + 0.6 * tail * tail_env, 2.2) * end;
        out.left[i] = static_cast<float>(centre + spread * end);
        out.right[i] = static_cast<float>(centre - spread * end);
    }
    return out;
}

// The rim click: two very short resonances near 1.7 kHz and 500 Hz driven hard into a clipper, as
// the analogue rim shot does, with a hair of noise for the stick.
Stereo render_rim() {
    constexpr double LENGTH = 0.045;
    Stereo out = make_stereo(LENGTH);
    Noise noise(37);
    Biquad stick = highpass(3000);
    Biquad low_cut = highpass(350);
    for (std::size_t i = 0; i < out.left.size(); ++i) {
        double t = time_of(i);
        double high = std::sin(TWO_PI * 1700.0 * t) * decay(t, 0.0065);
        double low = std::sin(TWO_PI * 500.0 * t) * decay(t, 0.009);
        double tick = stick.process(noise.next()) * 0.25 * decay(t, 0.0008);
        double value = low_cut.process(saturate(high + 0.7 * low + tick, 2.6));
        set_mono(out, i, value * taper(t, LENGTH, 0.012));
    }
    return out;
}

} // namespace kitgen

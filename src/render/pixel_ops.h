// Pixel arithmetic of the rasteriser's span renderers, so that pixels written here are exactly those
// the rasteriser would write: premultiplied ARGB in 32-bit words, alpha in the top byte.
#pragma once

#include "draw/geometry.h"

#include <cstdint>

namespace render {

// A solid colour as the rasteriser composites it.
struct SolidColour {
    std::uint32_t pixel = 0; // premultiplied, 8 bits a channel
    bool opaque = false;     // painting it replaces what lies below
    bool invisible = false;  // painting it changes nothing
};

// Any thread. The colour's channels with the given alpha, each clamped to 0..1 (NaN as 0), as the
// rasteriser rounds them: to 16 bits a channel, premultiplied, then the top 8 bits.
SolidColour solid_colour(const draw::Rgba& c, double alpha);

// How coverage mixes a colour into the pixel below it.
enum class Blend : std::uint8_t {
    Lerp, // towards the colour by the coverage: opaque colours, and any colour on a clear surface
    Over, // the colour scaled by the coverage, source-over: translucent colours elsewhere
};

// The blend the rasteriser uses for a solid fill of the colour on a surface that is known to be clear
// (never drawn on) or not.
inline Blend blend_for(const SolidColour& colour, bool surface_clear) {
    return colour.opaque || surface_clear ? Blend::Lerp : Blend::Over;
}

// The rounding of x × a / 255: half down (the fill spans) or half up (the compositor), for both
// channels of mul_8x2.
inline constexpr std::uint32_t HALF_DOWN = 0x007F007Fu;
inline constexpr std::uint32_t HALF_UP = 0x00800080u;

// x × a / 255 on the two channels in bits 0–7 and 16–23, rounded by `half`.
inline std::uint32_t mul_8x2(std::uint32_t x, std::uint32_t a, std::uint32_t half) {
    const std::uint32_t t = (x & 0x00FF00FFu) * a + half;
    return ((t + ((t >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}

// Channel-wise a + b, saturating at 255, on the channels in bits 0–7 and 16–23.
inline std::uint32_t add_8x2(std::uint32_t a, std::uint32_t b) {
    std::uint32_t t = a + b;
    t |= 0x01000100u - ((t >> 8) & 0x00FF00FFu);
    return t & 0x00FF00FFu;
}

// The colour mixed into the pixel by the coverage (rounding half down, as the fill spans do).
inline std::uint32_t lerp_pixel(std::uint32_t colour, std::uint32_t coverage, std::uint32_t pixel) {
    const std::uint32_t inverse = 255 - coverage;
    return add_8x2(mul_8x2(colour, coverage, HALF_DOWN), mul_8x2(pixel, inverse, HALF_DOWN)) |
           add_8x2(mul_8x2(colour >> 8, coverage, HALF_DOWN), mul_8x2(pixel >> 8, inverse, HALF_DOWN)) << 8;
}

// Every channel of the pixel times a / 255 (rounding half up, as the compositor does).
inline std::uint32_t in_pixel(std::uint32_t pixel, std::uint32_t a) {
    return mul_8x2(pixel, a, HALF_UP) | mul_8x2(pixel >> 8, a, HALF_UP) << 8;
}

// The premultiplied source over the pixel.
inline std::uint32_t over_pixel(std::uint32_t source, std::uint32_t pixel) {
    const std::uint32_t inverse = 255 - (source >> 24);
    return add_8x2(source & 0x00FF00FFu, mul_8x2(pixel, inverse, HALF_UP)) |
           add_8x2((source >> 8) & 0x00FF00FFu, mul_8x2(pixel >> 8, inverse, HALF_UP)) << 8;
}

// One pixel under a solid colour with the given coverage.
inline std::uint32_t blend_pixel(Blend blend, std::uint32_t colour, std::uint32_t coverage,
                                 std::uint32_t pixel) {
    if (coverage == 255 && blend == Blend::Lerp)
        return colour;
    if (blend == Blend::Lerp)
        return lerp_pixel(colour, coverage, pixel);
    return over_pixel(coverage == 255 ? colour : in_pixel(colour, coverage), pixel);
}

// Sets a long run of pixels to one value, sixteen at a time.
void fill_long_run(std::uint32_t* pixels, int count, std::uint32_t value);

// Sets a run of pixels to one value.
inline void fill_pixels(std::uint32_t* pixels, int count, std::uint32_t value) {
    // Short runs (the rows of small boxes) are not worth a call.
    if (count > 24) {
        fill_long_run(pixels, count, value);
        return;
    }
    for (int i = 0; i < count; ++i)
        pixels[i] = value;
}

// A run of pixels under a solid colour with one coverage.
void blend_run(std::uint32_t* pixels, int count, std::uint32_t coverage, std::uint32_t colour, Blend blend);

// A run of pixels under a solid colour, each with its own coverage. A colour painted through a mask
// surface always takes Blend::Over.
void blend_coverage(std::uint32_t* pixels, const std::uint8_t* coverage, int count, std::uint32_t colour,
                    Blend blend);

// Source-over of premultiplied source pixels, scaled by their coverage, onto the pixels: how a
// group is painted through a path. `coverage` null means whole coverage.
void composite_pixels(std::uint32_t* pixels, const std::uint32_t* source, const std::uint8_t* coverage,
                      int count);

} // namespace render

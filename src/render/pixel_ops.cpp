#include "render/pixel_ops.h"

#include "render/cairo_helpers.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace render {
namespace {

// A channel value 0..1 as the rasteriser keeps it: 16 bits.
std::uint32_t to_short(double v) {
    return std::uint32_t(v * 65535.0 + 0.5);
}

#if defined(__SSE2__)
// Four pixels at a time in 16-bit lanes, two pixels a register, with the same arithmetic as the
// scalar functions: x × a / 255 is ((x × a + half) × 257) >> 16, which equals their rounding.
struct Lanes {
    __m128i lo, hi;
};

inline Lanes unpack(__m128i v) {
    const __m128i zero = _mm_setzero_si128();
    return {_mm_unpacklo_epi8(v, zero), _mm_unpackhi_epi8(v, zero)};
}

inline __m128i pack(const Lanes& v) {
    return _mm_packus_epi16(v.lo, v.hi);
}

inline __m128i mul_lanes(__m128i x, __m128i a, __m128i half) {
    return _mm_mulhi_epu16(_mm_adds_epu16(_mm_mullo_epi16(x, a), half), _mm_set1_epi16(0x0101));
}

inline Lanes mul(const Lanes& x, const Lanes& a, __m128i half) {
    return {mul_lanes(x.lo, a.lo, half), mul_lanes(x.hi, a.hi, half)};
}

// The alpha lane of each pixel spread over its four lanes.
inline __m128i spread_alpha(__m128i v) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF);
}

// Four coverage bytes as the lanes of four pixels.
inline Lanes coverage_lanes(const std::uint8_t* coverage) {
    std::uint32_t four;
    std::memcpy(&four, coverage, 4);
    __m128i bytes = _mm_cvtsi32_si128(int(four));
    bytes = _mm_unpacklo_epi8(bytes, bytes);  // c0 c0 c1 c1 c2 c2 c3 c3
    bytes = _mm_unpacklo_epi16(bytes, bytes); // each coverage four times
    return unpack(bytes);
}

inline __m128i inverse(__m128i lanes) {
    return _mm_xor_si128(lanes, _mm_set1_epi16(0x00FF));
}

// Four pixels under the colour with their coverage.
inline __m128i blend4(Blend blend, const Lanes& colour, const Lanes& cover, __m128i pixels) {
    const Lanes d = unpack(pixels);
    if (blend == Blend::Lerp) {
        const __m128i half = _mm_set1_epi16(0x7F);
        const Lanes s = mul(colour, cover, half);
        const Lanes rest = mul(d, {inverse(cover.lo), inverse(cover.hi)}, half);
        return _mm_adds_epu8(pack(s), pack(rest));
    }
    const __m128i half = _mm_set1_epi16(0x80);
    const Lanes s = mul(colour, cover, half);
    const Lanes keep{inverse(spread_alpha(s.lo)), inverse(spread_alpha(s.hi))};
    return _mm_adds_epu8(pack(s), pack(mul(d, keep, half)));
}

// Four premultiplied source pixels over four pixels.
inline __m128i over4(const Lanes& s, __m128i pixels) {
    const Lanes d = unpack(pixels);
    const Lanes keep{inverse(spread_alpha(s.lo)), inverse(spread_alpha(s.hi))};
    return _mm_adds_epu8(pack(s), pack(mul(d, keep, _mm_set1_epi16(0x80))));
}
#endif

} // namespace

SolidColour solid_colour(const draw::Rgba& c, double alpha) {
    const double a = clamp_unit(alpha);
    const std::uint32_t alpha_short = to_short(a);
    const std::uint32_t r = to_short(clamp_unit(c.r) * a), g = to_short(clamp_unit(c.g) * a),
                        b = to_short(clamp_unit(c.b) * a);
    SolidColour out;
    out.pixel = (alpha_short >> 8) << 24 | (r >> 8) << 16 | (g & 0xFF00u) | b >> 8;
    out.opaque = alpha_short >= 0xFF00;
    out.invisible = alpha_short <= 0x00FF;
    return out;
}

void fill_long_run(std::uint32_t* pixels, int count, std::uint32_t value) {
    int i = 0;
#if defined(__SSE2__)
    // Sixteen pixels a step: the compiler's own loop stores one register at a time.
    const __m128i v = _mm_set1_epi32(int(value));
    for (; i + 16 <= count; i += 16) {
        __m128i* at = reinterpret_cast<__m128i*>(pixels + i);
        _mm_storeu_si128(at, v);
        _mm_storeu_si128(at + 1, v);
        _mm_storeu_si128(at + 2, v);
        _mm_storeu_si128(at + 3, v);
    }
    for (; i + 4 <= count; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), v);
#endif
    for (; i < count; ++i)
        pixels[i] = value;
}

void blend_run(std::uint32_t* pixels, int count, std::uint32_t coverage, std::uint32_t colour, Blend blend) {
    if (coverage == 0)
        return;
    if (coverage == 255 && blend == Blend::Lerp) {
        fill_pixels(pixels, count, colour);
        return;
    }
    if (blend == Blend::Lerp) {
        for (int i = 0; i < count; ++i)
            pixels[i] = lerp_pixel(colour, coverage, pixels[i]);
        return;
    }
    const std::uint32_t source = coverage == 255 ? colour : in_pixel(colour, coverage);
    for (int i = 0; i < count; ++i)
        pixels[i] = over_pixel(source, pixels[i]);
}

void blend_coverage(std::uint32_t* pixels, const std::uint8_t* coverage, int count, std::uint32_t colour,
                    Blend blend) {
    // Whole coverage replaces the pixel with an opaque colour, whichever the blend.
    const bool replaces = blend == Blend::Lerp || colour >> 24 == 255;
    int i = 0;
#if defined(__SSE2__)
    const Lanes colour_lanes = unpack(_mm_set1_epi32(int(colour)));
#endif
    // Four pixels at a time; those all uncovered are passed over, and with an opaque colour those
    // all covered are replaced, as most of a mask is one or the other.
    for (; i + 4 <= count; i += 4) {
        std::uint32_t four;
        std::memcpy(&four, coverage + i, 4);
        if (four == 0)
            continue;
        if (four == ~std::uint32_t(0) && replaces) {
            // The whole stretch of covered pixels at once.
            int end = i + 4;
            while (end + 4 <= count && std::memcmp(coverage + end, "\xFF\xFF\xFF\xFF", 4) == 0)
                end += 4;
            fill_pixels(pixels + i, end - i, colour);
            i = end - 4;
            continue;
        }
#if defined(__SSE2__)
        __m128i* at = reinterpret_cast<__m128i*>(pixels + i);
        const __m128i before = _mm_loadu_si128(at);
        // An uncovered pixel comes out as it was, and a covered one as blend_pixel gives it.
        _mm_storeu_si128(at, blend4(blend, colour_lanes, coverage_lanes(coverage + i), before));
#else
        for (int j = i; j < i + 4; ++j)
            if (coverage[j] != 0)
                pixels[j] = blend_pixel(blend, colour, coverage[j], pixels[j]);
#endif
    }
    for (; i < count; ++i)
        if (coverage[i] != 0)
            pixels[i] = blend_pixel(blend, colour, coverage[i], pixels[i]);
}

void composite_pixels(std::uint32_t* pixels, const std::uint32_t* source, const std::uint8_t* coverage,
                      int count) {
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4) {
        std::uint32_t four = ~std::uint32_t(0);
        if (coverage) {
            std::memcpy(&four, coverage + i, 4);
            if (four == 0)
                continue;
        }
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        // Four opaque source pixels at whole coverage replace the pixels; four clear ones leave them.
        const int opaque = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_srli_epi32(s, 24), _mm_set1_epi32(255)));
        if (four == ~std::uint32_t(0) && opaque == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), s);
            continue;
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(s, _mm_setzero_si128())) == 0xFFFF)
            continue;
        __m128i* at = reinterpret_cast<__m128i*>(pixels + i);
        Lanes scaled = unpack(s);
        if (four != ~std::uint32_t(0))
            scaled = mul(scaled, coverage_lanes(coverage + i), _mm_set1_epi16(0x80));
        _mm_storeu_si128(at, over4(scaled, _mm_loadu_si128(at)));
    }
#endif
    for (; i < count; ++i) {
        const std::uint32_t m = coverage ? coverage[i] : 255;
        if (m != 0)
            pixels[i] = over_pixel(m == 255 ? source[i] : in_pixel(source[i], m), pixels[i]);
    }
}

} // namespace render

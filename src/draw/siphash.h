#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

namespace draw {

// A streaming SipHash-1-3 (one compression round per word, three finalisation rounds), used to
// fingerprint drawing commands. Multi-byte values are written little-endian.
//
// Input is gathered in a small buffer and compressed a block at a time: the presenter feeds every
// coordinate of every command through here each frame, mostly a few bytes per call.
class SipHasher13 {
  public:
    explicit SipHasher13(std::uint64_t k0 = 0, std::uint64_t k1 = 0)
        : m_v0(k0 ^ 0x736f6d6570736575ull), m_v1(k1 ^ 0x646f72616e646f6dull),
          m_v2(k0 ^ 0x6c7967656e657261ull), m_v3(k1 ^ 0x7465646279746573ull) {}

    void write(std::span<const std::uint8_t> bytes) {
        // Top the buffer up to a whole word, compress what it holds, then take whole words
        // straight from the input; only the rest is buffered.
        if (const unsigned partial = m_used % 8; partial != 0) {
            const std::size_t n = bytes.size() < 8 - partial ? bytes.size() : 8 - partial;
            std::memcpy(m_buffer + m_used, bytes.data(), n);
            m_used += unsigned(n);
            bytes = bytes.subspan(n);
            if (m_used % 8 != 0)
                return;
        }
        if (bytes.size() < 8) {
            put(bytes.data(), unsigned(bytes.size()));
            return;
        }
        if (m_used != 0)
            compress_buffer();
        std::uint64_t v0 = m_v0, v1 = m_v1, v2 = m_v2, v3 = m_v3;
        const std::size_t words = bytes.size() / 8;
        for (std::size_t i = 0; i < words; ++i) {
            std::uint64_t w;
            std::memcpy(&w, bytes.data() + 8 * i, 8);
            compress(v0, v1, v2, v3, w);
        }
        m_v0 = v0, m_v1 = v1, m_v2 = v2, m_v3 = v3;
        m_compressed += 8 * words;
        m_used = unsigned(bytes.size() - 8 * words);
        std::memcpy(m_buffer, bytes.data() + 8 * words, m_used);
    }
    void write_u8(std::uint8_t value) { put(&value, 1); }
    void write_u32(std::uint32_t value) { put(&value, 4); }
    void write_u64(std::uint64_t value) { put(&value, 8); }
    void write_f32(float value) { put(&value, 4); }
    void write_f64(double value) { put(&value, 8); }

    // The hash of everything written so far; the hasher may go on taking input afterwards.
    std::uint64_t finish() const {
        std::uint64_t v0 = m_v0, v1 = m_v1, v2 = m_v2, v3 = m_v3;
        const unsigned words = m_used / 8;
        for (unsigned i = 0; i < words; ++i)
            compress(v0, v1, v2, v3, word_at(8 * i));
        std::uint64_t tail = 0;
        std::memcpy(&tail, m_buffer + 8 * words, m_used - 8 * words);
        const std::uint64_t last = ((m_compressed + m_used) << 56) | tail;
        compress(v0, v1, v2, v3, last);
        v2 ^= 0xff;
        round(v0, v1, v2, v3);
        round(v0, v1, v2, v3);
        round(v0, v1, v2, v3);
        return v0 ^ v1 ^ v2 ^ v3;
    }

  private:
    static_assert(std::endian::native == std::endian::little, "values are written in memory order");
    static constexpr unsigned BUFFER = 128;

    static void round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }

    static void compress(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3,
                         std::uint64_t word) {
        v3 ^= word;
        round(v0, v1, v2, v3);
        v0 ^= word;
    }

    std::uint64_t word_at(unsigned offset) const {
        std::uint64_t w;
        std::memcpy(&w, m_buffer + offset, 8);
        return w;
    }

    void put(const void* value, unsigned size) {
        if (m_used + size > BUFFER)
            compress_buffer();
        std::memcpy(m_buffer + m_used, value, size);
        m_used += size;
    }

    // Compresses the buffer's whole words and keeps the rest (under 8 bytes) at its start.
    void compress_buffer() {
        std::uint64_t v0 = m_v0, v1 = m_v1, v2 = m_v2, v3 = m_v3;
        const unsigned words = m_used / 8;
        for (unsigned i = 0; i < words; ++i)
            compress(v0, v1, v2, v3, word_at(8 * i));
        m_v0 = v0, m_v1 = v1, m_v2 = v2, m_v3 = v3;
        const unsigned rest = m_used - 8 * words;
        std::memmove(m_buffer, m_buffer + 8 * words, rest);
        m_compressed += 8 * words;
        m_used = rest;
    }

    std::uint64_t m_v0, m_v1, m_v2, m_v3;
    std::uint64_t m_compressed = 0; // bytes already compressed
    unsigned m_used = 0;            // bytes waiting in the buffer
    std::uint8_t m_buffer[BUFFER];
};

} // namespace draw

/*
 * Computes a 64-bit keyed hash over a stream of integers and bytes. Writes pack their bytes low
 * end first into a pending tail, and each full eight-byte word is mixed into the four state words.
 * How the input is split between calls therefore does not change the result.
 */
#include "draw/siphash.h"

namespace draw {
namespace {

inline void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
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

} // namespace

SipHasher13::SipHasher13(std::uint64_t k0, std::uint64_t k1)
    : m_v0(k0 ^ 0x736f6d6570736575ull), m_v1(k1 ^ 0x646f72616e646f6dull), m_v2(k0 ^ 0x6c7967656e657261ull),
      m_v3(k1 ^ 0x7465646279746573ull) {}

void SipHasher13::compress(std::uint64_t word) {
    m_v3 ^= word;
    sip_round(m_v0, m_v1, m_v2, m_v3);
    m_v0 ^= word;
}

void SipHasher13::write_u64(std::uint64_t value) {
    m_length += 8;
    // With an empty tail the shift below would be 0, and shifting a 64-bit value right by 64 is
    // undefined.
    if (m_tail_size == 0) {
        compress(value);
        return;
    }
    const unsigned shift = 8 * m_tail_size;
    compress(m_tail | (value << shift));
    m_tail = value >> (64 - shift);
}

// Bits of value above size bytes must be zero, or they would leak into the tail. With 6 bytes
// pending, a 4-byte value completes the word with 2 and leaves 2.
void SipHasher13::write_small(std::uint64_t value, unsigned size) {
    m_length += size;
    const unsigned free = 8 - m_tail_size;
    m_tail |= value << (8 * m_tail_size);
    if (size < free) {
        m_tail_size += size;
        return;
    }
    compress(m_tail);
    const unsigned used = free;
    m_tail_size = size - used;
    m_tail = m_tail_size == 0 ? 0 : value >> (8 * used);
}

void SipHasher13::write(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes)
        write_small(byte, 1);
}

std::uint64_t SipHasher13::finish() const {
    std::uint64_t v0 = m_v0, v1 = m_v1, v2 = m_v2, v3 = m_v3;
    const std::uint64_t last = (m_length << 56) | m_tail;
    v3 ^= last;
    sip_round(v0, v1, v2, v3);
    v0 ^= last;
    v2 ^= 0xff;
    for (int i = 0; i < 3; ++i)
        sip_round(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
}

} // namespace draw

#pragma once

#include <bit>
#include <cstdint>
#include <span>

namespace draw {

// A streaming SipHash-1-3 (one compression round per word, three finalisation rounds), used to
// fingerprint drawing commands. Multi-byte values are written little-endian.
class SipHasher13 {
  public:
    explicit SipHasher13(std::uint64_t k0 = 0, std::uint64_t k1 = 0);

    void write(std::span<const std::uint8_t> bytes);
    void write_u8(std::uint8_t value) { write_small(value, 1); }
    void write_u32(std::uint32_t value) { write_small(value, 4); }
    void write_u64(std::uint64_t value);
    void write_f32(float value) { write_u32(std::bit_cast<std::uint32_t>(value)); }
    void write_f64(double value) { write_u64(std::bit_cast<std::uint64_t>(value)); }

    // The hash of everything written so far; the hasher may go on taking input afterwards.
    std::uint64_t finish() const;

  private:
    void write_small(std::uint64_t value, unsigned size);
    void compress(std::uint64_t word);

    std::uint64_t m_v0, m_v1, m_v2, m_v3;
    std::uint64_t m_tail = 0;   // bytes not yet compressed, little-endian
    unsigned m_tail_size = 0;   // 0..7
    std::uint64_t m_length = 0; // bytes written
};

} // namespace draw

/*
 * Checks SipHasher13 against fixed hash values, then checks that the result depends on the bytes
 * alone and not on how the writes divide them. SipHash consumes its input in 8-byte words, so the
 * tests vary lengths and split points around that size. Values computed from one whole write serve
 * as the yardstick for the split ones.
 */
#include "draw/siphash.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

std::uint64_t hash_bytes(std::span<const std::uint8_t> bytes) {
    draw::SipHasher13 h;
    h.write(bytes);
    return h.finish();
}

// Reference values of SipHash-1-3 with a zero key (as CPython's bytes hash computes them).
TEST(SipHasher13, MatchesReferenceValues) {
    const std::vector<std::uint8_t> a = {'a'};
    const std::vector<std::uint8_t> abc = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    // With the two inputs above, the lengths are 1, 8, 15 and 64: a partial word, one full word,
    // one byte short of two words, and eight full words.
    std::vector<std::uint8_t> count15(15), count64(64);
    std::iota(count15.begin(), count15.end(), 0);
    std::iota(count64.begin(), count64.end(), 0);
    EXPECT_EQ(hash_bytes(a), 4644417185603328019ull);
    EXPECT_EQ(hash_bytes(abc), 4574395652268504554ull);
    EXPECT_EQ(hash_bytes(count15), 17514137373579004394ull);
    EXPECT_EQ(hash_bytes(count64), 8493894268803903686ull);
}

TEST(SipHasher13, TypedWritesEqualTheirLittleEndianBytes) {
    std::vector<std::uint8_t> count64(64);
    std::iota(count64.begin(), count64.end(), 0);
    // Split the same bytes into writes of 1, 8, 4, 8, 1, 1, 8, 4, 8, 8, 4, 8, 1 bytes.
    draw::SipHasher13 h;
    std::size_t at = 0;
    // Reads the next bytes lowest first and moves `at` on, so it must be called exactly once per
    // write.
    const auto le = [&](unsigned size) {
        std::uint64_t v = 0;
        for (unsigned i = 0; i < size; ++i)
            v |= std::uint64_t(count64[at + i]) << (8 * i);
        at += size;
        return v;
    };
    // The leading single byte puts the following 8-byte write across a word boundary. The sizes
    // add up to 64, so the result must be the reference value for count64.
    for (unsigned size : {1u, 8u, 4u, 8u, 1u, 1u, 8u, 4u, 8u, 8u, 4u, 8u, 1u}) {
        if (size == 1)
            h.write_u8(std::uint8_t(le(1)));
        else if (size == 4)
            h.write_u32(std::uint32_t(le(4)));
        else
            h.write_u64(le(8));
    }
    ASSERT_EQ(at, 64u);
    EXPECT_EQ(h.finish(), 8493894268803903686ull);
}

TEST(SipHasher13, ChunkedWritesEqualOneWrite) {
    std::vector<std::uint8_t> count200(200);
    std::iota(count200.begin(), count200.end(), 0);
    const std::uint64_t whole = hash_bytes(count200);
    // Each list adds up to 200. The splits cover writes that stay within a word, fill one exactly
    // (7 + 1), or cross boundaries with a different offset each time (the nines).
    for (const std::vector<std::size_t>& chunks :
         {std::vector<std::size_t>{1, 3, 13, 8, 39, 136}, std::vector<std::size_t>{7, 1, 64, 128},
          std::vector<std::size_t>{200}, std::vector<std::size_t>{9, 9, 9, 9, 9, 9, 9, 9, 128}}) {
        draw::SipHasher13 h;
        std::size_t at = 0;
        for (std::size_t n : chunks) {
            h.write(std::span(count200).subspan(at, n));
            at += n;
        }
        ASSERT_EQ(at, 200u);
        EXPECT_EQ(h.finish(), whole);
    }
}

} // namespace

// Fields read and written in either byte order give the values and the bytes
// the formats define, at every width, for the top bit and the all-ones edge,
// wherever they sit in a buffer; and the same in constant expressions.
#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>

#include <gtest/gtest.h>

#include "convertimg/core/ByteOrder.h"

namespace convertimg {
namespace {

using Eight = std::array<std::uint8_t, 8>;

// Each width reads from the first byte on: the 16-bit values cover bytes 0 and 1, the 32-bit ones
// bytes 0 to 3, the 64-bit ones all eight.
struct FieldCase {
    const char* name;
    Eight bytes;
    std::uint16_t little16, big16;
    std::uint32_t little32, big32;
    std::uint64_t little64, big64;
};

// GoogleTest finds this by argument lookup and names the case in its messages instead of dumping
// the struct's bytes.
void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << c.name;
}

// In "counting", the bytes 01 02 are 0x0201 little-endian and 0x0102 big-endian. A bit in the last
// byte is seen by the 64-bit fields alone, so the narrower values there are 0. In the last row,
// byte 3 is 0x80: if it were shifted as a signed int and then widened, the upper half of little64
// would turn to ones instead of 0xEF10FF00.
const FieldCase kFields[] = {
    {"zeros", {}, 0, 0, 0, 0, 0, 0},
    {"counting",
     {1, 2, 3, 4, 5, 6, 7, 8},
     0x0201,
     0x0102,
     0x04030201,
     0x01020304,
     0x0807060504030201,
     0x0102030405060708},
    {"top bit of the first byte",
     {0x80, 0, 0, 0, 0, 0, 0, 0},
     0x0080,
     0x8000,
     0x00000080,
     0x80000000,
     0x80,
     0x8000000000000000},
    {"top bit of the last byte", {0, 0, 0, 0, 0, 0, 0, 0x80}, 0, 0, 0, 0, 0x8000000000000000, 0x80},
    {"all ones",
     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
     0xFFFF,
     0xFFFF,
     0xFFFFFFFF,
     0xFFFFFFFF,
     0xFFFFFFFFFFFFFFFF,
     0xFFFFFFFFFFFFFFFF},
    {"high bytes differ from low",
     {0xFE, 0x01, 0x7F, 0x80, 0x00, 0xFF, 0x10, 0xEF},
     0x01FE,
     0xFE01,
     0x807F01FE,
     0xFE017F80,
     0xEF10FF00807F01FE,
     0xFE017F8000FF10EF},
};

class Fields : public ::testing::TestWithParam<FieldCase> {};

// One byte in: the fields of a file are seldom aligned.
TEST_P(Fields, LoadTheirValueInEitherOrderAtAnyAlignment) {
    const FieldCase& c = GetParam();
    // Shifts 0 and 1 cannot both be even addresses, so at least one load of every width is
    // misaligned wherever the buffer lies.
    for (std::size_t shift : {0, 1, 3}) {
        // Sixteen bytes hold the largest shift plus the field: 3 + 8 = 11.
        std::array<std::uint8_t, 16> buffer{};
        std::copy(c.bytes.begin(), c.bytes.end(), buffer.begin() + shift);
        const std::uint8_t* p = buffer.data() + shift;
        SCOPED_TRACE(shift);
        EXPECT_EQ(loadLittle16(p), c.little16);
        EXPECT_EQ(loadBig16(p), c.big16);
        EXPECT_EQ(loadLittle32(p), c.little32);
        EXPECT_EQ(loadBig32(p), c.big32);
        EXPECT_EQ(loadLittle64(p), c.little64);
        EXPECT_EQ(loadBig64(p), c.big64);
        EXPECT_EQ(load16(p, ByteOrder::Little), c.little16);
        EXPECT_EQ(load16(p, ByteOrder::Big), c.big16);
        EXPECT_EQ(load32(p, ByteOrder::Little), c.little32);
        EXPECT_EQ(load32(p, ByteOrder::Big), c.big32);
        EXPECT_EQ(load64(p, ByteOrder::Little), c.little64);
        EXPECT_EQ(load64(p, ByteOrder::Big), c.big64);
        // loadBig takes its width at run time and must agree with the fixed-width loads.
        EXPECT_EQ(loadBig(p, 2), c.big16);
        EXPECT_EQ(loadBig(p, 4), c.big32);
        EXPECT_EQ(loadBig(p, 8), c.big64);
    }
}

using Around = std::array<std::uint8_t, 10>;
// This value occurs in none of the cases' bytes, so a byte the store skipped shows up as surely as
// one it should have left alone.
constexpr std::uint8_t kAround = 0xA5;

// A field stored one byte into a buffer of kAround.
template <typename Store>
Around stored(Store store) {
    // Ten bytes leave one guard before the field and at least one after it, even for the widest,
    // eight-byte store.
    Around buffer;
    buffer.fill(kAround);
    store(buffer.data() + 1);
    return buffer;
}

// Each store writes its width and nothing beside it.
TEST_P(Fields, StoreTheirBytesAndNoOthers) {
    const FieldCase& c = GetParam();
    // Builds the wanted buffer from the case's raw bytes, not through any store function, so an
    // error in the stores cannot hide in the expectation.
    const auto expected = [&](std::size_t width) {
        Around buffer;
        buffer.fill(kAround);
        std::copy_n(c.bytes.begin(), width, buffer.begin() + 1);
        return buffer;
    };
    using P = std::uint8_t*;
    for (const ByteOrder order : {ByteOrder::Little, ByteOrder::Big}) {
        const bool big = order == ByteOrder::Big;
        SCOPED_TRACE(big ? "big" : "little");
        // The value changes with the order but the bytes in memory do not: for "counting", 0x0201
        // stored little-endian and 0x0102 stored big-endian both give 01 02. That is why one
        // expected(2) serves both orders.
        const std::uint16_t v16 = big ? c.big16 : c.little16;
        const std::uint32_t v32 = big ? c.big32 : c.little32;
        const std::uint64_t v64 = big ? c.big64 : c.little64;
        EXPECT_EQ(stored([&](P p) { store16(p, v16, order); }), expected(2));
        EXPECT_EQ(stored([&](P p) { store32(p, v32, order); }), expected(4));
        EXPECT_EQ(stored([&](P p) { store64(p, v64, order); }), expected(8));
    }
    // The functions with the order in their name must write the same bytes as those that take it
    // as an argument.
    EXPECT_EQ(stored([&](P p) { storeLittle16(p, c.little16); }), expected(2));
    EXPECT_EQ(stored([&](P p) { storeBig16(p, c.big16); }), expected(2));
    EXPECT_EQ(stored([&](P p) { storeLittle32(p, c.little32); }), expected(4));
    EXPECT_EQ(stored([&](P p) { storeBig32(p, c.big32); }), expected(4));
    EXPECT_EQ(stored([&](P p) { storeLittle64(p, c.little64); }), expected(8));
    EXPECT_EQ(stored([&](P p) { storeBig64(p, c.big64); }), expected(8));
}

// Runs both Fields tests on each of the six rows, twelve tests in all.
INSTANTIATE_TEST_SUITE_P(Edges, Fields, ::testing::ValuesIn(kFields));

// IPTC's lengths: from none to eight bytes, the first the most significant.
TEST(ByteOrder, BigEndianFieldsOfAnyLength) {
    const std::uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    // Indexed by length: three bytes give 0x123456, with the value at the low end and no padding
    // below it. Length 0 gives 0, and length 8 fills the whole result.
    const std::uint64_t expected[] = {0,
                                      0x12,
                                      0x1234,
                                      0x123456,
                                      0x12345678,
                                      0x123456789A,
                                      0x123456789ABC,
                                      0x123456789ABCDE,
                                      0x123456789ABCDEF0};
    for (std::size_t n = 0; n <= 8; ++n) {
        EXPECT_EQ(loadBig(bytes, n), expected[n]) << n << " bytes";
    }
}

// Usable where the formats' constants are defined.
constexpr std::array<std::uint8_t, 4> kCafe = {0xCA, 0xFE, 0xF0, 0x0D};
// Checked while compiling, so a load that stops being usable in a constant expression breaks the
// build, as a wrong value does.
static_assert(loadBig32(kCafe.data()) == 0xCAFEF00D);
static_assert(load32(kCafe.data(), ByteOrder::Little) == 0x0DF0FECA);
// The stores write through a pointer, so a constant needs a local array to write into; returning
// it by value makes the result usable in static_assert.
constexpr std::array<std::uint8_t, 4> bigEndianBytes(std::uint32_t v) {
    std::array<std::uint8_t, 4> field{};
    store32(field.data(), v, ByteOrder::Big);
    return field;
}
// Storing gives back the very bytes that loadBig32 read above.
static_assert(bigEndianBytes(0xCAFEF00D) == kCafe);

}  // namespace
}  // namespace convertimg

/*
 * Checks byte-order loads and stores, a bounds-checked reader over bytes, and half-to-float
 * conversion. Expected values are written out as literals, so they do not depend on the byte order
 * of the machine running the tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "znutils/core/ByteOrder.h"
#include "znutils/core/HalfFloat.h"

using namespace ZnUtils;

namespace {

// 0x84 and 0xF8 have their top bit set, so signed loads that end on them must come out negative.
const uint8_t kBytes[8] = {0x01, 0x02, 0x03, 0x84, 0x05, 0x06, 0x07, 0xF8};

TEST(ByteOrder, LoadsBothOrdersIndependentOfTheHost) {
  EXPECT_EQ(loadLE<uint16_t>(kBytes), 0x0201u);
  EXPECT_EQ(loadBE<uint16_t>(kBytes), 0x0102u);
  EXPECT_EQ(loadLE<uint32_t>(kBytes), 0x84030201u);
  EXPECT_EQ(loadBE<uint32_t>(kBytes), 0x01020384u);
  EXPECT_EQ(loadLE<uint64_t>(kBytes), 0xF807060584030201ull);
  EXPECT_EQ(loadBE<uint64_t>(kBytes), 0x01020384050607F8ull);
  // Signed values keep their sign bit.
  EXPECT_EQ(loadLE<int32_t>(kBytes), int32_t(0x84030201u));
  EXPECT_EQ(loadBE<int16_t>(kBytes + 3), int16_t(0x8405));
  EXPECT_EQ(loadLE<int8_t>(kBytes + 7), int8_t(-8));
  EXPECT_EQ(loadOrdered<uint16_t>(kBytes, true), 0x0102u);
  EXPECT_EQ(loadOrdered<uint16_t>(kBytes, false), 0x0201u);
}

TEST(ByteOrder, StoresRoundTripIntegersAndReals) {
  uint8_t b[8] = {};
  storeBE<uint32_t>(b, 0x11223344u);
  EXPECT_EQ(b[0], 0x11);
  EXPECT_EQ(b[3], 0x44);
  storeLE<uint32_t>(b, 0x11223344u);
  EXPECT_EQ(b[0], 0x44);
  // The type is deduced as double here, so the store fills all 8 bytes of b.
  storeLE(b, -1.5);
  EXPECT_EQ(loadLE<double>(b), -1.5);
  storeBE(b, 3.25f);
  EXPECT_EQ(loadBE<float>(b), 3.25f);
  storeLE<int16_t>(b, -2);
  EXPECT_EQ(loadLE<int16_t>(b), -2);
}

// A read larger than the remainder consumes everything and marks the cursor failed for good, so a
// caller may check ok() once after several reads. A null buffer counts as empty whatever length is
// given.
TEST(ByteOrder, CursorFailsInsteadOfReadingPastTheEnd) {
  ByteCursor c(kBytes, sizeof kBytes);
  EXPECT_EQ(c.be<uint16_t>(), 0x0102u);
  EXPECT_EQ(c.le<uint32_t>(), 0x06058403u);
  EXPECT_EQ(c.remaining(), 2u);
  EXPECT_EQ(c.u32(), 0u); // two bytes left: fails, reads zero
  EXPECT_FALSE(c.ok());
  EXPECT_EQ(c.remaining(), 0u);
  EXPECT_EQ(c.u16(), 0u); // stays failed
  ByteCursor empty(nullptr, 10);
  EXPECT_EQ(empty.remaining(), 0u);
}

TEST(HalfFloat, ConvertsNormalsSpecialsAndFlushesSubnormals) {
  struct Case {
    uint16_t half;
    float value;
  };
  // 0x3555 has exponent 13 and fraction 341, giving 2^-2 * (1 + 341/1024). 0x0001 is subnormal and
  // becomes zero.
  const Case cases[] = {{0x3C00, 1.0f},      {0xC000, -2.0f},   {0x3555, 0.333251953125f},
                        {0x7BFF, 65504.0f},  {0x0000, 0.0f},    {0x0001, 0.0f},
                        {0x7C00, std::numeric_limits<float>::infinity()}};
  for (const Case &c : cases)
    EXPECT_EQ(halfToFloat(c.half), c.value) << std::hex << c.half;
  // Negative zero equals zero in a comparison, so the kept sign needs signbit.
  EXPECT_TRUE(std::signbit(halfToFloat(0x8001)));
  EXPECT_TRUE(std::isnan(halfToFloat(0x7E00)));
}

} // namespace

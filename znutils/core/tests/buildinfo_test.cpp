/*
 * Tests a set of independent core helpers: the build record map, text decoding, error records, the
 * block-split element table, channel loading, colour matrices and property accessors. Many tests
 * loop over a table of cases and add the case's name, text or index to a failure. Errors arrive
 * through an ErrorCode that the callee fills, and message() reads the text of its head record. The
 * channel test joins several pieces: a job reads a PBufStream into an MBVTable and hands that
 * table to FakeFile, while CountingLock shows whether locking stayed balanced.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "znutils/core/BuildInfo.h"
#include "znutils/core/ColorSpaceTables.h"
#include "znutils/core/ImageErrors.h"
#include "znutils/core/MBVTable.h"
#include "znutils/core/PBufStream.h"
#include "znutils/core/PropertyAccessors.h"
#include "znutils/core/RIFileJobProc.h"
#include "znutils/core/Str2Hex.h"

namespace ZnUtils {
namespace {

// head() is null while no error is recorded, so the check guards the dereference and turns that
// state into an empty text.
std::string message(const ErrorCode &e) { return e.head() ? e.head()->message : ""; }

TEST(BuildInfo, RevisionEntryHoldsDateAndTime) {
  BuildInfoMap &map = getBuildInfo();
  EXPECT_EQ(map.getCount(), 1u);
  EXPECT_EQ(map.getCapacity(), 16u);
  CharString *value = map.findValue("zunorevision");
  ASSERT_NE(value, nullptr);
  // Empty revision, then " Mmm dd yyyy hh:mm:ss".
  // Shape by character class: A upper, a lower, d digit, s digit or blank.
  const std::string shape = " Aaa sd dddd dd:dd:dd";
  const std::string text = value->c_str();
  // The sizes must agree before the loop, because it indexes text by the positions of shape. In
  // the 21 characters the month is at 1 to 3, the day at 5 and 6, and the time starts at 13.
  ASSERT_EQ(text.size(), shape.size()) << text;
  for (size_t i = 0; i < shape.size(); ++i) {
    const char c = text[i];
    const bool ok = shape[i] == 'A'   ? (c >= 'A' && c <= 'Z')
                    : shape[i] == 'a' ? (c >= 'a' && c <= 'z')
                    : shape[i] == 'd' ? (c >= '0' && c <= '9')
                    : shape[i] == 's' ? (c == ' ' || (c >= '0' && c <= '9'))
                                      : c == shape[i];
    EXPECT_TRUE(ok) << text << " at " << i;
  }
  // A day below 10 is padded with a blank, as the compiler's date macro does.
  EXPECT_NE(text[5], '0') << text;
  // Repeated calls must hand out the same map object, not a fresh copy.
  EXPECT_EQ(&getBuildInfo(), &map);
}

// Three characters make one 16-bit value in base 41, lowest digit first: d0 + 41 * d1 + 1681 * d2.
// Digits run A-Z = 0-25, 0-9 = 26-35, a-z = 36-61, and '-' counts as 0. Digits above 40 are
// accepted, so the sum can pass 16 bits and wraps: "zzz" is 61 * 1723 = 105103, stored as 39567.
TEST(Str2Hex, DecodesGroupsOfThree) {
  const struct {
    const char *text;
    uint16_t value;
  } cases[] = {{"BAA", 1}, {"ABA", 41}, {"AAB", 1681}, {"999", 60305}, {"zzz", 61 * 1723 % 65536},
               {"a-Z", 36 + 0 + 1681 * 25}};
  for (const auto &c : cases) {
    ErrorCode e;
    uint16_t value = 0;
    str2hex(e, c.text, 3, &value, 2);
    EXPECT_FALSE(e);
    EXPECT_EQ(value, c.value) << c.text;
  }
  // The capacity argument counts bytes, not elements: six characters give two values in four
  // bytes, and the third element must keep its 7.
  uint16_t values[3] = {7, 7, 7};
  ErrorCode e;
  str2hex(e, "BAAABA", 6, values, 6);
  EXPECT_EQ(values[0], 1);
  EXPECT_EQ(values[1], 41);
  EXPECT_EQ(values[2], 7);

  const struct {
    const char *text;
    int32_t length;
    int32_t capacity;
    int32_t code;
    const char *message;
  } errors[] = {
      {"ABCD", 4, 8, -2, "String length must be a multiple of 3"},
      {"BAAABA", 6, 3, -1, "Buffer too small"},
      {nullptr, 3, 8, -2, "String length must be a multiple of 3"}, // no text to read
  };
  // The same ErrorCode serves each row, so head() has to show the newest error. In the second row
  // two values need 4 bytes and only 3 are offered. The output must stay untouched on failure.
  for (const auto &c : errors) {
    uint16_t untouched[4] = {7, 7, 7, 7};
    str2hex(e, c.text, c.length, untouched, c.capacity);
    EXPECT_EQ(e.getCode(), c.code) << (c.text ? c.text : "(null)");
    EXPECT_EQ(message(e), c.message);
    EXPECT_EQ(std::string(e.head()->context), "ZnUtils::str2hex");
    EXPECT_EQ(untouched[0], 7);
  }
  str2hex(e, "BAA", 3, nullptr, 8); // no array to fill
  EXPECT_EQ(message(e), "Buffer too small");
}

// The number is kept as the code even when it has no text of its own: 9 and -1 both read "unknown
// error". Number 0 means success and must leave the ErrorCode empty.
TEST(ImageErrors, TextsAndRecords) {
  const std::pair<int32_t, const char *> cases[] = {
      {1, "cannot open file"}, {3, "error in file format"}, {7, "error writing file"},
      {9, "unknown error"},    {-1, "unknown error"},
  };
  for (const auto &[number, text] : cases) {
    ErrorCode e;
    imageErrorToErrorCode(e, number);
    ASSERT_TRUE(e);
    EXPECT_EQ(e.getCode(), number);
    EXPECT_EQ(e.head()->context, nullptr);
    EXPECT_EQ(message(e), text);
  }
  ErrorCode none;
  imageErrorToErrorCode(none, 0);
  EXPECT_FALSE(none);
  EXPECT_STREQ(imageErrorText(0), "no error");

  ErrorCode made;
  // A 600-character text is cut to 510 characters, and a null format gives an empty message
  // instead of being read.
  made.makeFormatted("Loader", 5, "%s", std::string(600, 'x').c_str());
  EXPECT_EQ(made.getCode(), 5);
  EXPECT_EQ(std::strlen(made.head()->message), 510u);
  made.makeFormatted("Loader", 6, nullptr);
  EXPECT_EQ(message(made), "");
}

TEST(MBVTable, BlockSizing) {
  struct Case {
    const char *name;
    int64_t n;
    int32_t s;
    int32_t g;
    int32_t blockBytes;
    int32_t blocks;
  };
  // A block holds whole groups of g elements within the byte limit. In the second row a group is
  // 16000 bytes, 33554432 / 16000 gives 2097 groups, so a block is 33552000 bytes and 160000000
  // bytes need 5 blocks. In the last row 24 bytes grow to 64, then drop to 60, the largest
  // multiple of 12.
  const Case cases[] = {
      {"one block holds all", 100, 12, 1, 1200, 1},
      {"rounded to granularity", 10000000, 16, 1000, 33552000, 5},
      {"plain maximum", 3000000, 16, 1, 0x2000000, 2},
      {"tiny blocks grow to 64 bytes", 2, 12, 1, 60, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MBVTable table;
    ASSERT_TRUE(table.init(c.n, c.s, MBVTable::kDefaultMaxBlockBytes, c.g));
    EXPECT_EQ(table.blockBytes, c.blockBytes);
    EXPECT_EQ(table.blocks.count, c.blocks);
    EXPECT_EQ(table.size, c.n);
    EXPECT_GE(table.capacity, c.n);
    EXPECT_EQ(table.elementsPerBlock, c.blockBytes / c.s);
  }
  MBVTable bad;
  EXPECT_FALSE(bad.reserve(10)); // no block size yet
  EXPECT_FALSE(bad.init(10, 0, 1024, 1));
  // 1024-byte blocks hold 256 elements of 4 bytes, so 2^40 elements would take 2^32 blocks; init
  // must refuse instead of letting the block count overflow.
  EXPECT_FALSE(bad.init(int64_t(1) << 40, 4, 1024, 1));
}

// Blocks are separate allocations, so elements have to be reached through element() and not by
// running a pointer past a block's end. 100 elements at 16 per block fill 6 blocks and part of a
// seventh; a second init with the same block size must keep the existing blocks.
TEST(MBVTable, ReusesSimilarBlocksAndReadsAcrossThem) {
  MBVTable table;
  ASSERT_TRUE(table.init(100, 4, 64, 1)); // 16 elements per block
  EXPECT_EQ(table.blocks.count, 7);
  uint8_t *firstBlock = table.blocks[0];
  ASSERT_TRUE(table.init(120, 4, 64, 1)); // same block size: only reserve
  EXPECT_EQ(table.blocks[0], firstBlock);
  EXPECT_EQ(table.size, 120);

  std::vector<uint8_t> data(480);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  PBufStream stream;
  stream.setBuffer(data.data(), 480);
  ErrorCode e;
  int64_t read = 0;
  // Elements 5 to 104 start in the middle of the first block and end in the seventh, so the read
  // has to be split at block borders.
  table.read(e, stream, 5, 100, &read);
  EXPECT_FALSE(e);
  EXPECT_EQ(read, 100);
  for (int64_t i = 0; i < 100; ++i) ASSERT_EQ(0, std::memcmp(table.element(5 + i), &data[i * 4], 4));

  // The stream ends early: the short read names its byte counts.
  stream.setBuffer(data.data(), 30);
  ASSERT_FALSE(stream.Seek(0));
  read = 0;
  // 20 elements are 80 bytes, but the first block takes only 64, which is why the message expects
  // 64. The 30 bytes received hold 7 whole elements; the 2 bytes left over are not counted.
  table.read(e, stream, 0, 20, &read);
  EXPECT_EQ(e.getCode(), -1);
  EXPECT_EQ(message(e), "Expected 64 bytes, got only 30");
  EXPECT_EQ(read, 7);
  // A range past the table's 120 elements would be written into blocks that
  // do not exist; it is refused before anything is read.
  stream.setBuffer(data.data(), 480);
  ASSERT_FALSE(stream.Seek(0));
  // The three ranges run past the end, start before zero, and exceed the table by a single
  // element. The second number in the message is first + count, so {110, 20} reads "110 to 130".
  for (const auto &[first, count] : {std::pair<int64_t, int64_t>{110, 20}, {-1, 4}, {0, 121}}) {
    ErrorCode range;
    read = 0;
    table.read(range, stream, first, count, &read);
    EXPECT_EQ(range.getCode(), -1);
    EXPECT_EQ(message(range), "Elements " + std::to_string(first) + " to " +
                                  std::to_string(first + count) + " outside 120 elements");
    EXPECT_EQ(read, 0);
    EXPECT_EQ(stream.getPosition(), 0);
  }
  table.clear();
  EXPECT_EQ(table.blocks.count, 0);
  EXPECT_EQ(table.capacity, 0);
}

class FakeFile : public ChannelFile {
public:
  int32_t prepareResult = 1;
  bool storeResult = true;
  std::vector<uint8_t> stored;
  int32_t prepareChannel(int32_t) override { return prepareResult; }
  bool storeChannel(int32_t, MBVTable &table, const ChannelDescriptor &channel) override {
    for (int32_t i = 0; i < table.size; ++i)
      stored.insert(stored.end(), table.element(i), table.element(i) + RIFileJobProc::elementSize(channel.type));
    return storeResult;
  }
};

// Counts both calls so that a path that returns early without unlocking shows up as unequal
// counts.
class CountingLock : public ChannelStreamLock {
public:
  int locks = 0, unlocks = 0;
  void lock() override { ++locks; }
  void unlock() override { ++unlocks; }
};

TEST(RIFileJobProc, StatusesOfOneChannel) {
  std::vector<uint8_t> pixels(2 * 3 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i);
  struct Case {
    const char *name;
    int32_t prepare;
    bool store;
    int32_t type;
    int64_t streamBytes;
    int32_t status;
  };
  // The prepare result steers the job: 0 fails it, 1 loads the channel, and 2 ends it successfully
  // with nothing loaded. Type 260 takes 4 bytes per pixel, so 2 x 3 pixels need 24 bytes and a
  // 20-byte stream is short.
  const Case cases[] = {
      {"loaded", 1, true, 260, 24, 0},
      {"prepare failed", 0, true, 260, 24, -101},
      {"nothing to load", 2, true, 260, 24, 0},
      {"short stream", 1, true, 260, 20, -102}, // the short read is an error of the read
      {"store refused", 1, false, 260, 24, -105},
      {"unknown type", 1, true, 999, 24, -102},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeFile file;
    file.prepareResult = c.prepare;
    file.storeResult = c.store;
    PBufStream stream;
    stream.setBuffer(pixels.data(), c.streamBytes);
    CountingLock lock;
    ChannelDescriptor channel{c.type, 2, 3, &stream, &lock};
    RIFileJobProc job(&file, &channel, 1);
    EXPECT_EQ(job.run(0), c.status);
    EXPECT_EQ(lock.locks, lock.unlocks);
    // A prepare result of 2 also gives status 0 but stores nothing, so pixels are compared only
    // when loading was asked for.
    if (c.status == 0 && c.prepare == 1) {
      EXPECT_EQ(file.stored, pixels);
    }
  }
  FakeFile file;
  // With a channel count of 0, index 0 is already out of range and must be rejected without
  // touching the null channel array.
  EXPECT_EQ(RIFileJobProc(&file, nullptr, 0).run(0), RIFileJobProc::kStatusBadChannel);
  const std::pair<int32_t, int32_t> sizes[] = {{258, 12}, {259, 8}, {260, 4}, {261, 4}, {270, 16}, {1, -1}};
  for (const auto &[type, size] : sizes) EXPECT_EQ(RIFileJobProc::elementSize(type), size);
}

// Row-by-column product; as a transform, b is applied first and then a. The sums accumulate in r,
// so a default Matrix has to start at zero.
Matrix product(const Matrix &a, const Matrix &b) {
  Matrix r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
  return r;
}

void expectIdentity(const Matrix &m, float tolerance) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(m.m[i][j], i == j ? 1.0f : 0.0f, tolerance) << i << "," << j;
}

TEST(ColorSpaceTables, MatricesAreMutualInversesAndMapWhiteToWhite) {
  const ColorSpaceTables &t = getColorSpaceTables();
  const std::pair<const Matrix *, const Matrix *> pairs[] = {
      {&t.rgbToXyz[0], &t.xyzToRgb[0]}, {&t.rgbToXyz[1], &t.xyzToRgb[1]},
      {&t.rgbToXyz[2], &t.xyzToRgb[2]}, {&t.ap0ToXyz, &t.xyzToAp0},
      {&t.ap0ToAp1, &t.ap1ToAp0},       {&t.bradford, &t.bradfordInverse},
  };
  // Both factors are rounded to float, so the product is allowed ten times the tolerance used for
  // single entries.
  for (const auto &[forward, backward] : pairs) expectIdentity(product(*forward, *backward), 2e-6f * 10);
  for (int s = 0; s < kColorSpaceCount; ++s) {
    const float one[3] = {1, 1, 1};
    float white[3];
    // RGB (1, 1, 1) must land on the white point of its own space, which ties each matrix to the
    // white point table.
    t.rgbToXyz[s].apply(one, white);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(white[c], t.whitePoint[s][c], 2e-6f) << s;
  }
  // AP1 and AP0 share the ACES white.
  const Matrix ap1ToXyz = product(t.ap0ToXyz, t.ap1ToAp0);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(ap1ToXyz.m[i][j], t.rgbToXyz[2].m[i][j], 2e-6f);

  Matrix sums;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int n = 0; n < kCmfSamples; ++n) sums.m[i][j] += t.cmf[i][n] * t.cmf[j][n];
  // sums holds the dot products of the observer curves with each other, a 3 x 3 matrix that the
  // stored inverse must cancel.
  expectIdentity(product(sums, t.cmfProductInverse), 1e-4f);
  // The observer's y peaks at 555-560 nm near 1.
  EXPECT_NEAR(t.cmf[1][35], 1.0f, 0.001f);
}

// The result is scaled so that its three channels average 1, and 6500 comes out neutral in spaces
// 1 and 2. Lower temperatures lean to red, higher ones to blue.
TEST(ColorSpaceTables, ColorTemperature) {
  float rgb[3];
  for (int space : {1, 2}) {
    colorTemperatureToRGB(rgb, 6500.0f, space);
    for (float c : rgb) EXPECT_NEAR(c, 1.0f, 1e-5f) << space;
  }
  colorTemperatureToRGB(rgb, 3000.0f, 1);
  EXPECT_GT(rgb[0], rgb[1]);
  EXPECT_GT(rgb[1], rgb[2]);
  EXPECT_NEAR((rgb[0] + rgb[1] + rgb[2]) / 3, 1.0f, 1e-5f);
  colorTemperatureToRGB(rgb, 12000.0f, 1);
  EXPECT_GT(rgb[2], rgb[0]);
  // Planck's law taken as it stands for temperatures not above zero.
  colorTemperatureToRGB(rgb, -6500.0f, 1);
  EXPECT_NEAR(rgb[0], 0.3588f, 1e-4f);
  EXPECT_NEAR(rgb[1], 0.7478f, 1e-4f);
  EXPECT_NEAR(rgb[2], 1.8934f, 1e-4f);
  colorTemperatureToRGB(rgb, 0.0f, 1); // no radiance: the mean is 0
  for (float c : rgb) EXPECT_EQ(c, 0.0f);
  // Only three spaces have tables.
  for (int space : {3, -1}) {
    // The output is filled with 5 first, so the zeros prove that an unsupported space overwrites
    // it rather than leaving it alone.
    rgb[0] = rgb[1] = rgb[2] = 5.0f;
    colorTemperatureToRGB(rgb, 6500.0f, space);
    for (float c : rgb) EXPECT_EQ(c, 0.0f) << space;
  }
}

// The three accessor tables are parallel: index i must name the same member in each. Input i
// starts with 1.5 + i, so entries that shared a member would overwrite one another with different
// values.
TEST(PropertyAccessors, EveryEntryReachesItsMember) {
  AccessorSettings settings;
  for (int i = 0; i < kAccessorCount; ++i) {
    SCOPED_TRACE(i);
    void *address = kAccessorAddresses[i](settings);
    float in[4] = {1.5f + i, 2.5f, 3.5f, 9.0f};
    float out[4] = {-1, -1, -1, -1};
    kAccessorSetters[i](settings, in);
    kAccessorGetters[i](settings, out);
    // Entry 8 has no member: its address is null, and its getter must leave the output as it was.
    if (i == 8) {
      EXPECT_EQ(address, nullptr);
      EXPECT_EQ(out[0], -1.0f);
      continue;
    }
    ASSERT_NE(address, nullptr);
    const bool isInt = i == 5 || i == 7 || i == 9;
    const size_t bytes = isInt ? 4 : 12;
    // Integer entries carry the raw 4 bytes of the float slot, without conversion, so a byte
    // comparison works for them as well as for the 12-byte vectors.
    EXPECT_EQ(0, std::memcmp(address, in, bytes));
    EXPECT_EQ(0, std::memcmp(out, in, bytes));
    if (!isInt) {
      // Vector getters also write the fourth component, as zero, so the caller's buffer needs room
      // for four floats.
      EXPECT_EQ(out[3], 0.0f);
    }
  }
  // Each entry wrote a different member.
  EXPECT_EQ(settings.vector0[0], 1.5f);
  EXPECT_EQ(settings.vector10[0], 11.5f);
}

} // namespace
} // namespace ZnUtils

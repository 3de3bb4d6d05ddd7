// The memory sink keeps each pixel as it arrived, whichever kind of write
// came first in its block, and reads give the same values before and after
// the other kind arrives.

#include <algorithm>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "znutils/imageio/MemoryImageSink.h"

using namespace ZnUtils;

namespace {

void expectPixel(const MemoryImageSink &sink, int32_t x, int32_t y, std::vector<float> rgba, uint32_t packed) {
  const float *p = sink.pixel(x, y);
  EXPECT_EQ(std::vector<float>(p, p + 4), rgba) << x << "," << y;
  EXPECT_EQ(sink.packed(x, y), packed) << x << "," << y;
}

} // namespace

TEST(MemoryImageSink, PackedAndFloatPixelsMixInABlockInEitherOrder) {
  const float quarter[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  const std::vector<float> fromPacked = {1.0f, float(0x80) / 255.0f, 0.0f, float(0x40) / 255.0f};
  for (const bool packedFirst : {true, false}) {
    SCOPED_TRACE(packedFirst ? "packed first" : "float first");
    MemoryImageSink sink;
    sink.setSize(8, 2);
    const uint32_t row[3] = {0x40FF8000u, 0x40FF8000u, 0x40FF8000u};
    if (packedFirst) {
      sink.setRow(0, row, 3);
      expectPixel(sink, 1, 0, fromPacked, 0x40FF8000u); // floats made on reading
      sink.setPixelFloat(5, 0, quarter);                // leaves a gap at 3, 4
      sink.setPixel(1, 1, 0x40FF8000u);
    } else {
      sink.setPixelFloat(1, 0, quarter);
      sink.setRow(1, row, 2); // packed storage of the float pixels reads 0
      sink.setRowFloat(0, std::vector<float>(12, 0.25f).data(), 3);
      sink.setPixelFloat(5, 0, quarter);
    }
    expectPixel(sink, 3, 0, {0, 0, 0, 0}, 0);
    expectPixel(sink, 5, 0, {0.25f, 0.5f, 0.75f, 1.0f}, 0);
    expectPixel(sink, 1, 1, fromPacked, 0x40FF8000u);
    expectPixel(sink, 7, 1, {0, 0, 0, 0}, 0);
    if (packedFirst)
      expectPixel(sink, 0, 0, fromPacked, 0x40FF8000u);
    else
      expectPixel(sink, 0, 0, {0.25f, 0.25f, 0.25f, 0.25f}, 0);
  }
}

TEST(MemoryImageSink, HandsOutTheRowsOneBlockHolds) {
  MemoryImageSink sink;
  sink.setSize(1000, 140); // row 65 holds pixels 65000 .. 65999, across two blocks
  EXPECT_EQ(sink.writableRow(65, 1000), nullptr);
  EXPECT_EQ(sink.writableRowFloat(65, 1000), nullptr);
  EXPECT_EQ(sink.writableRow(64, 1001), nullptr);
  EXPECT_EQ(sink.writableRow(140, 1000), nullptr);
  EXPECT_EQ(sink.writableRowFloat(-1, 1000), nullptr);
  EXPECT_EQ(sink.packedWrites() + sink.floatWrites(), 0);

  uint32_t *packed = sink.writableRow(64, 1000);
  ASSERT_NE(packed, nullptr);
  std::fill(packed, packed + 1000, 0x40FF8000u);
  expectPixel(sink, 999, 64, {1.0f, float(0x80) / 255.0f, 0.0f, float(0x40) / 255.0f}, 0x40FF8000u);
  // Row 3 comes before the rows written so far: it reads as zeros until
  // written, and the block's floats, filled by the read above, make packed
  // rows go through setRow.
  expectPixel(sink, 0, 3, {0, 0, 0, 0}, 0);
  EXPECT_EQ(sink.writableRow(3, 1000), nullptr);
  float *floats = sink.writableRowFloat(3, 1000);
  ASSERT_NE(floats, nullptr);
  std::fill(floats, floats + 4000, 0.5f);
  expectPixel(sink, 500, 3, {0.5f, 0.5f, 0.5f, 0.5f}, 0);
  expectPixel(sink, 0, 64, {1.0f, float(0x80) / 255.0f, 0.0f, float(0x40) / 255.0f}, 0x40FF8000u);
  EXPECT_EQ(sink.packedWrites(), 1000);
  EXPECT_EQ(sink.floatWrites(), 1000);
}

TEST(MemoryImageSink, ReadersOnSeveralThreadsSeeTheSameFloats) {
  MemoryImageSink sink;
  sink.setSize(512, 512);
  std::vector<uint32_t> row(512);
  for (int32_t y = 0; y < 512; ++y) {
    for (int32_t x = 0; x < 512; ++x)
      row[size_t(x)] = 0xFF000000u | uint32_t(x + y);
    sink.setRow(y, row.data(), 512);
  }
  std::vector<std::thread> readers;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&, t] {
      for (int32_t y = 511; y >= 0; --y)
        for (int32_t x = 0; x < 512; x += 7)
          wrong[size_t(t)] += sink.pixel(x, y)[2] != float((x + y) & 0xFF) / 255.0f;
    });
  for (std::thread &reader : readers)
    reader.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

// Large images have the blocks ahead of the writer allocated and mapped in
// early: values, the storage counted and a new size in mid-image are as
// without it.
TEST(MemoryImageSink, LargeImagesKeepEveryRowWhileBlocksAheadAreMappedIn) {
  const int32_t width = 1000, height = 3000; // 23 blocks
  for (const bool packed : {false, true}) {
    SCOPED_TRACE(packed ? "packed rows" : "float rows");
    MemoryImageSink sink;
    sink.setSize(width, 10); // small: no blocks ahead
    sink.setSize(width, height);
    std::vector<float> floats(size_t(width) * 4);
    std::vector<uint32_t> argb(static_cast<size_t>(width));
    bool restarted = packed;
    for (int32_t y = 0; y < height; ++y) {
      if (y == height / 2 && !restarted) {
        // A new size while blocks ahead are being mapped in, then the image again.
        sink.setSize(width, height);
        restarted = true;
        y = -1;
        continue;
      }
      for (int32_t x = 0; x < width; ++x) {
        floats[size_t(x) * 4] = float(y);
        argb[size_t(x)] = 0xFF000000u | uint32_t((x + y) & 0xFF);
      }
      if (packed)
        sink.setRow(y, argb.data(), width);
      else
        sink.setRowFloat(y, floats.data(), width);
    }
    EXPECT_TRUE(sink.isValid());
    EXPECT_EQ(sink.allocatedBytes(), int64_t(width) * height * MemoryImageSink::kBytesPerPixel);
    int wrong = 0;
    for (int32_t y = 0; y < height; y += 7)
      for (int32_t x = 0; x < width; x += 13)
        wrong += packed ? sink.packed(x, y) != (0xFF000000u | uint32_t((x + y) & 0xFF)) : sink.pixel(x, y)[0] != float(y);
    EXPECT_EQ(wrong, 0);
  }
}

// Large array values read from a file lie in place in its mapping when they
// are aligned for their type, and are copied otherwise: both give the same
// values. A file truncated while its values are in use reads zeros instead
// of ending the process, and the archive refuses what it read.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "TestArchiveWriter.h"
#include "znutils/alembic/archive/Alembic.h"
#include "znutils/testing/TempDir.h"

namespace {

using namespace ZnAbc;
using namespace ZnAbcTest;

constexpr size_t kBig = 16384;  // 128 KiB of float64, enough to be lent in place
constexpr uint8_t kUint8 = 1, kFloat64 = 11;

double bigValue(size_t i) { return 0.5 + double(i) * 3.25; }

/// An archive whose "big" float64 values start `pad` bytes later than with
/// an empty "pad" array before them, so that pads 1 to 8 put them at every
/// offset modulo 8.
Bytes archiveWithPad(size_t pad) {
  std::vector<double> big(kBig);
  for (size_t i = 0; i < kBig; ++i) big[i] = bigValue(i);
  ArchivePlan archive;
  archive.top.props = {arrayProp("pad", kUint8, 1, {Bytes(pad, 7)}), arrayProp("big", kFloat64, 1, {bytesOf(big)})};
  return writeArchive(archive);
}

DoubleArraySamplePtr readBig(const IArchive &a) { return IDoubleArrayProperty(a.getTop().getProperties(), "big").getValue(); }

bool holdsTheBigValues(const DoubleArraySamplePtr &s) {
  if (s->size() != kBig || reinterpret_cast<uintptr_t>(s->get()) % alignof(double) != 0) return false;
  for (size_t i = 0; i < kBig; ++i)
    if ((*s)[i] != bigValue(i)) return false;
  return true;
}

TEST(InPlaceValues, AlignedOrNotTheValuesAreTheFilesAndAlignedForTheirType) {
  ZnTest::TempDir dir("abc_inplace_test");
  int inPlace = 0, copied = 0;
  for (size_t pad = 1; pad <= 8; ++pad) {
    SCOPED_TRACE("pad " + std::to_string(pad));
    Bytes bytes = archiveWithPad(pad);
    IArchive file(dir.write("pad" + std::to_string(pad) + ".abc", bytes));
    IArchive memory = IArchive::fromMemory(bytes, "memory");
    DoubleArraySamplePtr first = readBig(file), again = readBig(file), fromMemory = readBig(memory);
    EXPECT_TRUE(holdsTheBigValues(first));
    EXPECT_TRUE(holdsTheBigValues(fromMemory));
    EXPECT_EQ(first->getKey(), fromMemory->getKey());
    (first->get() == again->get() ? inPlace : copied) += 1;
  }
  EXPECT_EQ(inPlace, 1);  // values at a multiple of 8 from the page-aligned mapping
  EXPECT_EQ(copied, 7);
}

TEST(InPlaceValues, FileTruncatedWhileReadGivesZerosAndTheArchiveRefusesIt) {
  ZnTest::TempDir dir("abc_inplace_test");
  for (size_t pad = 1; pad <= 8; ++pad) {
    Bytes bytes = archiveWithPad(pad);
    const std::string path = dir.write("truncated.abc", bytes);
    IArchive archive(path);
    IDoubleArrayProperty big(archive.getTop().getProperties(), "big");
    DoubleArraySamplePtr first = big.getValue(), again = big.getValue();
    if (first->get() != again->get()) continue;  // copied: nothing can be lost
    again.reset();

    // Cut the file a page into the values: their start stays, the rest goes.
    const double firstValue = bigValue(0);
    const auto at = std::search(bytes.begin(), bytes.end(), reinterpret_cast<const uint8_t *>(&firstValue),
                                reinterpret_cast<const uint8_t *>(&firstValue) + 8);
    ASSERT_NE(at, bytes.end());
    const size_t valuesAt = size_t(at - bytes.begin());
    std::filesystem::resize_file(path, valuesAt + 4096);

    EXPECT_FALSE(archive.lostBytes());
    EXPECT_EQ((*first)[0], bigValue(0));
    EXPECT_EQ(static_cast<const volatile double *>(first->get())[kBig - 1], 0.0);
    EXPECT_TRUE(archive.lostBytes());
    try {
      big.getValue();
      ADD_FAILURE() << "a sample of a truncated file was read";
    } catch (const Exception &e) {
      EXPECT_NE(std::string(e.what()).find("lost bytes while it was read"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(IArchive::fromMemory(bytes, "memory").lostBytes());
    return;
  }
  FAIL() << "no pad put the values in place";
}

TEST(InPlaceValues, FileOverwrittenBeforeItsValuesAreReadIsRefused) {
  ZnTest::TempDir dir("abc_inplace_test");
  for (size_t pad = 1; pad <= 8; ++pad) {
    Bytes bytes = archiveWithPad(pad);
    const std::string path = dir.write("overwritten.abc", bytes);
    IArchive archive(path);
    IDoubleArrayProperty big(archive.getTop().getProperties(), "big");
    DoubleArraySamplePtr first = big.getValue(), again = big.getValue();
    if (first->get() != again->get()) continue;  // copied: read once, whole
    first.reset(), again.reset();

    // Another writer changes one value in place, size unchanged.
    const double lastValue = bigValue(kBig - 1), changed = -1.0;
    const auto at = std::search(bytes.begin(), bytes.end(), reinterpret_cast<const uint8_t *>(&lastValue),
                                reinterpret_cast<const uint8_t *>(&lastValue) + 8);
    ASSERT_NE(at, bytes.end());
    std::copy_n(reinterpret_cast<const uint8_t *>(&changed), 8, at);
    {
      std::FILE *f = std::fopen(path.c_str(), "r+b");
      ASSERT_NE(f, nullptr);
      ASSERT_EQ(std::fseek(f, long(at - bytes.begin()), SEEK_SET), 0);
      ASSERT_EQ(std::fwrite(&changed, 8, 1, f), 1u);
      std::fclose(f);
    }
    try {
      big.getValue();
      ADD_FAILURE() << "values changed in place were read";
    } catch (const Exception &e) {
      EXPECT_NE(std::string(e.what()).find("do not match their digest (the file was changed while it was read)"),
                std::string::npos)
          << e.what();
    }
    EXPECT_FALSE(archive.lostBytes());
    return;
  }
  FAIL() << "no pad put the values in place";
}

}  // namespace

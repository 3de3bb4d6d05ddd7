// The read-only file mapping: bytes in place, and a file truncated while
// mapped reads zeros and says so instead of ending the process.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "znutils/core/platform/MappedFile.h"
#include "znutils/testing/TempDir.h"

namespace {

using ZnUtils::Platform::MappedFile;

constexpr size_t kFileBytes = 64 * 1024;

/// A file of kFileBytes bytes counting 1, 2, ... (mod 251, never 0), open
/// for reading and writing.
struct CountingFile {
  ZnTest::TempDir dir{"mappedfile_test"};
  std::string path;
  int fd = -1;
  explicit CountingFile(const char *name = "counting.bin") {
    std::vector<uint8_t> bytes(kFileBytes);
    for (size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = uint8_t(1 + i % 251);
    path = dir.write(name, bytes);
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  }
  ~CountingFile() { ::close(fd); }
};

TEST(MappedFile, HoldsTheFileBytesInPlace) {
  CountingFile file;
  ASSERT_GE(file.fd, 0);
  auto mapped = MappedFile::map(file.fd, kFileBytes);
  ASSERT_TRUE(mapped);
  EXPECT_EQ(mapped->size(), kFileBytes);
  for (size_t i = 0; i < kFileBytes; i += 997)
    ASSERT_EQ(mapped->data()[i], uint8_t(1 + i % 251)) << i;
  EXPECT_FALSE(mapped->lostBytes());
  EXPECT_FALSE(MappedFile::map(file.fd, 0));
}

TEST(MappedFile, TruncatedWhileMappedReadsZerosAndSaysSo) {
  CountingFile file, other("other.bin");
  auto mapped = MappedFile::map(file.fd, kFileBytes);
  auto untouched = MappedFile::map(other.fd, kFileBytes);
  ASSERT_TRUE(mapped && untouched);
  const size_t kept = kFileBytes / 2;
  ASSERT_EQ(::ftruncate(file.fd, off_t(kept)), 0);

  const volatile uint8_t *bytes = mapped->data();
  EXPECT_EQ(bytes[kept - 1], uint8_t(1 + (kept - 1) % 251));
  EXPECT_FALSE(mapped->lostBytes());
  EXPECT_EQ(bytes[kept + 10], 0); // past the new end: no SIGBUS
  EXPECT_EQ(bytes[kFileBytes - 1], 0);
  EXPECT_TRUE(mapped->lostBytes());
  EXPECT_EQ(untouched->data()[kFileBytes - 1], uint8_t(1 + (kFileBytes - 1) % 251));
  EXPECT_FALSE(untouched->lostBytes());
}

// The guard takes only faults inside its own mappings: any other SIGBUS
// still ends the process.
TEST(MappedFileDeathTest, OtherBusErrorsStillEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CountingFile faulting("faulting.bin"), signalled("signalled.bin");
  EXPECT_EXIT(
      {
        auto mapped = MappedFile::map(faulting.fd, kFileBytes);
        void *plain = mmap(nullptr, kFileBytes, PROT_READ, MAP_SHARED, faulting.fd, 0);
        if (!mapped || plain == MAP_FAILED || ::ftruncate(faulting.fd, 0) != 0)
          _exit(3);
        _exit(static_cast<const volatile uint8_t *>(plain)[kFileBytes - 1]);
      },
      testing::KilledBySignal(SIGBUS), "");
  EXPECT_EXIT(
      {
        auto mapped = MappedFile::map(signalled.fd, kFileBytes);
        raise(SIGBUS);
        _exit(mapped ? 4 : 3);
      },
      testing::KilledBySignal(SIGBUS), "");
}

} // namespace

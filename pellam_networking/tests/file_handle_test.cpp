// Owned file handles and file status over descriptors.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "AssetTestSupport.h"
#include "TestSupport.h"
#include "pellam_file_handle.h"

using namespace Pellam;
using namespace Pellam::Networking;

namespace {

TEST(FileHandleTest, ClosedHandleAnswersFalseAndMissingAutoDeleteIsFine) {
  PnTest::TempDir dir;
  FileHandleRAII h;
  uint64_t size = 0;
  EXPECT_FALSE(h.truncateAt(0));
  EXPECT_FALSE(h.getFileLength(&size));
  // The handle never opened a file and nothing exists at this path. close must still forget the
  // path, so getAutoDeletePath answers null afterwards.
  h.setAutoDeleteOnClose(dir.file("never-made").c_str());
  h.close();
  EXPECT_EQ(nullptr, h.getAutoDeletePath());
}

TEST(FileHandleTest, MoveAssignDeletesOwnAutoDeleteFileFirst) {
  PnTest::TempDir dir;
  Err err;
  FileHandleRAII a, b;
  ASSERT_TRUE(a.create(err, true, dir.file("a").c_str()));
  a.setAutoDeleteOnClose(dir.file("a").c_str());
  ASSERT_TRUE(b.create(err, true, dir.file("b").c_str()));
  ASSERT_TRUE(b.write("xyz", 3));
  // a gives up its own file before it takes over b's descriptor, and that close deletes "a". The
  // length of 3 read below is that of "xyz", which shows that a now holds b's file.
  a.moveAssign(&b);
  EXPECT_FALSE(PnTest::exists(dir.file("a")));
  EXPECT_FALSE(b.isOpen());
  uint64_t size = 0;
  EXPECT_TRUE(a.getFileLength(&size));
  EXPECT_EQ(3u, size);
}

TEST(FileHandleTest, CreateNewRefusesExistingAndWritersExcludeOthers) {
  PnTest::TempDir dir;
  const std::string path = dir.file("f");
  Err err;
  FileHandleRAII writer;
  ASSERT_TRUE(writer.create(err, true, path.c_str()));
  EXPECT_EQ(0600, PnTest::modeOf(path));
  FileHandleRAII again;
  EXPECT_FALSE(again.create(err, true, path.c_str()));
  EXPECT_EQ(kErrFileIO, err.code);
  // The text is matched only up to the error number, so the check does not depend on its value.
  EXPECT_NE(std::string::npos, std::string(err.getErrMsg()).find("Failed to create " + path + " (error "));
  // A fresh Err makes sure that the text checked below comes from openExisting and not from the
  // refused create.
  Err err2;
  FileHandleRAII reader;
  EXPECT_FALSE(reader.openExisting(err2, path.c_str(), true)); // held without sharing
  EXPECT_NE(std::string::npos, std::string(err2.getErrMsg()).find("Failed to open "));
  writer.close();
  Err err3;
  EXPECT_TRUE(reader.openExisting(err3, path.c_str(), true));
}

TEST(FileHandleTest, ReopeningLetsGoOfTheHeldDescriptorFirst) {
  // A completed file is reopened read-only through the handle that wrote
  // it: the writer's exclusive lock must not refuse the new open.
  PnTest::TempDir dir;
  const std::string path = dir.file("f");
  Err err;
  FileHandleRAII h;
  ASSERT_TRUE(h.create(err, true, path.c_str()));
  ASSERT_TRUE(h.write("xyz", 3));
  EXPECT_TRUE(h.openExisting(err, path.c_str(), true));
  // With false, create accepts a file that already exists, where true refused it in the test
  // above. The read-only descriptor from the line before has to be let go here too.
  EXPECT_TRUE(h.create(err, false, path.c_str()));
  EXPECT_FALSE(err.isError()) << err.getErrMsg();
}

TEST(FileHandleTest, CreateDoesNotFollowALinkAtTheName) {
  PnTest::TempDir dir;
  PnTest::writeFile(dir.file("target"), "keep");
  ASSERT_EQ(0, ::symlink(dir.file("target").c_str(), dir.file("link").c_str()));
  Err err;
  FileHandleRAII h;
  // false would accept an existing regular file, so the refusal comes from the link. The target
  // must be neither truncated nor replaced.
  EXPECT_FALSE(h.create(err, false, dir.file("link").c_str()));
  EXPECT_EQ("keep", PnTest::readFile(dir.file("target")));
}

TEST(FileStatInfoTest, ModificationTimeRoundTripsToTheSecond) {
  PnTest::TempDir dir;
  const std::string a = dir.file("a"), b = dir.file("b");
  PnTest::writeFile(a, "12345");
  PnTest::writeFile(b, "x");
  FileStatInfo info;
  info.modTime = 1500000000;
  ASSERT_TRUE(info.updateFileModTime(a.c_str(), true));
  FileStatInfo read;
  ASSERT_TRUE(read.getFromFile(a.c_str()));
  EXPECT_EQ(5u, read.size);
  EXPECT_EQ(1500000000, read.modTime);
  // The time read from a is carried to b and checked with mtimeOf, so an error shared by the
  // class's own reading and writing cannot cancel out.
  ASSERT_TRUE(read.updateFileModTime(b.c_str(), false));
  EXPECT_EQ(1500000000, PnTest::mtimeOf(b));
}

// The time is held in 32 bits, as the wire carries it: a modification time
// past 2038 reads as the signed 32-bit value it wraps to, and one before
// 1970 as its negative value.
TEST(FileStatInfoTest, ModificationTimeIsThe32BitValue) {
  PnTest::TempDir dir;
  const std::string a = dir.file("a");
  PnTest::writeFile(a, "x");
  // For the first row, 2^31 + 5 = 2147483653 does not fit a signed 32-bit value; less 2^32 it is
  // -2147483643, which is -2^31 + 5. In the second row 2^32 drops out and 7 is left.
  const struct {
    int64_t seconds, modTime;
  } rows[] = {{(1ll << 31) + 5, -(1ll << 31) + 5}, {(1ll << 32) + 7, 7}, {-5, -5}, {0x7FFFFFFF, 0x7FFFFFFF}};
  for (const auto &r : rows) {
    // Element 0 is the access time, which UTIME_OMIT leaves alone; element 1 is the modification
    // time under test.
    struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(r.seconds), 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, a.c_str(), times, 0)) << r.seconds;
    FileStatInfo info;
    ASSERT_TRUE(info.getFromFile(a.c_str()));
    EXPECT_EQ(r.modTime, info.modTime) << r.seconds;
  }
}

TEST(FileStatInfoTest, FailuresLeaveBothFieldsUnknown) {
  FileStatInfo info;
  // Values other than the unknown marks, so that UINT64_MAX and -1 below can only have been stored
  // by the failed call.
  info.size = 3;
  info.modTime = 4;
  EXPECT_FALSE(info.getFromOpenFile(FileHandleRAII::kInvalid));
  EXPECT_EQ(UINT64_MAX, info.size);
  EXPECT_EQ(-1, info.modTime);
  EXPECT_FALSE(info.updateFileModTime("/nonexistent/x", true)); // modTime -1
  // With a known time set, the failure has to come from the path.
  info.modTime = 10;
  EXPECT_FALSE(info.updateFileModTime("/nonexistent/x", true));
  EXPECT_FALSE(info.getFromFile("/nonexistent/x"));
}

} // namespace

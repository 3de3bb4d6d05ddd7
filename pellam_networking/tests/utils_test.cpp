// File, folder, environment and text helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "TestSupport.h"
#include "pellam_threads.h"
#include "pellam_utils.h"
#include "platform/Platform.h"

namespace fs = std::filesystem;

namespace {

TEST(CreatePathTest, CreatesEveryComponentAndRefusesAFileInTheWay) {
  PnTest::TempDir dir;
  const std::string deep = dir.file("a/b/c");
  EXPECT_FALSE(ZnUtils::createPath(deep.c_str()).isError());
  EXPECT_TRUE(ZnUtils::isDirectory(deep.c_str()));
  EXPECT_FALSE(ZnUtils::createPath(deep.c_str()).isError()); // already there
  PnTest::writeFile(dir.file("file"), "x");
  // "file" is a regular file two levels above the leaf, so the error has to name that component,
  // not the whole path asked for.
  const std::string blocked = dir.file("file/sub/leaf");
  ZnUtils::ErrorCode e = ZnUtils::createPath(blocked.c_str());
  ASSERT_TRUE(e.isError());
  EXPECT_EQ(183, e.getCode());
  EXPECT_EQ(dir.file("file") + " already exists, but is not a valid directory", std::string(e.head()->message));
  EXPECT_STREQ("createPathImpl", e.head()->context);
}

TEST(CreatePathTest, FileFormsLengthsAndEmptyArguments) {
  PnTest::TempDir dir;
  const std::string forFile = dir.file("x/y/name.txt");
  EXPECT_FALSE(ZnUtils::createPathForFile(forFile.c_str()).isError());
  EXPECT_TRUE(ZnUtils::isDirectory(dir.file("x/y").c_str()));
  EXPECT_FALSE(ZnUtils::fileExists(forFile.c_str()));
  EXPECT_FALSE(ZnUtils::createPathForFile("plainname").isError()); // no separator: nothing made
  EXPECT_FALSE(ZnUtils::fileExists("plainname"));
  EXPECT_STREQ("Empty string argument", ZnUtils::createPath("").head()->message);
  std::string base = dir.file("");
  // Pads whatever length the temporary folder has: with a base of 20 characters, 240 are added to
  // reach exactly 260.
  std::string longPath = base + std::string(static_cast<size_t>(260) - base.size(), 'p');
  ASSERT_EQ(260u, longPath.size());
  EXPECT_STREQ("Path length exceeds MAX_PATH", ZnUtils::createPath(longPath.c_str()).head()->message);
  // 259 characters pass, so the limit of 260 is exclusive. The padded component must also fit the
  // 255-byte name limit of common Linux file systems, which holds for a base of four characters or
  // more.
  longPath.pop_back();
  EXPECT_FALSE(ZnUtils::createPath(longPath.c_str()).isError());
}

TEST(FileOpsTest, DeleteMoveRemoveAndList) {
  PnTest::TempDir dir;
  const std::string missing = dir.file("missing");
  // A missing file counts as deleted here, while the strict form reports ENOENT.
  EXPECT_FALSE(ZnUtils::deleteFile(missing.c_str()).isError());
  ZnUtils::ErrorCode strict = ZnUtils::deleteFileStrict(missing.c_str());
  ASSERT_TRUE(strict.isError());
  EXPECT_EQ(ENOENT, strict.getCode());
  PnTest::writeFile(dir.file("a.txt"), "a");
  EXPECT_FALSE(ZnUtils::moveFile(dir.file("a.txt").c_str(), dir.file("b.txt").c_str()).isError());
  EXPECT_EQ("a", PnTest::readFile(dir.file("b.txt")));
  ZnUtils::ErrorCode moved = ZnUtils::moveFile(missing.c_str(), dir.file("c.txt").c_str());
  ASSERT_TRUE(moved.isError());
  EXPECT_EQ(0, std::string(moved.head()->message).rfind(missing + " (", 0));

  // The inner folder makes "full" non-empty, so its removal must fail; "full" stays and is counted
  // by the listing further down.
  ASSERT_FALSE(ZnUtils::createPath(dir.file("full/inner").c_str()).isError());
  ZnUtils::ErrorCode notEmpty = ZnUtils::removeDirectory(dir.file("full").c_str());
  ASSERT_TRUE(notEmpty.isError());
  EXPECT_EQ(ENOTEMPTY, notEmpty.getCode());
  EXPECT_EQ(0, std::string(notEmpty.head()->message).rfind("(" + std::to_string(ENOTEMPTY) + ") ", 0));
  EXPECT_EQ(-1, ZnUtils::removeDirectory("").getCode());

  PnTest::writeFile(dir.file("c.log"), "c");
  ZnUtils::DirectoryListing list;
  ASSERT_TRUE(ZnUtils::listDirectory(list, (dir.path() + "/*.txt").c_str()));
  ASSERT_EQ(1, list.count());
  // Entries come back with the folder in front, and a null pointer marks the end.
  EXPECT_EQ(dir.file("b.txt"), list.nextFile());
  EXPECT_EQ(nullptr, list.nextFile());
  // "*.*" matches "full" too, which has no dot. The same list object is used again, so 3 also
  // shows that the first result was replaced rather than added to, which would give 4.
  ASSERT_TRUE(ZnUtils::listDirectory(list, (dir.path() + "/*.*").c_str()));
  EXPECT_EQ(3, list.count()); // b.txt, c.log, full
  EXPECT_FALSE(ZnUtils::listDirectory(list, (dir.path() + "/nope/*").c_str()));
}

// Only "." and ".." are left out; a leading dot is matched like any other
// character, as names beginning with ".." are listed like the rest.
TEST(FileOpsTest, ListingKeepsNamesThatBeginWithADot) {
  PnTest::TempDir dir;
  for (const char *name : {"..foo", ".b.txt", "a.txt", "...", ".hidden"}) PnTest::writeFile(dir.file(name), "x");
  const struct {
    const char *pattern;
    std::vector<std::string> names;
  } cases[] = {
      {"*", {"...", "..foo", ".b.txt", ".hidden", "a.txt"}},
      {"*.*", {"...", "..foo", ".b.txt", ".hidden", "a.txt"}},
      {"*.txt", {".b.txt", "a.txt"}},
      {"..*", {"...", "..foo"}},
      {"?foo", {}},
  };
  for (const auto &c : cases) {
    ZnUtils::DirectoryListing list;
    // A pattern without a match, such as "?foo" here, still gives true and an empty list; a folder
    // that does not exist gives false.
    ASSERT_TRUE(ZnUtils::listDirectory(list, (dir.path() + "/" + c.pattern).c_str())) << c.pattern;
    // The loop strips the folder and its slash: for a folder "/tmp/d" of 6 characters, the name
    // starts at index 7.
    std::vector<std::string> got;
    while (const char *name = list.nextFile()) got.push_back(std::string(name).substr(dir.path().size() + 1));
    // Directory order is not fixed. Sorting by bytes puts '.' before letters, which is the order
    // of the expected lists.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(c.names, got) << c.pattern;
  }
}

TEST(TempDirectoryTest, FreshPrivateFolderNamedAfterThePrefix) {
  ZnUtils::CharString made;
  ASSERT_EQ(0, ZnUtils::createUniqueTempDirectory(made, nullptr));
  const std::string path = made.c_str();
  EXPECT_EQ(0u, path.rfind(std::string(ZnUtils::getTempDirectory()) + "pellam_tmp_", 0));
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  // The mask drops the file type bits; 0700 leaves access to the owner alone.
  EXPECT_EQ(0700u, st.st_mode & 0777);
  ZnUtils::CharString second;
  ASSERT_EQ(0, ZnUtils::createUniqueTempDirectory(second, nullptr));
  EXPECT_NE(path, second.c_str()); // an existing folder never counts as made
  fs::remove(path);
  fs::remove(second.c_str());
  ZnUtils::CharString none;
  // Folders cannot be made under /proc, even by root, so this fails for every user and must leave
  // the result empty.
  EXPECT_EQ(-1, ZnUtils::createUniqueTempDirectory(none, "/proc/no/such/place/x"));
  EXPECT_TRUE(none.empty());
}

TEST(EnvironmentTest, VariablesSettingsAndWorkFolder) {
  // The preset text shows that a failed lookup leaves the output as it was.
  ZnUtils::CharString value("kept");
  unsetenv("PN_TEST_UNSET");
  EXPECT_FALSE(ZnUtils::getEnvVariable("PN_TEST_UNSET", value));
  EXPECT_STREQ("kept", value.c_str());
  setenv("PN_TEST_SET", "v1", 1);
  ZnUtils::EnvSetting setting("PN_TEST_SET", "default");
  ZnUtils::CharString got;
  setting.get(got);
  EXPECT_STREQ("v1", got.c_str());
  // Changed after the first get(), so the second one can tell a kept value from a fresh lookup.
  setenv("PN_TEST_SET", "v2", 1);
  setting.get(got);
  EXPECT_STREQ("v1", got.c_str()); // read once
  ZnUtils::EnvSetting fallback("PN_TEST_UNSET", "default");
  fallback.get(got);
  EXPECT_STREQ("default", got.c_str());
}

TEST(TextTest, ParseIntAndErrnoText) {
  const struct {
    const char *text;
    bool ok;
    int value;
  } cases[] = {{"42", true, 42},          {"-7", true, -7},  {"+8", true, 8},
               {" 1", false, 0},          {"12ab", false, 0}, {"2147483648", false, 0},
               {"-2147483648", true, INT32_MIN}, {"", false, 0}};
  for (const auto &c : cases) {
    // 99 is none of the expected values, so it reveals whether a refused text still wrote to the
    // output. 2147483648 is one past INT32_MAX and is refused; -2147483648 just fits.
    int v = 99;
    EXPECT_EQ(c.ok, ZnUtils::parseInt(v, c.text)) << c.text;
    EXPECT_EQ(c.ok ? c.value : 99, v) << c.text;
  }
  EXPECT_STREQ("(0) ", ZnUtils::getErrnoText(0).c_str());
  EXPECT_EQ(std::string("(2) ") + std::strerror(ENOENT), ZnUtils::getErrnoText(ENOENT).c_str());
}

TEST(TimeTest, PreciseTimeIsWallClock) {
  const ZnUtils::PreciseTime t = ZnUtils::getSystemTimePrecise();
  // A clock counting from boot would stay far below this bound.
  EXPECT_GT(t.seconds, 1700000000);
  EXPECT_GE(t.nanoseconds, 0);
  EXPECT_LT(t.nanoseconds, 1000000000);
}

} // namespace

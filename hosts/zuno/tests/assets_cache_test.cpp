// The asset cache folder in a shared temporary folder: what an earlier
// entry of its name must be before it is used.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "zuno/dr/Services.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a fresh folder and points TMPDIR at it, so the expected cache path lies inside
// and entries can be planted there without touching the real temporary folder.
class AssetsCacheFolder : public ::testing::Test {
protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X's in place.
    char dir[] = "/tmp/zuno_assets_test_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    tmp_ = dir;
    // An inherited setting must not decide which folder the tests see.
    unsetenv("ZUNO_ASSETS_CACHE_FOLDER");
    setenv("TMPDIR", tmp_.c_str(), 1);
    folder_ = tmp_ + "/zuno_assets_" + std::to_string(geteuid());
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    std::error_code ignored;
    fs::remove_all(tmp_, ignored);
  }
  std::string tmp_, folder_;
};

TEST_F(AssetsCacheFolder, IsMadeForThisUserAloneWhateverTheUmask) {
  // This mask takes away the owner's write bit too: a plain mkdir with 0700 would give 0500, so
  // the 0700 expected below cannot come from mkdir's mode alone.
  const mode_t old = umask(0277);
  std::string folder;
  const ZnUtils::ErrorCode error = Zuno::prepareAssetsCacheFolder(folder, true);
  // Restored before the first assertion, since a failing ASSERT returns at once and the umask
  // belongs to the whole process.
  umask(old);
  ASSERT_FALSE(error) << error.getText().c_str();
  EXPECT_EQ(folder, folder_);
  struct stat st;
  // lstat does not follow links, so a symbolic link to a directory would fail the S_ISDIR check.
  ASSERT_EQ(lstat(folder_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // 07777 also covers the setuid, setgid and sticky bits, which must be clear.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // Used again as it is; named without being made when asked so.
  EXPECT_FALSE(Zuno::prepareAssetsCacheFolder(folder, true));
  char buffer[1024];
  ASSERT_TRUE(Zuno::getAssetsCacheFolder(buffer, sizeof buffer, false));
  EXPECT_EQ(std::string(buffer), folder_);
  EXPECT_FALSE(Zuno::getAssetsCacheFolder(buffer, 8, true)) << "too small a buffer";
}

// Entries another user could have planted are refused by name and reason,
// and nothing is made or changed through them.
TEST_F(AssetsCacheFolder, RefusesEntriesThatAreNotAPrivateDirectory) {
  const std::string elsewhere = tmp_ + "/elsewhere";
  fs::create_directory(elsewhere);
  struct Case {
    const char *name;
    void (*plant)(const std::string &folder, const std::string &elsewhere);
    const char *reason;
  };
  // Lambdas without captures convert to the plain function pointer, which is why both paths are
  // passed as arguments. The directory cases call chmod after mkdir because the umask may remove
  // bits from mkdir's mode.
  const Case cases[] = {
      {"symlink to a directory", [](const std::string &f, const std::string &e) { fs::create_directory_symlink(e, f); },
       "a symbolic link"},
      {"dangling symlink", [](const std::string &f, const std::string &e) { fs::create_directory_symlink(e + "/none", f); },
       "a symbolic link"},
      {"regular file", [](const std::string &f, const std::string &) { std::ofstream(f) << "x"; },
       "another kind of file"},
      {"directory others may enter", [](const std::string &f, const std::string &) { mkdir(f.c_str(), 0755); chmod(f.c_str(), 0755); },
       "mode 0755"},
      {"directory others may write", [](const std::string &f, const std::string &) { mkdir(f.c_str(), 0700); chmod(f.c_str(), 01777); },
       "mode 1777"},
  };
  for (const Case &c : cases) {
    std::error_code ignored;
    // Clears the entry of the case before. For a symbolic link remove_all deletes the link and
    // leaves its target, so elsewhere survives for the next case.
    fs::remove_all(folder_, ignored);
    c.plant(folder_, elsewhere);
    std::string folder;
    const ZnUtils::ErrorCode error = Zuno::prepareAssetsCacheFolder(folder, true);
    ASSERT_TRUE(error) << c.name;
    const std::string text = error.getText().c_str();
    EXPECT_NE(text.find(folder_), std::string::npos) << c.name << ": " << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << c.name << ": " << text;
    char buffer[1024];
    // Both forms must refuse: the one that may make the folder and the one that just names it.
    EXPECT_FALSE(Zuno::getAssetsCacheFolder(buffer, sizeof buffer, true)) << c.name;
    EXPECT_FALSE(Zuno::getAssetsCacheFolder(buffer, sizeof buffer, false)) << c.name;
  }
  // Following the dangling link would have made "none" in here.
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(AssetsCacheFolder, RefusesADirectoryOfAnotherUser) {
  if (geteuid() != 0)
    GTEST_SKIP() << "only root can give a folder to another user";
  // The mode is the accepted 0700, so the owner is the one thing left to refuse.
  ASSERT_EQ(mkdir(folder_.c_str(), 0700), 0);
  // A numeric id needs no account of that number on the machine.
  ASSERT_EQ(chown(folder_.c_str(), 65534, 65534), 0);
  std::string folder;
  const ZnUtils::ErrorCode error = Zuno::prepareAssetsCacheFolder(folder, true);
  ASSERT_TRUE(error);
  EXPECT_NE(std::string(error.getText().c_str()).find("belongs to user 65534"), std::string::npos)
      << error.getText().c_str();
}

} // namespace

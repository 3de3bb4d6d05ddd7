/*
 * Checks text conversion, path handling, frame file names, folder listing and file queries, mostly
 * with tables of inputs and expected results. Pure string functions are called directly, while
 * tests that need real files use a fixture that makes a fresh temporary folder for each test. Many
 * tables pin down corner cases such as empty or null input, buffers that are too small and both
 * kinds of slash. The query test changes the working directory of the whole process and has to put
 * it back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "znutils/core/FileList.h"
#include "znutils/core/FileQueries.h"
#include "znutils/core/FrameFileNames.h"
#include "znutils/core/Paths.h"
#include "znutils/core/Utf8Conversion.h"
#include "znutils/core/platform/FileSystem.h"
#include "znutils/testing/ScopedEnvironment.h"
#include "znutils/testing/TempDir.h"

namespace ZnUtils {
namespace {

// The first call, without a buffer, only measures; the second converts and must report the same
// length. Lengths leave out the terminator, so the buffer is larger and the string is cut back to
// n afterwards.
std::u16string toUtf16(const std::string &text) {
  int32_t n = utf8ToUtf16(text.c_str(), nullptr, 0);
  std::u16string out(static_cast<size_t>(n) + 2, u'\0');
  EXPECT_EQ(utf8ToUtf16(text.c_str(), out.data(), n + 2), n);
  out.resize(static_cast<size_t>(n));
  return out;
}

// Measures first and then converts, with one extra byte for the terminator.
std::string toUtf8(const std::u16string &text) {
  int32_t n = utf16ToUtf8(text.c_str(), nullptr, 0);
  std::string out(static_cast<size_t>(n) + 1, '\0');
  EXPECT_EQ(utf16ToUtf8(text.c_str(), out.data(), n + 1), n);
  out.resize(static_cast<size_t>(n));
  return out;
}

TEST(Utf8Conversion, InvalidBytesSurviveTheRoundTrip) {
  struct Case {
    const char *name;
    std::string utf8;
    std::u16string utf16;
  };
  // A byte that is not part of valid UTF-8 becomes the pair 0xDBC0, 0xDC00 + byte, so 0xFF gives
  // 0xDCFF. These pairs are the code points from U+100000 on. Text that really encodes U+100000 is
  // therefore escaped byte by byte too, or it would come back as a single byte 0.
  const Case cases[] = {
      {"stray 0xFF", "A\xFF" "B", {0x41, 0xDBC0, 0xDCFF, 0x42}},
      {"over-long slash", "\xC0\xAF", {0xDBC0, 0xDCC0, 0xDBC0, 0xDCAF}},
      {"emoji", "\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
      {"two-byte", "\xC3\xA9", {0xE9}},
      {"truncated sequence", "\xE2\x82", {0xDBC0, 0xDCE2, 0xDBC0, 0xDC82}},
      {"escape range encoded", "\xF4\x80\x80\x80", {0xDBC0, 0xDCF4, 0xDBC0, 0xDC80, 0xDBC0, 0xDC80,
                                                    0xDBC0, 0xDC80}},
      {"above U+10FFFF", "\xF4\x90\x80\x80", {0xDBC0, 0xDCF4, 0xDBC0, 0xDC90, 0xDBC0, 0xDC80,
                                              0xDBC0, 0xDC80}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(toUtf16(c.utf8), c.utf16);
    EXPECT_EQ(toUtf8(c.utf16), c.utf8);
  }
}

TEST(Utf8Conversion, OutputThatDoesNotFitEndsTheConversion) {
  char16_t small[3];
  // Three units hold two characters and the terminator. The return value counts what was written,
  // not what would have been needed.
  EXPECT_EQ(utf8ToUtf16("abcdef", small, 3), 2);
  EXPECT_EQ(small[2], 0);
  // A pair never splits: with room for one unit only, the emoji ends it.
  EXPECT_EQ(utf8ToUtf16("a\xF0\x9F\x98\x80", small, 3), 1);
  char bytes[4];
  // Each character takes two bytes. The first fits with its terminator, the second would need five
  // bytes in all, so it is left out whole instead of being cut in half.
  EXPECT_EQ(utf16ToUtf8(u"\u00e9\u00e9", bytes, 4), 2);
  EXPECT_STREQ(bytes, "\xC3\xA9");
  // A lone surrogate is encoded as itself.
  EXPECT_EQ(toUtf8(std::u16string(1, char16_t(0xD800))), "\xED\xA0\x80");
}

TEST(Paths, Normalization) {
  // The first name of a relative path is not taken back by "..": a/../b gives a/b and a/.. stays,
  // while /a/../b gives /b. A leading double slash, "./" or "../" is kept, and a trailing slash
  // goes unless it is the whole path.
  const std::pair<const char *, const char *> cases[] = {
      {"a/b//c", "a/b/c"},
      {"//srv/x/./y", "//srv/x/y"},
      {"c:/dir/../file.txt", "c:/file.txt"},
      {"x/y/z/../../w", "x/w"},
      {"a/b/..", "a"},
      {"a/../b", "a/b"},
      {"a/..", "a/.."},
      {"../../a", "../../a"},
      {"./a/b", "./a/b"},
      {"/a/../b", "/b"},
      {"a/b/", "a/b"},
      {"c:\\", "c:"},
      {"a/b/.", "a/b"},
      {"/", "/"},
      {"", ""},
  };
  for (const auto &[input, expected] : cases) {
    EXPECT_STREQ(getNormalizedPath(input).c_str(), expected) << input;
  }
  EXPECT_STREQ(getNormalizedPath(nullptr).c_str(), "");
}

TEST(Paths, PiecesAndJoins) {
  // A dot in a folder name does not start an extension, only the part after the last dot counts,
  // and a file directly under the root keeps "/" as its directory.
  struct Case {
    const char *path;
    const char *directory;
    const char *name;
    const char *extension;
  };
  const Case cases[] = {
      {"dir.old/file", "dir.old", "file", ""},
      {"file.tar.gz", "", "file.tar.gz", "gz"},
      {"/home/u/mesh.PLY", "/home/u", "mesh.PLY", "PLY"},
      {"/root.obj", "/", "root.obj", "obj"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_STREQ(getFileDirectory(c.path).c_str(), c.directory);
    EXPECT_STREQ(getFileName(c.path).c_str(), c.name);
    EXPECT_STREQ(getFileExtension(c.path).c_str(), c.extension);
  }
  // An absolute second part replaces the first. The second part behaves as if normalized on its
  // own before joining: sub/../f becomes sub/f, whereas normalizing c:/base/sub/../f as one path
  // would give c:/base/f.
  const char *joins[][3] = {
      {"c:/base", "d:/x", "d:/x"},
      {"c:/base", "x/y", "c:/base/x/y"},
      {"c:/base", "sub/../f", "c:/base/sub/f"},
      {"/base", "/abs/f", "/abs/f"},
      {"", "a//b", "a/b"},
      {"a/", "", "a"},
  };
  for (const auto &j : joins) EXPECT_STREQ(joinPaths(j[0], j[1]).c_str(), j[2]) << j[0] << " + " << j[1];

  // A drive letter with a colon is enough, even with no slash after it.
  const std::pair<const char *, bool> absolute[] = {
      {"c:x", true}, {"\\\\srv", true}, {"//srv", true}, {"/usr", true}, {"rel/x", false}, {"", false},
  };
  for (const auto &[text, expected] : absolute) EXPECT_EQ(isAbsolutePath(text), expected) << text;
  EXPECT_FALSE(isAbsolutePath(nullptr));
  EXPECT_TRUE(isRelativePath(CharString()));
}

TEST(Paths, BufferHelpers) {
  // The changes column counts replaced and removed characters together. A separator of 0 yields
  // forward slashes, and a doubled separator at the very start is kept while later ones are
  // merged.
  struct Case {
    const char *input;
    char separator;
    const char *output;
    int32_t changes;
  };
  const Case cases[] = {
      {"a//b\\c", 0, "a/b/c", 2},  // one replaced, one removed
      {"//srv//x", '/', "//srv/x", 1},
      {"\\\\\\x", '\\', "\\\\x", 1},
  };
  for (const Case &c : cases) {
    char buffer[32];
    std::strcpy(buffer, c.input);
    EXPECT_EQ(normalizeSlashes(buffer, c.separator), c.changes) << c.input;
    EXPECT_STREQ(buffer, c.output);
  }
  char buffer[16] = "dir//";
  stripTrailingSeparators(buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "dir");
  std::strcpy(buffer, "/");
  // The lone root slash must stay, since stripping it would leave an empty path.
  stripTrailingSeparators(buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "/");

  std::strcpy(buffer, "base");
  // The component brings its own slash, which must not be doubled.
  appendPathComponent(buffer, "/name", sizeof buffer);
  EXPECT_STREQ(buffer, "base/name");
  appendPathComponent(buffer, "overflowing", sizeof buffer);
  // The full result would take 21 characters; it is cut to the 15 that fit in front of the
  // terminator.
  EXPECT_EQ(std::strlen(buffer), sizeof buffer - 1);
  buffer[0] = '\0';
  // Nothing is put in front when the base is empty, as a slash there would turn a relative name
  // into an absolute one.
  appendPathComponent(buffer, "x", sizeof buffer);
  EXPECT_STREQ(buffer, "x");
}

TEST(FrameFileNames, InsertAndReplace) {
  char result[64];
  // Without an extension the text is appended with no dot, even when one is requested, and a dot
  // in a folder name or at the start of the name is not an extension. In a..b the stem already
  // ends in a dot, so no second one is added.
  const struct {
    const char *name;
    bool dot;
    const char *expected;
  } inserts[] = {
      {"scene.obj", true, "scene.0001.obj"},
      {"scene.obj", false, "scene0001.obj"},
      {"noext", true, "noext0001"},
      {"dir.d/noext", true, "dir.d/noext0001"},
      {"a..b", true, "a.0001.b"},
      {".hidden", true, ".hidden0001"},
  };
  for (const auto &c : inserts) {
    insertBeforeExtension(c.name, "0001", result, sizeof result, c.dot);
    EXPECT_STREQ(result, c.expected) << c.name;
  }
  insertBeforeExtension("scene.obj", "0001", result, 8, true);
  // Eight bytes hold seven characters and the terminator, so the number and extension are cut off.
  EXPECT_STREQ(result, "scene.0");

  // Only the file name is searched, so the # in the folder stays. The dot is added because the
  // text before the mark does not end in one.
  EXPECT_EQ(replacePattern(result, sizeof result, "d#/out_#.bin", "#", "07", true), 1);
  EXPECT_STREQ(result, "d#/out_.07.bin");
  // An empty pattern matches nothing and the name is copied as it is.
  EXPECT_EQ(replacePattern(result, sizeof result, "plain", "", "x", false), 0);
  EXPECT_STREQ(result, "plain");
  // A pattern longer than the name leaves the result empty instead of copying the name.
  EXPECT_EQ(replacePattern(result, sizeof result, "ab", "abc", "x", false), 0);
  EXPECT_STREQ(result, "");
  // A return of 1 does not prove a replacement: here nothing matched, but the copy was cut to
  // three characters.
  EXPECT_EQ(replacePattern(result, 4, "abcdef", "zz", "x", false), 1); // cut
  EXPECT_EQ(replacePattern(result, sizeof result, "abc", "zz", "x", false), 0);

  // A pattern without # gets the number before its extension, and a bare # gives the number alone.
  // Padding 0 drops the number together with its dot, and a padding of 40 is limited to a shorter
  // width.
  const struct {
    const char *pattern;
    int32_t padding;
    const char *expected;
  } frames[] = {
      {"#", 4, "0007"},
      {"out.#.znmesh", 3, "out.007.znmesh"},
      {"out.znmesh", 4, "out.0007.znmesh"},
      {"out#.znmesh", 0, "out.znmesh"},
      {"#", 40, "000000000000000000000000000007"},
  };
  for (const auto &c : frames) {
    makeFrameFileName(c.pattern, c.padding, 7, result, sizeof result, true);
    EXPECT_STREQ(result, c.expected) << c.pattern;
  }
  makeFrameFileName(nullptr, 4, 7, result, sizeof result, true);
  EXPECT_STREQ(result, "");
  // The tool's per-frame output name: the number alone, then inserted.
  char number[32];
  makeFrameFileName("#", 4, 7, number, sizeof number, true);
  insertBeforeExtension("out.znmesh", number, result, sizeof result, true);
  EXPECT_STREQ(result, "out.0007.znmesh");
}

class FolderFixture : public ::testing::Test {
protected:
  // The folder is held in an optional so that its creation falls in SetUp and its destruction in
  // TearDown, once for each test.
  void SetUp() override {
    temp_.emplace("zncore_paths");
    folder_ = temp_->path();
  }
  void TearDown() override { temp_.reset(); }
  // The stream is a temporary, so the file is written and closed by the end of the statement and
  // can be queried at once.
  void touch(const std::string &name, const std::string &text = "x") {
    std::ofstream(folder_ + "/" + name) << text;
  }
  std::optional<ZnTest::TempDir> temp_;
  std::string folder_;
};

TEST_F(FolderFixture, WildcardListing) {
  // The names include near misses: ab.obj.bak contains .obj without ending in it, and ..hidden.obj
  // ends in it but starts with two dots, which keeps it out of the lists.
  for (const char *name : {"a.obj", "b.obj", "c.ply", "..hidden.obj", "ab.obj.bak", "[x].obj"})
    touch(name);
  struct Case {
    const char *pattern;
    std::vector<std::string> names;
    bool found;
  };
  // found says whether the pattern matched anything on disk, which is not the same as getting
  // names: the last row is found and still lists nothing.
  const Case cases[] = {
      {"/*.obj", {"[x].obj", "a.obj", "b.obj"}, true},
      {"\\?.obj", {"a.obj", "b.obj"}, true},
      {"/[x].obj", {"[x].obj"}, true},     // brackets are plain characters
      {"/*", {"[x].obj", "a.obj", "ab.obj.bak", "b.obj", "c.ply"}, true},
      {"/*.none", {}, false},
      {"/..*", {}, true},                 // found, but every entry is skipped
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pattern);
    const std::string pattern = folder_ + c.pattern;
    FileList list;
    EXPECT_EQ(listFiles(list, pattern.c_str()), c.found);
    std::vector<std::string> got;
    // Listed names must start with the folder part exactly as the pattern spelled it, including a
    // backslash as its last separator.
    const std::string prefix = pattern.substr(0, pattern.find_last_of("/\\") + 1);
    for (int32_t i = 0; i < list.getCount(); ++i) {
      std::string name = list.getFile(i);
      // Stops here on a wrong prefix, because cutting off its length would then give a meaningless
      // name.
      ASSERT_EQ(name.rfind(prefix, 0), 0u) << name;
      got.push_back(name.substr(prefix.size()));
    }
    // No listing order is promised, so names are sorted first. A bracket sorts before lower-case
    // letters, which is why [x].obj leads the expected lists.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.names);
    EXPECT_EQ(list.getFile(list.getCount()), nullptr);
    EXPECT_EQ(list.getFile(-1), nullptr);
  }
  // A folder that does not exist gives an empty list rather than an error.
  FileList missing((folder_ + "/nodir/*").c_str());
  EXPECT_TRUE(missing.isEmpty());
  // Appending keeps the earlier names.
  FileList both((folder_ + "/a.obj").c_str());
  EXPECT_TRUE(listFiles(both, (folder_ + "/c.ply").c_str()));
  ASSERT_EQ(both.getCount(), 2);
  EXPECT_EQ(std::string(both.getFile(0)), folder_ + "/a.obj");
  EXPECT_EQ(std::string(both.getFile(1)), folder_ + "/c.ply");
  both.clear();
  EXPECT_TRUE(both.isEmpty());
}

TEST(Wildcards, MatchStarAndQuestionMarkOnly) {
  // A star may match nothing. Matching banana against *a requires the star to be extended past the
  // earlier letters a. Brackets are literal and case matters.
  const struct {
    const char *pattern;
    const char *name;
    bool match;
  } cases[] = {
      {"*", "", true},         {"*.obj", ".obj", true}, {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false}, {"?", "", false},    {"??", "ab", true},
      {"*a", "banana", true},  {"[ab]", "a", false},   {"a*", "A", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Platform::wildcardMatch(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

TEST_F(FolderFixture, FileQueries) {
  touch("five.txt", "12345");
  const std::string name = folder_ + "/five.txt";
  // Built with a backslash on purpose: queries and opening must accept it as a folder separator.
  const std::string backslashed = folder_ + "\\five.txt";
  EXPECT_TRUE(fileExists(name.c_str()));
  EXPECT_TRUE(fileExists(backslashed.c_str()));
  EXPECT_FALSE(fileExists((folder_ + "/none").c_str()));
  EXPECT_EQ(getFileSize(name.c_str()), 5);
  EXPECT_EQ(getFileSize(""), -1);
  EXPECT_EQ(getFileSize(nullptr), -1);
  EXPECT_GT(getFileTime(name.c_str()), 0);
  // A missing file has time 0, unlike the size, where -1 marks failure because 0 is a valid size.
  EXPECT_EQ(getFileTime((folder_ + "/none").c_str()), 0);
  FileStat stat;
  EXPECT_EQ(statUtf8(name.c_str(), &stat), 0);
  EXPECT_EQ(stat.size, 5);
  EXPECT_EQ(statUtf8((folder_ + "/none").c_str(), &stat), 2);

  // The working directory belongs to the whole process, so it is remembered and restored below,
  // before the temporary folder goes away.
  const CharString before = getCurrentDirectory();
  char result[4096];
  EXPECT_EQ(setCurrentDirToFileDir(name.c_str(), result, sizeof result), 1);
  char real[4096];
  // The temporary folder may be reached through symbolic links, while the working directory is
  // reported with links resolved, so the expected path is resolved as well.
  ASSERT_NE(realpath(folder_.c_str(), real), nullptr);
  EXPECT_STREQ(result, real);
  EXPECT_STREQ(getCurrentDirectory().c_str(), real);
  // Failure returns 0 and clears the buffer, which still held the folder from the successful call.
  EXPECT_EQ(setCurrentDirToFileDir("", result, sizeof result), 0);
  EXPECT_STREQ(result, "");
  EXPECT_EQ(setCurrentDirToFileDir((folder_ + "/none/x").c_str(), result, sizeof result), 0);
  ASSERT_EQ(Platform::changeFolder(before.c_str()), 0);

  FILE *file = fopenUtf8(backslashed.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
}

TEST(TempDirectory, FromTmpdirWithoutTrailingSeparators) {
  ZnTest::ScopedEnvironment environment;
  // Trailing separators are all removed, and an empty value falls back to /tmp just as a null one
  // does.
  const std::pair<const char *, const char *> cases[] = {
      {"/var/tmp//", "/var/tmp"}, {"", "/tmp"}, {nullptr, "/tmp"}};
  for (const auto &[value, expected] : cases) {
    environment.set("TMPDIR", value);
    char buffer[64];
    getTempDirectory(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, expected);
  }
}

} // namespace
} // namespace ZnUtils

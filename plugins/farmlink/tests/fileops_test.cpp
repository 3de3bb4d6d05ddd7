// Paths, file operations, text replacement and MD5.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plugins/farmlink/util/FileOps.h"
#include "plugins/farmlink/util/Md5.h"

using namespace Farmlink;

// Compares the path helpers, text replacement, environment expansion and MD5 with literal results,
// and runs the file operations in a fresh directory under /tmp. The file test is one sequence: the
// file it writes is first an obstacle for createPath, then the subject of the time calls and last
// of the deletes, so its steps depend on their order. The expansion test feeds its values through
// the process environment, which later tests in the same run share.
TEST(Paths, NormalizedPaths) {
  // A ".." takes away the part before it, as "C:/a/b/../c" loses b, but a leading ".." or "." in a
  // relative path stays. A rooted path cannot climb past its root, so "/a/../../b" ends as "/b".
  const struct {
    const char *in;
    const char *out;
  } cases[] = {
      {"C:/a/b/../c", "C:/a/c"}, {"a\\.\\b", "a/b"},       {"C:\\a\\.\\b\\", "C:/a/b"},
      {"a/b/./c/..", "a/b"},     {"..\\a", "../a"},        {"../../a/b", "../../a/b"},
      {"C:\\", "C:"},            {"C:\\a\\b\\..", "C:/a"}, {"\\\\srv\\share\\x\\..\\y", "//srv/share/y"},
      {".\\a\\b", "./a/b"},      {"a\\\\\\b", "a/b"},      {"a\\b\\.", "a/b"},
      {"x\\..\\y", "x/y"},       {"../a/../b", "../b"},    {"a\\..", "a/.."},
      {"", ""},                  {"/", "/"},               {"/a/../../b", "/b"},
  };
  for (const auto &c : cases)
    EXPECT_STREQ(getNormalizedPath(c.in).c_str(), c.out) << c.in;
}

TEST(Paths, JoinAndRelativity) {
  // The paths are joined and the result normalized: C:/jobs/../assets/tex.png loses jobs.
  EXPECT_STREQ(joinPaths("C:\\jobs", "..\\assets\\tex.png").c_str(), "C:/assets/tex.png");
  EXPECT_STREQ(joinPaths("C:\\jobs", "D:\\x").c_str(), "D:/x");
  EXPECT_STREQ(joinPaths("/cache/20204", "a/b.png").c_str(), "/cache/20204/a/b.png");
  EXPECT_TRUE(isRelativePath("a/b"));
  EXPECT_TRUE(isRelativePath(nullptr));
  EXPECT_FALSE(isRelativePath("/a"));
  EXPECT_FALSE(isRelativePath("C:x"));
  EXPECT_FALSE(isRelativePath("\\\\srv"));
  EXPECT_TRUE(hasParentComponent("a/../b"));
  EXPECT_TRUE(hasParentComponent(".."));
  // Only a whole component equal to ".." counts; "..b" and "c.." are ordinary names.
  EXPECT_FALSE(hasParentComponent("a/..b/c.."));
}

TEST(FileOps, CreatePathDeleteAndTimes) {
  // mkdtemp writes the final name over the X characters, so this has to be a writable array.
  char dir[] = "/tmp/farmlink_fileops_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string base = dir;
  const std::string file = base + "/cache/a/b/file.exr";
  // An ErrorCode tests false on success. The last component is taken as a file name, so only the
  // directories up to cache/a/b are created.
  EXPECT_FALSE(createPath(file.c_str()));
  struct stat st;
  EXPECT_EQ(stat((base + "/cache/a/b").c_str(), &st), 0);
  EXPECT_NE(stat(file.c_str(), &st), 0); // the file itself is not made
  FILE *f = std::fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("data", f);
  std::fclose(f);
  const std::string blocked = file + "/x";
  const ZnUtils::ErrorCode notADirectory = createPath(blocked.c_str());
  EXPECT_EQ(notADirectory.getCode(), 183);
  // The message names the prefix with the separator that ends it.
  EXPECT_STREQ(notADirectory.getText().c_str(),
               ("[createPathImpl] 183: " + file + "/ already exists, but is not a valid directory").c_str());
  // A directory that cannot be made (its name is longer than a name may
  // be): its prefix, with its separator, and the system's text.
  const std::string tooLongName = base + "/" + std::string(300, 'n') + "/";
  const ZnUtils::ErrorCode cannot = createPath((tooLongName + "file").c_str());
  EXPECT_EQ(cannot.getCode(), ENAMETOOLONG);
  // rfind from position 0 can match only at the start, so this checks the prefix and leaves the
  // system's wording open.
  EXPECT_EQ(std::string(cannot.getText().c_str())
                .rfind("[createPathImpl] " + std::to_string(ENAMETOOLONG) + ": " + tooLongName + " ", 0),
            0u)
      << cannot.getText().c_str();
  // Unlike the ErrorCode calls, setFileTime answers true on success. Time 0 is a real value that
  // must survive the round trip.
  EXPECT_TRUE(setFileTime(file.c_str(), 0));
  EXPECT_EQ(getFileTime(file.c_str()), 0);
  EXPECT_TRUE(setFileTime(file.c_str(), 1700000000));
  EXPECT_EQ(getFileTime(file.c_str()), 1700000000);
  EXPECT_FALSE(deleteFile(file.c_str()));
  EXPECT_FALSE(deleteFile(file.c_str())); // already gone: fine
  EXPECT_STREQ(createPath("").getText().c_str(), "[createPathImpl] -1: Empty string argument");
  // The limit and a step past it: 4095 characters are made, 4096 refused.
  std::string longest = base + "/deep";
  // Stops at 4093 or 4094 characters, depending on the length of the base, and the append below
  // fills the last two or one. The short components stay far from the limit on a single name, so
  // only the total length is tested.
  while (longest.size() + 2 < static_cast<size_t>(kMaxPath) - 1)
    longest += "/d";
  longest.append(static_cast<size_t>(kMaxPath) - 1 - longest.size(), 'f');
  ASSERT_EQ(longest.size(), static_cast<size_t>(kMaxPath) - 1);
  EXPECT_FALSE(createPath(longest.c_str())) << createPath(longest.c_str()).getText().c_str();
  for (size_t length : {static_cast<size_t>(kMaxPath), static_cast<size_t>(kMaxPath) + 10}) {
    const std::string tooLong = longest + std::string(length - longest.size(), 'f');
    EXPECT_STREQ(createPath(tooLong.c_str()).getText().c_str(),
                 "[createPathImpl] -1: Path length exceeds MAX_PATH");
  }
  std::system(("rm -rf " + base).c_str());
}

TEST(Text, ReplaceAllAndEnvironment) {
  ZnUtils::CharString t("aXbXc");
  replaceAll(t, "X", "yy");
  EXPECT_STREQ(t.c_str(), "ayybyyc");
  // An empty pattern must leave the text alone, since it would match at every position.
  replaceAll(t, "", "q");
  EXPECT_STREQ(t.c_str(), "ayybyyc");
  setenv("FARMLINK_T_INNER", "IN", 1);
  setenv("FARMLINK_T_OUTER_IN", "done", 1);
  // The inner reference resolves first: it gives ${FARMLINK_T_OUTER_IN}, which then expands to
  // done.
  ZnUtils::CharString e("x/${FARMLINK_T_OUTER_${FARMLINK_T_INNER}}/y");
  expandEnvVariables(e);
  EXPECT_STREQ(e.c_str(), "x/done/y");
  setenv("FARMLINK_T_LOOP", "${FARMLINK_T_LOOP}", 1);
  ZnUtils::CharString loop("${FARMLINK_T_LOOP}");
  expandEnvVariables(loop); // a value that refers to itself changes nothing
  EXPECT_STREQ(loop.c_str(), "${FARMLINK_T_LOOP}");
  ZnUtils::CharString closedFirst("}${FARMLINK_T_INNER}");
  expandEnvVariables(closedFirst); // a "}" before every "${" ends the expansion
  EXPECT_STREQ(closedFirst.c_str(), "}${FARMLINK_T_INNER}");
  ZnUtils::CharString two("${FARMLINK_T_INNER}-${FARMLINK_T_INNER}");
  expandEnvVariables(two);
  EXPECT_STREQ(two.c_str(), "IN-IN");
}

TEST(Md5, Rfc1321Vectors) {
  // The 62-byte row leaves too little room in its 64-byte block for MD5's padding and length, and
  // the 80-byte row has data in two blocks.
  const struct {
    const char *in;
    const char *hex;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890", "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto &c : cases) {
    char hex[33];
    md5Hex(c.in, static_cast<uint32_t>(std::strlen(c.in)), hex);
    EXPECT_STREQ(hex, c.hex) << c.in;
  }
}

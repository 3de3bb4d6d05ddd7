// The imgprobe tool end to end: fields, samples, digest, failures.

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "TestFiles.h"

using namespace ZnUtils::test;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true; // sanitizers reserve more address space than any limit leaves
#else
constexpr bool kSanitized = false;
#endif

/// The probe's output and exit status; under a limit of its address space
/// in KiB where one is given (0: none).
std::string probe(const std::string &arguments, int64_t addressSpaceKiB = 0) {
  const std::string limit = addressSpaceKiB ? "ulimit -v " + std::to_string(addressSpaceKiB) + "; " : "";
  return capture("(" + limit + ZN_IMGPROBE_PATH + " " + arguments + ") 2>&1; echo \"exit $?\"");
}

void writeGreyTga(const std::string &path, uint8_t value) {
  Bytes b;
  b.u8(0).u8(0).u8(3).le16(0).le16(0).u8(0).le16(0).le16(0).le16(2).le16(1).u8(8).u8(0x20);
  b.raw({value, 200});
  writeFile(path, b.data);
}

} // namespace

TEST(ImgProbe, PrintsInfoSamplesAndAStableDigest) {
  const std::string path = scratchPath("probe.tga");
  writeGreyTga(path, 51);
  const std::string out = probe("--pixel 0,0 -p 5,5 '" + path + "'");
  EXPECT_NE(out.find("format 7 .TGA\n"), std::string::npos) << out;
  EXPECT_NE(out.find("width 2\nheight 1\nbitsPerPixel 8\nchannels 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("writes packed 2 float 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("pixel 0 0 0.2 0.2 0.2 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("pixel 5 5 outside\n"), std::string::npos) << out;
  EXPECT_NE(out.find("exit 0"), std::string::npos);
  const size_t at = out.find("digest ");
  ASSERT_NE(at, std::string::npos);
  const std::string digest = out.substr(at, 24);
  EXPECT_EQ(probe("'" + path + "'").find(digest) != std::string::npos, true);
  writeGreyTga(path, 52);
  EXPECT_EQ(probe("'" + path + "'").find(digest), std::string::npos);
}

TEST(ImgProbe, ReportsLoaderErrorsAndUnknownExtensions) {
  const std::string bad = scratchPath("bad.psd");
  writeFile(bad, Bytes().text("8BPS").data);
  EXPECT_EQ(probe("'" + bad + "'"), "imgprobe: cannot load \"" + bad + "\": 3: error in file format\nexit 1\n");
  EXPECT_NE(probe("'" + scratchPath("x.unknown") + "'").find("no loader for"), std::string::npos);
  EXPECT_NE(probe("").find("imgprobe: missing FILE\n"), std::string::npos);
  // A file that cannot be opened is named once, with the system's reason,
  // and nothing goes to standard output.
  const std::string missing = scratchPath("missing.png");
  const std::string quoted = "'" + missing + "'";
  const std::string err = capture(std::string(ZN_IMGPROBE_PATH) + " " + quoted + " 2>&1 >/dev/null");
  EXPECT_EQ(err.rfind("imgprobe: cannot open \"" + missing + "\": ", 0), 0u) << err;
  EXPECT_NE(err.find("No such file or directory"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(capture(std::string(ZN_IMGPROBE_PATH) + " " + quoted + " 2>/dev/null"), "");
}

TEST(ImgProbe, RefusesImagesAboveItsPixelLimitBeforeStoringThem) {
  const std::string tga = scratchPath("limit.tga");
  writeGreyTga(tga, 51);
  EXPECT_EQ(probe("--max-pixels 1 '" + tga + "'"),
            "imgprobe: cannot load \"" + tga + "\": 2 x 1 pixels exceed the limit of --max-pixels 1\nexit 1\n");
  EXPECT_NE(probe("--max-pixels 2 '" + tga + "'").find("size 2 1\n"), std::string::npos);
  // By default: a whole 1-bit image one row past 8192 x 8192 (an 8 KB
  // file), refused within a memory limit its 1.3 GB of pixels would break.
  const std::string rows(8193 * (1 + 8192 / 8), '\0');
  const std::string png = scratchPath("limit.png");
  writeFile(png, pngFile(8192, 8193, 1, 0, zlibBytes(rows)).data);
  EXPECT_EQ(probe("'" + png + "'", kSanitized ? 0 : 512 << 10),
            "imgprobe: cannot load \"" + png + "\": 8192 x 8193 pixels exceed the limit of --max-pixels 67108864\nexit 1\n");
}

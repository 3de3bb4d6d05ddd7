// Running out of memory ends a conversion with an "Out of memory" error and
// a clean exit code, for every big-mesh reader and with or without a
// simplified preview; nothing half-written is left and an existing output
// stays as it was. The tool runs in a child whose address space is limited.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "znutils/testing/Command.h"
#include "znutils/testing/Files.h"
#include "znutils/testing/TempDir.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true; // sanitizers reserve more address space than any limit leaves
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

/// The child's address space: the tool starts in about 10 MB.
constexpr int kLimitKiB = 24 * 1024;
/// Grid sides: the big one needs well over the limit, the small one well under.
constexpr int kBigSide = 600;
constexpr int kSmallSide = 20;

// Grid meshes of side x side vertices and 2 (side - 1)^2 triangles, one
// writer per input kind.
using GridWriter = std::function<void(FILE *, int)>;

template <class F> void eachTriangle(int side, F f) {
  for (int y = 0; y + 1 < side; ++y)
    for (int x = 0; x + 1 < side; ++x) {
      const int a = y * side + x, b = a + 1, c = a + side, d = c + 1;
      f(a, b, d);
      f(a, d, c);
    }
}

float height(int x, int y) { return 0.01f * static_cast<float>((x * 7 + y * 13) % 17); }

template <class T> void put(FILE *f, T v) { std::fwrite(&v, sizeof v, 1, f); }

void writePly(FILE *f, int side) {
  const int faces = 2 * (side - 1) * (side - 1);
  std::fprintf(f, "ply\nformat binary_little_endian 1.0\nelement vertex %d\nproperty float x\nproperty float y\n"
                  "property float z\nelement face %d\nproperty list uchar int vertex_indices\nend_header\n",
               side * side, faces);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      put(f, float(x));
      put(f, float(y));
      put(f, height(x, y));
    }
  eachTriangle(side, [f](int a, int b, int c) {
    put<uint8_t>(f, 3);
    put<int32_t>(f, a);
    put<int32_t>(f, b);
    put<int32_t>(f, c);
  });
}

void writeObj(FILE *f, int side) {
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      std::fprintf(f, "v %d %d %g\n", x, y, height(x, y));
  eachTriangle(side, [f](int a, int b, int c) { std::fprintf(f, "f %d %d %d\n", a + 1, b + 1, c + 1); });
}

void writeClassicGeo(FILE *f, int side) {
  const int faces = 2 * (side - 1) * (side - 1);
  std::fprintf(f, "PGEOMETRY V5\nNPoints %d NPrims %d\nNPointGroups 0 NPrimGroups 0\n"
                  "NPointAttrib 0 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\n",
               side * side, faces);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      std::fprintf(f, "%d %d %g 1\n", x, y, height(x, y));
  std::fprintf(f, "Run %d Poly\n", faces);
  eachTriangle(side, [f](int a, int b, int c) { std::fprintf(f, " 3 < %d %d %d\n", a, b, c); });
  std::fprintf(f, "beginExtra\nendExtra\n");
}

void writeFluidBin(FILE *f, int side) {
  put<uint32_t>(f, 0xDADADADA);
  put<uint32_t>(f, 4);
  put<uint32_t>(f, 0xCCCCCCCC);
  put<int32_t>(f, side * side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      put(f, float(x));
      put(f, float(y));
      put(f, height(x, y));
    }
  put<int32_t>(f, 2 * (side - 1) * (side - 1));
  eachTriangle(side, [f](int a, int b, int c) {
    put<int32_t>(f, a);
    put<int32_t>(f, b);
    put<int32_t>(f, c);
  });
  put<uint32_t>(f, 0xDEDEDEDE);
}

struct InputKind {
  const char *extension;
  GridWriter write;
};

const InputKind kKinds[] = {
    {".ply", writePly}, {".obj", writeObj}, {".geo", writeClassicGeo}, {".bin", writeFluidBin}};

class OutOfMemory : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<ZnTest::TempDir>("tessaconv-oom");
    for (const InputKind &k : kKinds) {
      write(input("big", k.extension), k.write, kBigSide);
      write(input("small", k.extension), k.write, kSmallSide);
    }
  }
  static void TearDownTestSuite() { dir_.reset(); }

  void SetUp() override {
    if (kSanitized)
      GTEST_SKIP() << "address-space limits do not work under sanitizers";
  }

  static std::string input(const char *size, const char *extension) {
    return dir_->file(std::string(size) + extension);
  }
  static void write(const std::string &path, const GridWriter &writer, int side) {
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    writer(f, side);
    ASSERT_EQ(std::fclose(f), 0) << path;
  }

  /// The tool on one thread with the address space limited; its output,
  /// standard error included, lands in `log`.
  static ZnTest::CommandResult runLimited(const std::string &arguments, std::string &log) {
    const std::string logPath = dir_->file("log.txt");
    const std::string cmd = "ulimit -v " + std::to_string(kLimitKiB) + " && ZUNO_NUM_THREADS=1 exec '" +
                            ZN_TESSACONV_PATH + "' " + arguments + " > '" + logPath + "' 2>&1";
    ZnTest::CommandResult result = ZnTest::runCommand(cmd);
    std::ifstream in(logPath, std::ios::binary);
    log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return result;
  }

  /// Files of the folder whose names start with `prefix` (temporaries).
  static int countFiles(const std::string &prefix) {
    const std::string cmd = "cd '" + dir_->path() + "' && ls -a | grep -c '^" + prefix + "' || true";
    return std::stoi(ZnTest::runCommand(cmd).output);
  }

  static std::unique_ptr<ZnTest::TempDir> dir_;
};

std::unique_ptr<ZnTest::TempDir> OutOfMemory::dir_;

struct Case {
  const char *extension;
  const char *previewType; ///< face_sampling runs no simplifier
  bool append;             ///< onto an existing output
};

TEST_F(OutOfMemory, EndsWithAnErrorAndKeepsTheOldOutput) {
  const Case cases[] = {
      {".ply", "face_sampling", false}, {".ply", "clustering", false}, {".ply", "clustering", true},
      {".obj", "face_sampling", false}, {".obj", "clustering", false}, {".obj", "combined", true},
      {".geo", "face_sampling", false}, {".geo", "clustering", false},
      {".bin", "face_sampling", false}, {".bin", "clustering", true},
  };
  for (const Case &c : cases) {
    const std::string label = std::string(c.extension) + " " + c.previewType + (c.append ? " -append" : "");
    SCOPED_TRACE(label);
    const std::string output = dir_->file("out.znmesh");
    std::string log;
    // The old output: the small grid converts within the same limit.
    ASSERT_EQ(runLimited("'" + input("small", c.extension) + "' '" + output + "'", log).exitCode, 0) << log;
    const std::vector<uint8_t> before = ZnTest::readFile(output);
    ASSERT_FALSE(before.empty());

    const ZnTest::CommandResult run =
        runLimited("'" + input("big", c.extension) + "' '" + output + "' -previewType " + c.previewType +
                       (c.append ? " -append" : ""),
                   log);
    EXPECT_NE(run.exitCode, 0) << log;
    EXPECT_NE(run.exitCode, -1) << "the tool did not exit by itself\n" << log; // a signal, as from abort()
    EXPECT_NE(log.find("Out of memory"), std::string::npos) << log;
    EXPECT_EQ(countFiles("out.znmesh."), 0) << "a temporary output was left";
    EXPECT_TRUE(ZnTest::readFile(output) == before) << "the old output changed";
  }
}

} // namespace

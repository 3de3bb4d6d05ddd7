// Reading a paged binary JSON geometry file of 1,000,000 points (a 1000 x
// 1000 grid of quads) with 10 primitive groups and 10 point groups.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "znutils/readers/geo/GABinaryInterface.h"
#include "znutils/testing/TempDir.h"

namespace {

// Builds a tagged binary JSON geometry stream in memory, saves it once, and times a fresh reader
// loading that file on each iteration. The writer appends to one byte string, so the order of the
// calls is the order of the stream, and each opened array has to be closed by hand. The generator
// first writes the counts, then the vertex-to-point table, the positions, the quads and the
// groups, all derived from one side length so that they agree. File size and peak memory are
// reported after the loop.
struct Writer {
  std::string b;
  void byte(int v) { b.push_back(static_cast<char>(v)); }
  // Counts up to 240 take one byte; larger ones take 0xF4 and four bytes, lowest first, so 1000
  // becomes F4 E8 03 00 00. A count must fit in 32 bits; the largest here is 3,992,004.
  void length(uint64_t n) {
    if (n <= 240) {
      byte(static_cast<int>(n));
      return;
    }
    byte(0xF4);
    for (int i = 0; i < 4; ++i)
      byte(static_cast<int>((n >> (8 * i)) & 0xFF));
  }
  void str(const char *s) {
    byte(0x27);
    length(std::strlen(s));
    b += s;
  }
  void i32(int32_t v) {
    byte(0x13);
    raw32(static_cast<uint32_t>(v));
  }
  void raw32(uint32_t u) {
    for (int i = 0; i < 4; ++i)
      byte(static_cast<int>((u >> (8 * i)) & 0xFF));
  }
  void open() { byte(0x5B); }
  void close() { byte(0x5D); }
  // One element tag and one count serve the whole array, so the elements follow as bare four-byte
  // values, unlike i32, which tags each number.
  void uniformInts(const std::vector<int32_t> &v) {
    byte(0x40);
    byte(0x13);
    length(v.size());
    for (int32_t x : v)
      raw32(static_cast<uint32_t>(x));
  }
  void uniformFloats(const std::vector<float> &v) {
    byte(0x40);
    byte(0x19);
    length(v.size());
    for (float f : v) {
      uint32_t u;
      std::memcpy(&u, &f, 4);
      raw32(u);
    }
  }
};

constexpr int kSide = 1000;
constexpr int kGroups = 10;

std::string makeFile() {
  const int points = kSide * kSide;
  const int quads = (kSide - 1) * (kSide - 1);
  Writer w;
  // The explicit length must match the literal: one escaped byte and four letters.
  w.b = std::string("\x7FNSJb", 5);
  w.open();
  w.str("pointcount");
  w.i32(points);
  w.str("vertexcount");
  // Quads share points but not vertices: 998,001 quads have 3,992,004 vertices over 1,000,000
  // points.
  w.i32(quads * 4);
  w.str("primitivecount");
  w.i32(quads);
  w.str("topology");
  w.open();
  w.str("pointref");
  w.open();
  w.str("indices");
  std::vector<int32_t> ref;
  ref.reserve(static_cast<size_t>(quads) * 4);
  // Corners go round the quad, so the first one gives points 0, 1, 1001, 1000.
  for (int y = 0; y + 1 < kSide; ++y)
    for (int x = 0; x + 1 < kSide; ++x)
      for (int c : {y * kSide + x, y * kSide + x + 1, (y + 1) * kSide + x + 1, (y + 1) * kSide + x})
        ref.push_back(c);
  w.uniformInts(ref);
  w.close();
  w.close();
  w.str("attributes");
  w.open();
  w.str("pointattributes");
  w.open();
  w.open();
  w.open();
  w.str("name");
  w.str("P");
  w.close();
  w.open();
  w.str("size");
  w.i32(3);
  w.str("storage");
  w.str("fpreal32");
  w.str("values");
  w.open();
  w.str("pagesize");
  w.i32(1024);
  w.str("rawpagedata");
  std::vector<float> raw;
  raw.reserve(static_cast<size_t>(points) * 3);
  for (int i = 0; i < points; ++i)
    for (float f : {float(i % kSide), float(i / kSide), 0.0f})
      raw.push_back(f);
  w.uniformFloats(raw);
  w.close();
  w.close();
  w.close();
  w.close();
  w.close();
  w.str("primitives");
  w.open();
  w.open();
  w.open();
  w.str("type");
  w.str("run");
  w.str("runtype");
  w.str("Poly");
  w.close();
  w.open();
  for (int q = 0; q < quads; ++q) {
    w.open();
    // These are vertex numbers, not point numbers: quad 1 has vertices 4 to 7, the slots where its
    // corners were pushed into ref.
    w.uniformInts({4 * q, 4 * q + 1, 4 * q + 2, 4 * q + 3});
    w.close();
  }
  w.close();
  w.close();
  w.close();
  for (const char *key : {"primitivegroups", "pointgroups"}) {
    const int n = std::strcmp(key, "pointgroups") == 0 ? points : quads;
    w.str(key);
    w.open();
    for (int g = 0; g < kGroups; ++g) {
      w.open();
      w.open();
      w.str("name");
      w.str(("g" + std::to_string(g)).c_str());
      w.close();
      w.open();
      w.str("selection");
      w.open();
      w.str("unordered");
      w.open();
      w.str("boolRLE");
      // The division rounds down: 998,001 quads give runs of 99,800, which leaves the last quad in
      // no group.
      const int run = n / kGroups;
      w.uniformInts({g * run, 0, run, 1, n, 0});
      w.close();
      w.close();
      w.close();
      w.close();
    }
    w.close();
  }
  w.close();
  return w.b;
}

void BM_ReadPagedBinaryJson(benchmark::State &state) {
  const ZnTest::TempDir scratch("zn_geo_bench");
  const std::string bytes = makeFile();
  const std::string path = scratch.write("paged.bgeo", bytes);
  for (auto _ : state) {
    ZnUtils::BGA::GASimpleInterface reader;
    ZnUtils::ErrorCode e = reader.init(path.c_str(), 1.0f, 0, -1.0f, 0, 1, 24.0f, 9973, 0, 1, 0.0f, 0, 1.0f, 20000, 0);
    if (e)
      state.SkipWithError("read failed");
    benchmark::DoNotOptimize(reader.getNumVoxels());
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1048576.0;
  // Linux gives ru_maxrss in KiB. It is the peak of the whole process, so building the file counts
  // too.
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_ReadPagedBinaryJson)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

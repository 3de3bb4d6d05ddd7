// Whole-process conversion of a generated grid of 2237 x 2237 vertices
// (2236^2 quads, 9,999,392 triangles), as binary PLY and as OBJ, to znmesh,
// next to its peers in the same run. Each round runs, one after the other:
// tessaconv (the build's, or the one ZN_BENCH_TOOL names); the baseline
// tessaconv when ZN_BENCH_BASELINE names one (an older build); `pigz -6` with the tool's worker count over the very bytes
// the tool deflates (every compressed channel of the written file, inflated,
// in file order); and a third-party converter rewriting the input as PLY
// (left out with ZN_BENCH_NO_PEER set).
// Counters are medians of the rounds (3, or ZN_BENCH_ROUNDS): wall times,
// peak resident memory (also per triangle) and the ratios between them; the
// `_paired` ratios are the medians of each round's own ratio. A third benchmark converts the
// PLY with one worker and with eight, alternately, for the speed-up.
//
// Outside the timed runs the benchmark checks that everybody did the same
// work, and fails otherwise: every round's output is the same bytes as the
// first conversion's (not the baseline's: the file records the command line
// that wrote it, the baseline's path included); pigz's output inflates to
// exactly the bytes it was given; the converter's PLY has the input's face
// count and at least its vertex count (its OBJ import gives every face
// corner a vertex of its own, so up to three per face). The inputs are
// written before anything is timed, in a scratch folder removed at exit.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/ChildRun.h"
#include "bench/support/GridPly.h"
#include "bench/support/Scratch.h"
#include "znutils/meshfile/DefMeshFile.h"
#include "znutils/meshfile/MeshFormat.h"
#include "znutils/meshfile/MeshVoxel.h"

namespace {

using ZnBench::ScratchDir;

constexpr int kGridSide = 2237;
constexpr int64_t kGridVertices = int64_t(kGridSide) * kGridSide;
constexpr int64_t kGridTriangles = int64_t(kGridSide - 1) * (kGridSide - 1) * 2;
constexpr int kDefaultRounds = 3;

// Rounds of each benchmark: ZN_BENCH_ROUNDS, or 3. A machine shared with
// other work needs more for medians that settle.
int rounds() {
  const char *n = std::getenv("ZN_BENCH_ROUNDS");
  return n && std::atoi(n) > 0 ? std::atoi(n) : kDefaultRounds;
}

// The third-party converter runs in every round unless ZN_BENCH_NO_PEER is
// set: it takes some ten times as long as the rest of a round.
bool runPeer() {
  const char *n = std::getenv("ZN_BENCH_NO_PEER");
  return !(n && *n);
}

const std::string &inputPly() {
  static const std::string path = [] {
    const std::string p = ScratchDir::file("grid.ply");
    return ZnBench::writeGridPly(p, kGridSide) ? p : std::string();
  }();
  return path;
}

const std::string &inputObj() {
  static const std::string path = [] {
    const std::string p = ScratchDir::file("grid.obj");
    return ZnBench::writeGridObj(p, kGridSide) ? p : std::string();
  }();
  return path;
}

std::string toolPath() {
  const char *p = std::getenv("ZN_BENCH_TOOL");
  return p && *p ? p : ZN_TESSACONV_PATH;
}

// The worker count tessaconv uses.
int toolThreads() {
  const char *n = std::getenv("ZUNO_NUM_THREADS");
  if (n && std::atoi(n) > 0)
    return std::atoi(n);
  const unsigned h = std::thread::hardware_concurrency();
  return h ? int(h) : 1;
}

struct Timed {
  double seconds = 0;
  long peakKb = 0;
  bool ok = false;
};

Timed timeChild(const std::vector<std::string> &args, const char *outPath = nullptr) {
  Timed t;
  const auto start = std::chrono::steady_clock::now();
  t.ok = ZnBench::runChild(args, &t.peakKb, outPath);
  t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return t;
}

/// The medians of a child's rounds.
struct Rounds {
  std::vector<double> seconds, peakMiB;
  void add(const Timed &t) {
    seconds.push_back(t.seconds);
    peakMiB.push_back(double(t.peakKb) / 1024.0);
  }
  double s() const { return ZnBench::median(seconds); }
  double mib() const { return ZnBench::median(peakMiB); }
};

bool sameFiles(const std::string &a, const std::string &b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb)
    return false;
  std::vector<char> ba(1 << 20), bb(1 << 20);
  for (;;) {
    fa.read(ba.data(), std::streamsize(ba.size()));
    fb.read(bb.data(), std::streamsize(bb.size()));
    if (fa.gcount() != fb.gcount() || std::memcmp(ba.data(), bb.data(), size_t(fa.gcount())) != 0)
      return false;
    if (fa.gcount() == 0)
      return true;
  }
}

/// Writes the data of every compressed channel of the znmesh file, inflated,
/// in file order: the bytes the tool deflated. False when it cannot.
bool writeDeflatedBytes(const std::string &znmesh, const std::string &out) {
  ZnUtils::DefMeshFile file;
  if (file.init(znmesh.c_str()))
    return false;
  FILE *f = std::fopen(out.c_str(), "wb");
  if (!f)
    return false;
  bool ok = true;
  for (int frame = 0; ok && frame < file.getNumFrames(); ++frame) {
    file.setCurrentFrame(float(frame));
    for (int i = 0; ok && i < file.getNumVoxels(); ++i) {
      ZnUtils::MeshVoxel *voxel = file.getVoxel(i, nullptr);
      if (!voxel) {
        ok = false;
        break;
      }
      for (int32_t c = 0; ok && c < voxel->numChannels; ++c) {
        const ZnUtils::MeshChannel &ch = voxel->channels[c];
        if ((ch.flags & ZnUtils::kChannelCompressed) && ch.dataSize() > 0)
          ok = std::fwrite(ch.data, 1, ch.dataSize(), f) == ch.dataSize();
      }
      file.releaseVoxel(voxel, nullptr);
    }
  }
  return std::fclose(f) == 0 && ok;
}

/// True when the gzip file inflates to exactly the bytes of `raw`.
bool gunzipsTo(const std::string &gz, const std::string &raw) {
  std::ifstream in(gz, std::ios::binary), expect(raw, std::ios::binary);
  if (!in || !expect)
    return false;
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
    return false;
  std::vector<unsigned char> src(1 << 20), dst(1 << 20);
  std::vector<char> want(1 << 20);
  bool ok = true, ended = false;
  while (ok && !ended) {
    in.read(reinterpret_cast<char *>(src.data()), std::streamsize(src.size()));
    z.next_in = src.data();
    z.avail_in = static_cast<uInt>(in.gcount());
    if (z.avail_in == 0)
      break;
    do {
      z.next_out = dst.data();
      z.avail_out = static_cast<uInt>(dst.size());
      const int r = inflate(&z, Z_NO_FLUSH);
      if (r != Z_OK && r != Z_STREAM_END) {
        ok = false;
        break;
      }
      const size_t got = dst.size() - z.avail_out;
      expect.read(want.data(), std::streamsize(got));
      ok = size_t(expect.gcount()) == got && std::memcmp(want.data(), dst.data(), got) == 0;
      ended = r == Z_STREAM_END;
    } while (ok && !ended && z.avail_out == 0);
  }
  inflateEnd(&z);
  return ok && ended && expect.peek() == std::char_traits<char>::eof();
}

/// The count of "element <name> <count>" in a PLY header; -1 when missing.
int64_t plyElementCount(const std::string &path, const char *name) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  const std::string prefix = std::string("element ") + name + " ";
  while (std::getline(in, line) && line.rfind("end_header", 0) != 0)
    if (line.rfind(prefix, 0) == 0)
      return std::atoll(line.c_str() + prefix.size());
  return -1;
}

/// The peer converter rewrote the grid: all faces, a vertex per grid vertex
/// at least and per face corner at most.
bool peerDidTheWork(const std::string &ply) {
  const int64_t faces = plyElementCount(ply, "face"), vertices = plyElementCount(ply, "vertex");
  return faces == kGridTriangles && vertices >= kGridVertices && vertices <= 3 * kGridTriangles;
}

// One input against its peers, rounds() rounds.
void compare(benchmark::State &state, const std::string &input, const char *name) {
  if (input.empty()) {
    state.SkipWithError("cannot write the input file");
    return;
  }
  const std::string base = ScratchDir::file(name);
  const std::string output = base + ".znmesh", reference = base + "_first.znmesh";
  const std::string raw = base + ".raw", gz = base + ".raw.gz", peerOut = base + "_peer.ply";
  const std::string threads = std::to_string(toolThreads());
  const char *baselinePath = std::getenv("ZN_BENCH_BASELINE");
  // The first conversion gives the bytes every later one must write and the
  // bytes pigz deflates. The file records its own name, so every conversion
  // writes to the same one.
  const std::vector<std::string> convert = {toolPath(), input, output, "-verboseLevel", "1"};
  long firstPeakKb = 0;
  if (!ZnBench::runChild(convert, &firstPeakKb) || std::rename(output.c_str(), reference.c_str()) != 0 ||
      !writeDeflatedBytes(reference, raw)) {
    state.SkipWithError("the first conversion failed");
    return;
  }
  Rounds tool, baseline, deflate, peer;
  // Each round's tool and pigz run back to back: their ratio, round by
  // round, is steadier than the ratio of the medians when the machine's
  // load changes between rounds.
  std::vector<double> toolPerPigz, baselinePerPigz;
  for (auto _ : state) {
    for (int round = 0; round < rounds(); ++round) {
      const Timed t = timeChild(convert);
      if (!t.ok || !sameFiles(output, reference)) {
        state.SkipWithError(t.ok ? "a conversion wrote other bytes than the first" : "the conversion failed");
        return;
      }
      tool.add(t);
      if (baselinePath && *baselinePath) {
        const Timed b = timeChild({baselinePath, input, output, "-verboseLevel", "1"});
        if (!b.ok) {
          state.SkipWithError("the baseline failed");
          return;
        }
        baseline.add(b);
      }
      const Timed d = timeChild({"pigz", "-6", "-p", threads, "-c", raw}, gz.c_str());
      if (!d.ok || !gunzipsTo(gz, raw)) {
        state.SkipWithError("pigz failed or wrote other bytes");
        return;
      }
      deflate.add(d);
      toolPerPigz.push_back(t.seconds / d.seconds);
      if (baselinePath && *baselinePath)
        baselinePerPigz.push_back(baseline.seconds.back() / d.seconds);
      if (runPeer()) {
        const Timed p = timeChild({"assimp", "export", input, peerOut, "-fply"});
        if (p.ok && peerDidTheWork(peerOut))
          peer.add(p);
        std::remove(peerOut.c_str());
      }
    }
  }
  state.counters["rounds"] = rounds();
  state.counters["threads"] = toolThreads();
  state.counters["tool_s"] = tool.s();
  state.counters["tool_peak_MiB"] = tool.mib();
  state.counters["tool_peak_B_per_tri"] = tool.mib() * 1048576.0 / double(kGridTriangles);
  state.counters["deflated_MB"] = double(std::ifstream(raw, std::ios::binary | std::ios::ate).tellg()) / 1e6;
  if (!baseline.seconds.empty()) {
    state.counters["baseline_s"] = baseline.s();
    state.counters["baseline_peak_MiB"] = baseline.mib();
    state.counters["baseline_peak_B_per_tri"] = baseline.mib() * 1048576.0 / double(kGridTriangles);
    state.counters["tool_per_baseline"] = tool.s() / baseline.s();
  }
  state.counters["pigz_s"] = deflate.s();
  state.counters["tool_per_pigz"] = tool.s() / deflate.s();
  state.counters["tool_per_pigz_paired"] = ZnBench::median(toolPerPigz);
  if (!baseline.seconds.empty()) {
    state.counters["baseline_per_pigz"] = baseline.s() / deflate.s();
    state.counters["baseline_per_pigz_paired"] = ZnBench::median(baselinePerPigz);
  }
  if (runPeer() && peer.seconds.size() == size_t(rounds())) {
    state.counters["assimp_s"] = peer.s();
    state.counters["assimp_peak_MiB"] = peer.mib();
    state.counters["assimp_per_tool"] = peer.s() / tool.s();
  } else if (runPeer()) {
    state.counters["assimp_failed_rounds"] = double(size_t(rounds()) - peer.seconds.size());
  }
  for (const std::string &f : {output, reference, raw, gz})
    std::remove(f.c_str());
}

void BM_PlyAgainstPeers(benchmark::State &state) { compare(state, inputPly(), "grid_ply"); }
void BM_ObjAgainstPeers(benchmark::State &state) { compare(state, inputObj(), "grid_obj"); }

// The PLY with one worker and with eight, alternately; the outputs must be
// the same bytes.
void BM_PlyThreadScaling(benchmark::State &state) {
  if (inputPly().empty()) {
    state.SkipWithError("cannot write the input file");
    return;
  }
  const std::string one = ScratchDir::file("scaling.znmesh"), first = ScratchDir::file("scaling_first.znmesh");
  auto run = [&](const char *workers) {
    return timeChild({"env", std::string("ZUNO_NUM_THREADS=") + workers, toolPath(), inputPly(), one,
                      "-verboseLevel", "1"});
  };
  if (!run("8").ok || std::rename(one.c_str(), first.c_str()) != 0) {
    state.SkipWithError("the conversion failed");
    return;
  }
  Rounds serial, parallel;
  for (auto _ : state) {
    for (int round = 0; round < rounds(); ++round) {
      for (const char *workers : {"1", "8"}) {
        const Timed t = run(workers);
        if (!t.ok || !sameFiles(one, first)) {
          state.SkipWithError(t.ok ? "the thread counts wrote different bytes" : "the conversion failed");
          return;
        }
        (workers[0] == '1' ? serial : parallel).add(t);
      }
    }
  }
  state.counters["rounds"] = rounds();
  state.counters["one_s"] = serial.s();
  state.counters["eight_s"] = parallel.s();
  state.counters["speedup"] = serial.s() / parallel.s();
  state.counters["one_peak_MiB"] = serial.mib();
  state.counters["eight_peak_MiB"] = parallel.mib();
  std::remove(one.c_str());
  std::remove(first.c_str());
}

} // namespace

BENCHMARK(BM_PlyAgainstPeers)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ObjAgainstPeers)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PlyThreadScaling)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Parsing a generated scene of about 100 MB: literal typed lists and
// zip-coded lists (passed over at parse time, decoded when evaluated).
// Reports MB/s and the peak resident memory.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "znutils/testing/TempDir.h"
#include "znutils/znscene/parser/Parser.h"

namespace {

// Sizes per object and object count. The literal lists cost the parser work for each token, while
// a zip list reaches it as one long string.
constexpr int kObjects = 68;
constexpr int kLiteralVectors = 12000;
constexpr int kLiteralInts = 30000;
constexpr int kZipVectors = 60000;

// Packs three bytes into 24 bits and emits them as four 6-bit characters; '=' fills the places of
// missing bytes. The single byte 0x4D gives v = 0x4D0000, indices 19 and 16, and so "TQ==". Empty
// input gives an empty string.
std::string base64(const std::vector<unsigned char> &data) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string s;
  s.reserve((data.size() + 2) / 3 * 4);
  for (size_t i = 0; i < data.size(); i += 3) {
    uint32_t v = data[i] << 16;
    if (i + 1 < data.size())
      v |= data[i + 1] << 8;
    if (i + 2 < data.size())
      v |= data[i + 2];
    s.push_back(alphabet[(v >> 18) & 63]);
    s.push_back(alphabet[(v >> 12) & 63]);
    s.push_back(i + 1 < data.size() ? alphabet[(v >> 6) & 63] : '=');
    s.push_back(i + 2 < data.size() ? alphabet[v & 63] : '=');
  }
  return s;
}

// Writes the lowest byte first, so 720000 (0x000AFC80) becomes "80FC0A00". The buffer holds eight
// digits and the terminator.
std::string hex32(uint32_t v) {
  char buffer[9];
  std::snprintf(buffer, sizeof buffer, "%02X%02X%02X%02X", v & 255, (v >> 8) & 255, (v >> 16) & 255, v >> 24);
  return buffer;
}

// Builds the coded text: the tag, the unpacked size in bytes, the packed size in bytes, then the
// packed data in base64. For 60000 vectors the unpacked size is 60000 * 3 * 4 = 720000. The same
// seed gives the same text, so runs are comparable.
std::string zipVectors(int count, uint32_t seed) {
  std::vector<float> values(static_cast<size_t>(count) * 3);
  for (size_t i = 0; i < values.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    // The shift leaves 24 bits, which a float holds exactly; the values lie in 0 up to but not
    // including 256.
    values[i] = static_cast<float>(seed >> 8) / 65536.0f;
  }
  // Room for the worst case. compress() replaces packedSize with the bytes really written, and the
  // resize below drops the unused tail before the data is encoded.
  uLongf packedSize = compressBound(static_cast<uLong>(values.size() * 4));
  std::vector<unsigned char> packed(packedSize);
  compress(packed.data(), &packedSize, reinterpret_cast<const Bytef *>(values.data()),
           static_cast<uLong>(values.size() * 4));
  packed.resize(packedSize);
  return "ZIPC" + hex32(static_cast<uint32_t>(values.size() * 4)) + hex32(static_cast<uint32_t>(packedSize)) +
         base64(packed);
}

/// The generated scene's folder, removed when the process ends.
const ZnTest::TempDir scratch("znscene_bench");

/// Writes the scene once per process; returns its path and size.
const std::pair<std::string, int64_t> &sceneFile() {
  static const std::pair<std::string, int64_t> scene = [] {
    std::string path = scratch.file("scene.znscene");
    std::FILE *f = std::fopen(path.c_str(), "wb");
    int64_t bytes = 0;
    for (int o = 0; o < kObjects; ++o) {
      // One object's text is built and written at a time, so generating the scene adds little to
      // the peak memory, which is measured over the whole process.
      std::string text = "GeomMesh mesh" + std::to_string(o) + " {\n  vertices = ListVector(";
      char buffer[96];
      for (int i = 0; i < kLiteralVectors; ++i) {
        std::snprintf(buffer, sizeof buffer, "%sVector(%.4f, %.4f, %.4f)", i ? ", " : "", i * 0.001, o + 0.5,
                      -i * 0.25);
        text += buffer;
      }
      text += ");\n  faces = ListInt(";
      for (int i = 0; i < kLiteralInts; ++i) {
        // The product stays below 2^31: 29999 * 7919 is about 238 million.
        std::snprintf(buffer, sizeof buffer, "%s%d", i ? "," : "", (i * 7919) % 100000);
        text += buffer;
      }
      // The object's index is the seed, so the coded lists differ between objects.
      text += ");\n  normals = ListVectorHex(\"" + zipVectors(kZipVectors, static_cast<uint32_t>(o)) + "\");\n";
      text += "  transform = Transform(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), Vector(" +
              std::to_string(o) + ", 0, 0));\n}\n";
      std::fwrite(text.data(), 1, text.size(), f);
      bytes += static_cast<int64_t>(text.size());
    }
    std::fclose(f);
    return std::make_pair(path, bytes);
  }();
  return scene;
}

// Linux gives ru_maxrss in kilobytes. It is a high-water mark that never falls, so it also covers
// writing the scene and any benchmark that ran earlier in the process.
double peakResidentMB() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

// The scene is written before the timed loop starts. Creating and destroying the parser is part of
// the measured time.
void BM_ParseLargeScene(benchmark::State &state) {
  const auto &[path, bytes] = sceneFile();
  for (auto _ : state) {
    ZnUtils::Parser *parser = ZnUtils::createParser();
    // A failed parse marks the run as an error but still goes on to destroyParser, so the parser
    // is released either way.
    if (!parser->parseFile(path.c_str(), nullptr, nullptr))
      state.SkipWithError(parser->getParseInfo().text.c_str());
    benchmark::DoNotOptimize(parser->getNumObjects());
    ZnUtils::destroyParser(parser);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["scene_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["peak_RSS_MB"] = peakResidentMB();
}
BENCHMARK(BM_ParseLargeScene)->Unit(benchmark::kMillisecond)->Iterations(3);

// Does the same parse, then asks each mesh for its normals, which forces the zip lists to be
// decoded. The time beyond BM_ParseLargeScene is the cost of lookup and decoding.
void BM_ParseAndDecodeLargeScene(benchmark::State &state) {
  const auto &[path, bytes] = sceneFile();
  for (auto _ : state) {
    ZnUtils::Parser *parser = ZnUtils::createParser();
    if (!parser->parseFile(path.c_str(), nullptr, nullptr))
      state.SkipWithError(parser->getParseInfo().text.c_str());
    int64_t elements = 0;
    for (int o = 0; o < kObjects; ++o) {
      ZnUtils::Value v;
      std::string name = "mesh" + std::to_string(o);
      if (parser->findObject(name.c_str())->getPropertyValue("normals", v, 0.0))
        elements += v.vectorList().count;
    }
    // Expects 68 * 60000 = 4080000 vectors. A property that gives no value adds nothing to the
    // sum, so it is caught here too.
    if (elements != static_cast<int64_t>(kObjects) * kZipVectors)
      state.SkipWithError("decoded element count is wrong");
    ZnUtils::destroyParser(parser);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["peak_RSS_MB"] = peakResidentMB();
}
BENCHMARK(BM_ParseAndDecodeLargeScene)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// Writes the seed corpus of the archive reader fuzzer: the fixture archives
// of tests/fixtures/alembic/ and small archives from the test writer with what
// the fixtures lack: cyclic and acyclic samplings, repeated samples, an
// indexed parameter, an instance, strings and wide size hints.
// Usage: alembic_seeds <folder>

#include <cstdio>
#include <filesystem>
#include <string>

#include "TestArchiveWriter.h"

using namespace ZnAbcTest;

namespace {

// fclose comes first in the condition so that the file is closed even after a short write; either
// failure gives false.
bool save(const std::string &path, const Bytes &b) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  return std::fclose(f) == 0 && ok;
}

Bytes writerSeed() {
  ArchivePlan plan;
  plan.timeSamplings.push_back({4, 1.0, {0.0, 0.25}});
  // The huge cycle length is Alembic's marker for an acyclic sampling; the times are then listed
  // one by one.
  plan.timeSamplings.push_back({3, 5.6177910464447366e306, {0.0, 0.1, 0.5}});
  std::vector<Bytes> rep;
  // Equal neighbours at the start and the end, with a change between them, give the repeated
  // samples.
  for (int v : {5, 5, 7, 9, 9}) rep.push_back(bytesOf(std::vector<int32_t>{v}));
  // A name of 300 characters has a length that does not fit in one byte.
  PropSpec wide = scalarProp(std::string(300, 'w'), 6, 1, rep, "k=v", 1);
  wide.inlineMetadata = true;
  std::string md = "geoScope=fvr;interpretation=vector;isGeomParam=true;podExtent=2;podName=float32_t";
  // Three pairs of floats with the indices 0, 1, 2 into them; the compound and its values carry
  // the same metadata.
  PropSpec uv = compoundProp("uv",
                             {arrayProp(".vals", 10, 2, {bytesOf(std::vector<float>{0, 0, 1, 0, 1, 1})}, md),
                              arrayProp(".indices", 5, 1, {bytesOf(std::vector<uint32_t>{0, 1, 2})})},
                             md);
  ObjectSpec mesh = polyMeshObject("mesh", {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1, 1, 0, 1, 0, 1, 1}}, {3}, {0, 1, 2},
                                   {uv, stringArrayProp("names", {{"a", "bc"}})}, 2);
  ObjectSpec inst;
  inst.name = "inst";
  inst.metadata = "isInstance=1";
  // The path must match the names "xf" and "mesh" given to the objects here, or the instance would
  // have no source.
  inst.props = {scalarProp(".instanceSource", 12, 1, {stringBytes({"/xf/mesh"})})};
  plan.top.props = {wide};
  plan.top.children = {xformObject("xf", {0x10, 0x20, 0x00}, {{1, 2, 3, 0, 0, 1, 45, 2, 2, 2}}, 0, {mesh}), inst};
  return writeArchive(plan);
}

}  // namespace

// Returns 2 for wrong usage and 1 when the written seed cannot be saved or no fixture was copied.
int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: alembic_seeds <folder>\n");
    return 2;
  }
  std::string dir = argv[1];
  std::filesystem::create_directories(dir);
  if (!save(dir + "/writer.abc", writerSeed())) return 1;
  std::error_code ec;
  std::filesystem::path fixtures = std::string(ZN_TEST_FIXTURES) + "/alembic";
  int copied = 0;
  // With ec, a missing fixture folder gives an empty range instead of an exception, and the count
  // of 0 reports it below. Only successful copies count, and existing files are replaced, so the
  // program can be run again on the same folder.
  for (const auto &e : std::filesystem::directory_iterator(fixtures, ec))
    if (e.path().extension() == ".abc" &&
        std::filesystem::copy_file(e.path(), dir + "/" + e.path().filename().string(),
                                   std::filesystem::copy_options::overwrite_existing, ec))
      ++copied;
  if (copied == 0) {
    std::fprintf(stderr, "alembic_seeds: no fixture archives in %s\n", fixtures.c_str());
    return 1;
  }
  return 0;
}

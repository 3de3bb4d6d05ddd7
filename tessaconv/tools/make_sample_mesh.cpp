// Writes a small generated znmesh file: a sphere of a few thousand
// triangles with normals, one mapping channel and a preview voxel. The
// rings and segments options set its resolution (two triangles per quad).
//
//   make_sample_mesh [--rings N] [--segments N] OUT.znmesh
#include <cstdio>

#include "tessaconv/MemoryMeshSource.h"
#include "tessaconv/SampleMesh.h"
#include "znutils/core/ToolCommandLine.h"

namespace {

enum Option : size_t { kRings, kSegments };
constexpr ZnUtils::ToolOption kOptions[] = {
    {"rings", 'r', "N", "rings of the sphere, 2 to 4096 (default 40)"},
    {"segments", 's', "N", "segments of each ring, 3 to 4096 (default 64)"},
};
constexpr ZnUtils::ToolDescription kTool = {"make_sample_mesh", "OUT.znmesh",
                                            "Writes a generated sphere as a znmesh file.", kOptions};

} // namespace

int main(int argc, char **argv) {
  ZnUtils::ToolCommandLine line(kTool, argc, argv);
  int rings = 40, segments = 64;
  for (const ZnUtils::ToolCommandLine::Given &given : line.given()) {
    if (given.option == kRings)
      rings = static_cast<int>(line.number(given, 2, 4096).value_or(rings));
    else
      segments = static_cast<int>(line.number(given, 3, 4096).value_or(segments));
  }
  line.expectArguments(1, 1);
  if (std::optional<int> status = line.exitStatus())
    return *status;
  const char *output = line.arguments()[0];
  ZnUtils::MemoryMeshSource source;
  ZnUtils::buildSampleSource(source, rings, segments, "Exporter: make_sample_mesh;Generated sphere");
  if (!source.saveToFile(output)) {
    std::fprintf(stderr, "make_sample_mesh: cannot write \"%s\"\n", output);
    return 1;
  }
  std::printf("Wrote \"%s\"\n", output);
  return 0;
}

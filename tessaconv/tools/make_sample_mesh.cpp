// Writes a small generated znmesh file: a sphere of a few thousand
// triangles with normals, one mapping channel and a preview voxel. Two
// optional numbers set the rings and segments (two triangles per quad).
#include <cstdio>
#include <cstdlib>

#include "tessaconv/MemoryMeshSource.h"
#include "tessaconv/SampleMesh.h"

int main(int argc, char **argv) {
  const int rings = argc == 4 ? std::atoi(argv[2]) : 40;
  const int segments = argc == 4 ? std::atoi(argv[3]) : 64;
  if ((argc != 2 && argc != 4) || rings < 2 || segments < 3 || rings > 4096 || segments > 4096) {
    std::fprintf(stderr, "Usage: make_sample_mesh <out.znmesh> [rings segments]\n");
    return 2;
  }
  ZnUtils::MemoryMeshSource source;
  ZnUtils::buildSampleSource(source, rings, segments, "Exporter: make_sample_mesh;Generated sphere");
  if (!source.saveToFile(argv[1])) {
    std::fprintf(stderr, "make_sample_mesh: cannot write \"%s\"\n", argv[1]);
    return 1;
  }
  std::printf("Wrote \"%s\"\n", argv[1]);
  return 0;
}

/*
 * Generates a unit sphere as a ready-made mesh source, with a full-detail voxel and a coarse
 * preview voxel. The sphere builder fills geometry, normals, texture coordinates and face
 * channels; the source builder calls it for both voxels and then adds set names, the object table
 * and optional exporter text to the preview. Channels are sorted again at the end because these
 * additions come after the sphere builder's own sort.
 */
#include "tessaconv/SampleMesh.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "tessaconv/MemoryMeshSource.h"
#include "znutils/meshfile/MeshObjectInfo.h"
#include "znutils/meshfile/MeshSetsData.h"
#include "znutils/meshfile/VoxelBuilder.h"

namespace ZnUtils {

// Both rings and segments are divisors and must be at least 1. Each ring repeats its first point
// at the end, since the seam needs u = 0 and u = 1 at the same place. 8 rings of 12 segments give
// 9 * 13 = 117 vertices and 192 triangles.
void buildSphere(MeshVoxel &voxel, int rings, int segments, float radius, const float *centre) {
  const float pi = 3.14159265358979f;
  std::vector<float> positions, normals, uvw;
  for (int r = 0; r <= rings; ++r)
    for (int s = 0; s <= segments; ++s) {
      const float theta = pi * static_cast<float>(r) / static_cast<float>(rings);
      const float phi = 2.0f * pi * static_cast<float>(s) / static_cast<float>(segments);
      const float n[3] = {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
      for (int k = 0; k < 3; ++k) {
        positions.push_back(centre[k] + radius * n[k]);
        normals.push_back(n[k]);
      }
      uvw.insert(uvw.end(), {static_cast<float>(s) / segments, static_cast<float>(r) / rings, 0.0f});
    }
  std::vector<uint32_t> faces, faceInfo;
  const uint32_t row = static_cast<uint32_t>(segments + 1);
  for (uint32_t r = 0; r < static_cast<uint32_t>(rings); ++r)
    for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s) {
      // Corners of one grid cell: with 12 segments a row has 13 vertices, so ring 1, segment 2
      // gives a = 15, b = 16, c = 28, d = 29.
      const uint32_t a = r * row + s, b = a + 1, c = a + row, d = c + 1;
      faces.insert(faces.end(), {a, c, b, b, c, d});
      faceInfo.insert(faceInfo.end(), {r, r});
    }
  const uint32_t nv = static_cast<uint32_t>(positions.size() / 3);
  const uint32_t nf = static_cast<uint32_t>(faces.size() / 3);
  VoxelBuilder build(voxel);
  build.copy(kChVertices, kChFaces, kChannelPerVertex, 12, nv, positions.data());
  build.copy(kChFaces, 0, kChannelFaces, 12, nf, faces.data());
  build.copy(kChNormals, kChNormalFaces, kChannelPerVertex, 12, nv, normals.data());
  // Normals and texture coordinates are stored one per vertex in the same order, so the vertex
  // faces serve as their index lists too.
  build.copy(kChNormalFaces, 0, kChannelFaces, 12, nf, faces.data());
  build.copy(kChFaceInfo, 0, kChannelPerFace, 4, nf, faceInfo.data());
  build.copy(kChMapVertexBase + 1, kChMapFaceBase + 1, kChannelPerVertex, 12, nv, uvw.data());
  build.copy(kChMapFaceBase + 1, 0, kChannelFaces, 12, nf, faces.data());
  voxel.sortChannels();
}

void buildSampleSource(MemoryMeshSource &source, int rings, int segments, const char *exportInfo) {
  const float centre[3] = {0.0f, 0.0f, 0.0f};
  // addVoxel wants the box up front, so a throwaway sphere is built first to measure it.
  MeshVoxel probe;
  buildSphere(probe, rings, segments, 1.0f, centre);
  MeshVoxel &mesh = source.addVoxel(0, kVoxelMesh, vertexBox(probe));
  buildSphere(mesh, rings, segments, 1.0f, centre);

  const int previewRings = 8, previewSegments = 12;
  MeshVoxel coarse;
  buildSphere(coarse, previewRings, previewSegments, 1.0f, centre);
  MeshVoxel &preview = source.addVoxel(0, kVoxelPreview, vertexBox(coarse));
  buildSphere(preview, previewRings, previewSegments, 1.0f, centre);
  const uint32_t previewFaces = preview.getNumFaces();

  if (exportInfo) {
    MeshChannel *info = preview.addChannel();
    if (!info || !info->initString(kChExportInfo, exportInfo))
      throw std::bad_alloc();
  }

  DefaultMeshSetsData sets;
  sets.setNumSets(kSetUV, 1);
  sets.setSetName(kSetUV, 0, "map1");
  sets.setShaderName(0, "default");
  // The first save, without a buffer, yields the size; the second fills the bytes.
  uint32_t size = 0;
  (void)sets.save(nullptr, &size);
  std::vector<uint8_t> bytes(size);
  (void)sets.save(bytes.data(), &size);
  VoxelBuilder previewBuild(preview);
  previewBuild.copy(kChSetsData, 0, kChannelSets, 1, size, bytes.data());

  MeshObjectInfoTable table;
  MeshObjectInfo object(1, CharString("sphere"));
  // The single object covers the whole preview, so its range and the totals below must match the
  // preview mesh.
  object.setPreviewRange(0, static_cast<int32_t>(previewFaces));
  table.addObject(object);
  table.setPreviewPrimitives(previewFaces);
  table.setPreviewVertices(preview.getChannel(kChVertices)->numElements);
  previewBuild.objectTable(table, kChMeshObjects);
  preview.sortChannels();
}

} // namespace ZnUtils

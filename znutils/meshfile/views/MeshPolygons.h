#pragma once
// Polygons rebuilt from the triangles of a mesh view: each group of
// triangles joined by invisible edges becomes one polygon with its vertex
// loop and the list of triangles it was made of.

#include <cstdint>
#include <vector>

namespace ZnUtils {

/// One polygon. `verts` and `tris` point into the owning MeshPolygons.
struct MeshPolygon {
  int32_t numVerts = 0; ///< loop length; triangle count + 2 when well formed
  int32_t *verts = nullptr;
  int32_t *tris = nullptr; ///< the smallest triangle first, then ascending
};

/// The polygons of a view, ordered by their smallest triangle index.
struct MeshPolygons {
  MeshPolygons() = default;
  MeshPolygons(const MeshPolygons &) = delete; // the records point into the storage
  MeshPolygons &operator=(const MeshPolygons &) = delete;
  MeshPolygons(MeshPolygons &&) noexcept = default;
  MeshPolygons &operator=(MeshPolygons &&) noexcept = default;

  int32_t numPolygons = 0;
  std::vector<MeshPolygon> polygonList;
  std::vector<int32_t> vertexStorage;   ///< all vertex loops, one after another
  std::vector<int32_t> triangleStorage; ///< all triangle lists, one per triangle

  void clear() noexcept {
    numPolygons = 0;
    polygonList = {};
    vertexStorage = {};
    triangleStorage = {};
  }
};

} // namespace ZnUtils

/*
 * Runs a triangle mesh through the smoothing routine and stores the resulting normals as channels.
 * SmoothMeshInfoBuffer presents the caller's arrays to the routine, and MeshVoxelSmoothMeshCreator
 * receives the result in one of two ways: summed per vertex between beginNormals and endNormals,
 * or complete with its own faces through setNormals. The withFaces flag records which way was
 * taken and decides what smoothMeshNormals writes.
 */
#include "znutils/alembic/MeshNormals.h"

#include <cmath>
#include <vector>

#include "znutils/alembic/ChannelList.h"
#include "znutils/core/Console.h"
#include "znutils/core/Timer.h"
#include "znutils/previewmesh/SmoothNormals.h"

namespace ZnUtils {

namespace {

class SmoothMeshInfoBuffer final : public SmoothedNormalsMeshInfo {
public:
  // Both arrays are borrowed and must outlive this object. The cast relies on Vector being three
  // packed floats.
  SmoothMeshInfoBuffer(const float *v, const int32_t *f) : vertices_(reinterpret_cast<const Vector *>(v)), faces_(f) {}
  const Vector *getVertex(int i) override { return vertices_ + i; }
  void getFace(IndexTriple &face, int i) override {
    for (int k = 0; k < 3; ++k)
      face[k] = faces_[3 * i + k];
  }

private:
  const Vector *vertices_;
  const int32_t *faces_;
};

void normalize(float *n) {
  const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  const float big = std::fmax(std::fabs(n[0]), std::fmax(std::fabs(n[1]), std::fabs(n[2])));
  // A zero vector gives 0 >= 0 and returns before the division, staying zero. So does one with
  // components such as 1e-30, whose squares vanish in float.
  if (big >= len * 1e18f)
    return;
  for (int k = 0; k < 3; ++k)
    n[k] *= 1.0f / len;
}

class MeshVoxelSmoothMeshCreator final : public SmoothedNormalsMeshCreator {
public:
  void beginNormals(int count) override { normals.assign(3 * size_t(count), 0.0f); }
  void addNormal(int v, const Vector &n) override {
    normals[3 * size_t(v)] += n.x, normals[3 * size_t(v) + 1] += n.y, normals[3 * size_t(v) + 2] += n.z;
  }
  void endNormals() override {
    for (size_t i = 0; i + 2 < normals.size(); i += 3)
      normalize(&normals[i]);
  }
  void setNormals(SequenceST<Vector> &ns, SequenceST<IndexTriple> &fs) override {
    normals.clear();
    for (int32_t i = 0; i < ns.getCount(); ++i)
      normals.insert(normals.end(), {ns[i].x, ns[i].y, ns[i].z});
    // Normalises the whole buffer, so it must follow the loop that fills it.
    endNormals();
    faces.clear();
    for (int32_t i = 0; i < fs.getCount(); ++i)
      faces.insert(faces.end(), {fs[i][0], fs[i][1], fs[i][2]});
    withFaces = true;
  }
  std::vector<float> normals;
  std::vector<int32_t> faces;
  bool withFaces = false;
};

} // namespace

void smoothMeshNormals(ChannelList &list, const float *positions, uint32_t numVertices, const int32_t *triangles,
                       int32_t numTriangles, float angle) {
  debugPrint("Start computing smooth normals\n");
  Timer timer;
  timer.start();
  SmoothMeshInfoBuffer info(positions, triangles);
  info.vertexCount = numVertices;
  info.faceCount = numTriangles;
  info.smoothAngle = angle;
  info.useAngle = angle < 179.999f ? 1 : 0;
  MeshVoxelSmoothMeshCreator creator;
  smoothNormalsByAngle(&creator, &info);
  debugPrint("Finished computing smooth normals %.3f\n", double(float(timer.elapsed(Timer::kMilliseconds)) * 0.001f));
  const size_t n = creator.normals.size() / 3;
  // Split normals depend on channel 5, their own faces, while per-vertex normals depend on channel
  // 1. A result whose size fits neither case adds nothing.
  if (creator.withFaces && creator.faces.size() == 3 * size_t(numTriangles)) {
    list.addCopy(4, 5, 1, 12, n, creator.normals.data());
    list.addCopy(5, 0, 2, 12, creator.faces.size() / 3, creator.faces.data());
  } else if (!creator.withFaces && n == numVertices) {
    list.addCopy(4, 1, 1, 12, n, creator.normals.data());
  }
}

} // namespace ZnUtils

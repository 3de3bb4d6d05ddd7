/*
 * Turns a voxel's triangles into disks at several octree levels and writes them as point-cloud
 * channels. MeshVoxel::buildPointCloud packs the face indices and vertices, has
 * PCTriProcessor::init check and bound them, and lets DiskExtractOctree::build put a cube around
 * them. extract walks that cube depth first, clips candidate triangles to each cell and stores one
 * disk per occupied cell. A second pass over the stored disks fills the channels, which are sized
 * from levelCounts, so counts and disks must stay in step. Level 0 has the smallest cells,
 * numLevels - 1 is the whole cube.
 */
#include "znutils/meshfile/PointCloud.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "znutils/core/ByteOrder.h"
#include "znutils/meshfile/MeshFormat.h"
#include "znutils/meshfile/MeshVoxel.h"

namespace ZnUtils {

namespace {

constexpr float kHalfDiagonal = 0.8660254f;
constexpr float kPi = 3.141592f;
constexpr float kNoDiskArea = 3.4028235e38f;

struct V3 {
  float x, y, z;
  float operator[](int k) const { return k == 0 ? x : k == 1 ? y : z; }
};
V3 load3(const float *p) { return {p[0], p[1], p[2]}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float length(V3 a) { return std::sqrt(dot(a, a)); }
V3 normalized(V3 a) {
  float l = length(a);
  return l > 0 ? a * (1.0f / l) : a;
}

} // namespace

// Keeps the pointer v without copying, so the vertex array must outlive extraction. The bounds
// grow from vertices that faces refer to, not from loose ones. Having no faces is a success with
// inverted bounds; a bad index returns false with count still 0, though items and bbox may be
// partly filled.
bool PCTriProcessor::init(const int32_t *faces, int32_t numFaces, const float *v, int32_t numVerts) {
  items.clear();
  for (int k = 0; k < 3; ++k) {
    bbox[k] = kEmptyBoxMin;
    bbox[k + 3] = kEmptyBoxMax;
  }
  verts = v;
  count = 0;
  if (!faces || numFaces <= 0)
    return true;
  items.reserve(static_cast<size_t>(numFaces));
  for (int32_t f = 0; f < numFaces; ++f) {
    TriDataInd t{faces[3 * f], faces[3 * f + 1], faces[3 * f + 2], f};
    for (int32_t i : {t.i0, t.i1, t.i2}) {
      if (i < 0 || i >= numVerts || !v)
        return false;
      for (int k = 0; k < 3; ++k) {
        bbox[k] = std::min(bbox[k], v[3 * i + k]);
        bbox[k + 3] = std::max(bbox[k + 3], v[3 * i + k]);
      }
    }
    items.push_back(t);
  }
  count = numFaces;
  return true;
}

// Cuts the triangle by the cell's six planes in turn. Working in (s, t) keeps cut points in the
// triangle's plane, as world positions are computed just once at the end. A plane adds at most one
// corner to a convex polygon, so 3 + 6 = 9 is the limit and out needs room for nine. The result is
// 0 once a plane has the whole polygon outside.
int clipTriangleToCell(const float *a, const float *b, const float *c, const float *cmin,
                       const float *cmax, float (*out)[3]) {
  // The polygon lives in (s, t) with P = A + s E1 + t E2.
  struct ST {
    float s, t;
  };
  ST poly[12] = {{1, 0}, {0, 0}, {0, 1}};
  int n = 3;
  const V3 A = load3(a), E1 = load3(b) - A, E2 = load3(c) - A;
  for (int k = 0; k < 3 && n > 0; ++k) {
    for (int side = 0; side < 2 && n > 0; ++side) {
      // inside: sign * (value - limit) >= 0
      const float limit = side == 0 ? cmin[k] : cmax[k];
      const float sign = side == 0 ? 1.0f : -1.0f;
      // Points exactly on a plane count as inside, so a triangle lying in the face shared by two
      // cells is kept by both.
      auto dist = [&](const ST &p) { return sign * (A[k] + p.s * E1[k] + p.t * E2[k] - limit); };
      int inside = 0;
      for (int i = 0; i < n; ++i)
        inside += dist(poly[i]) >= 0;
      if (inside == 0) {
        n = 0;
        break;
      }
      if (inside == n)
        continue;
      ST next[12];
      int m = 0;
      for (int i = 0; i < n; ++i) {
        const ST &p = poly[i], &q = poly[(i + 1) % n];
        float dp = dist(p), dq = dist(q);
        if (dp >= 0)
          next[m++] = p;
        if ((dp >= 0) != (dq >= 0)) {
          float denom = dp - dq;
          if (denom == 0.0f) {
            next[m++] = dp >= 0 ? p : q;
          } else {
            // p and q lie on opposite sides here, so u stays between 0 and 1: dp = 1 and dq = -3
            // give u = 1 / 4, a quarter of the way from p to q.
            float u = dp / denom;
            next[m++] = {p.s + u * (q.s - p.s), p.t + u * (q.t - p.t)};
          }
        }
      }
      n = std::min(m, 9);
      std::copy(next, next + n, poly);
    }
  }
  for (int i = 0; i < n; ++i) {
    V3 w = A + E1 * poly[i].s + E2 * poly[i].t;
    out[i][0] = w.x;
    out[i][1] = w.y;
    out[i][2] = w.z;
  }
  return n;
}

void DiskExtractOctree::build(const PCTriProcessor &processor, float pointSize) {
  float side = 0;
  for (int k = 0; k < 3; ++k)
    side = std::max(side, processor.bbox[k + 3] - processor.bbox[k]);
  if (processor.bbox[3] < processor.bbox[0])
    side = processor.bbox[3] - processor.bbox[0]; // empty bounds stay inverted
  // The added unit leaves a margin of one half at both ends of the longest axis and gives a flat
  // or single-point mesh a cube with volume.
  side += 1.0f;
  for (int k = 0; k < 3; ++k) {
    float centre = (processor.bbox[k] + processor.bbox[k + 3]) * 0.5f;
    box[k] = centre - side * 0.5f;
    box[k + 3] = centre + side * 0.5f;
  }
  // One level, plus one for each cell side that is still at least pointSize. A side of 8 with
  // pointSize 1 passes at 8, 4, 2 and 1, so k = 5 and level 0 cells measure 0.5, unless kMaxLevels
  // stops the halving earlier.
  int k = 1;
  for (float s = side; s >= pointSize; s /= 2)
    ++k;
  numLevels = std::min(k, kMaxLevels);
  levelCounts.assign(static_cast<size_t>(numLevels), 0);
  itemCount = processor.count;
  std::vector<const TriDataInd *> all;
  all.reserve(processor.items.size());
  for (const TriDataInd &t : processor.items)
    all.push_back(&t);
  extract(processor, box, side, numLevels - 1, all);
}

// Children get just the triangles that reached this cell, so the lists shrink on the way down.
// They get the original triangles, not the clipped polygons, so rounding from one clip does not
// carry into the next level.
void DiskExtractOctree::extract(const PCTriProcessor &processor, const float *cellMin, float side,
                                int level, const std::vector<const TriDataInd *> &candidates) {
  const float cmax[3] = {cellMin[0] + side, cellMin[1] + side, cellMin[2] + side};
  std::vector<const TriDataInd *> children;
  // Starts below zero so that even a triangle without area, whose size is 0, can supply the cell's
  // disk.
  float best = -1.0f;
  Disk disk{};
  for (size_t n = candidates.size(); n-- > 0;) {
    const TriDataInd *t = candidates[n];
    const float *a = processor.verts + 3 * t->i0, *b = processor.verts + 3 * t->i1,
                *c = processor.verts + 3 * t->i2;
    float poly[9][3];
    int m = clipTriangleToCell(a, b, c, cellMin, cmax, poly);
    if (m < 3)
      continue;
    children.push_back(t);
    V3 centre{0, 0, 0}, area{0, 0, 0};
    for (int i = 0; i < m; ++i)
      centre = centre + load3(poly[i]);
    centre = centre * (1.0f / static_cast<float>(m));
    const V3 w0 = load3(poly[0]);
    for (int i = 1; i + 1 < m; ++i)
      area = area + cross(load3(poly[i]) - w0, load3(poly[i + 1]) - w0);
    float size = length(area);
    // The largest clipped part wins; on equal sizes it is the one met first, which stands later in
    // candidates. size is twice the polygon's area, which does not affect the comparison. The
    // normal comes from the whole triangle, so a thin clipped sliver does not disturb it, and the
    // radius is half the cell's space diagonal: side 2 gives 1.732.
    if (size > best) {
      best = size;
      V3 A = load3(a);
      V3 normal = normalized(cross(load3(b) - A, load3(c) - A));
      disk = {{normal.x, normal.y, normal.z}, {centre.x, centre.y, centre.z}, side * kHalfDiagonal, t->faceIndex};
    }
  }
  if (children.empty())
    return;
  {
    // Disk and count change under one lock, as the channels are sized from one and filled from the
    // other. Storing before the recursion puts a parent cell ahead of its children.
    std::lock_guard<std::mutex> hold(diskLock);
    disks.append({disk, level});
    ++levelCounts[level];
  }
  if (level == 0)
    return;
  const float half = side * 0.5f;
  for (int x = 0; x < 2; ++x)
    for (int y = 0; y < 2; ++y)
      for (int z = 0; z < 2; ++z) {
        const float sub[3] = {cellMin[0] + x * half, cellMin[1] + y * half, cellMin[2] + z * half};
        extract(processor, sub, half, level - 1, children);
      }
}

void DiskExtractOctree::freeDisks() {
  std::lock_guard<std::mutex> hold(diskLock);
  disks.clear();
  levelCounts.clear();
}

uint64_t DiskExtractOctree::diskBytes() {
  std::lock_guard<std::mutex> hold(diskLock);
  return static_cast<uint64_t>(disks.getBytes());
}

// ---- channels of the levels ----

namespace {

/// Borrowed view of a triangle channel and a vertex channel.
struct TriangleSource {
  const uint8_t *faces = nullptr;
  uint32_t faceSize = 0, numFaces = 0;
  const uint8_t *verts = nullptr;
  uint32_t vertSize = 0, numVerts = 0;

  // The view is usable only when both channels have data and elements of at least 12 bytes, that
  // is three 4-byte values. Otherwise its pointers stay null and corners returns false. The data
  // is borrowed, not copied.
  static TriangleSource of(const MeshChannel *f, const MeshChannel *v) {
    TriangleSource s;
    if (f && v && f->data && v->data && f->elementSize >= 12 && v->elementSize >= 12) {
      s = {static_cast<const uint8_t *>(f->data), f->elementSize, f->numElements,
           static_cast<const uint8_t *>(v->data), v->elementSize, v->numElements};
    }
    return s;
  }
  bool valid() const { return faces && verts; }
  /// The three corners of face f; false when an index is out of range.
  bool corners(uint32_t f, V3 *out) const {
    if (!valid() || f >= numFaces)
      return false;
    for (int i = 0; i < 3; ++i) {
      uint32_t idx = loadU32(faces + size_t(f) * faceSize + 4 * i);
      if (idx >= numVerts)
        return false;
      const uint8_t *p = verts + size_t(idx) * vertSize;
      out[i] = {loadF32(p), loadF32(p + 4), loadF32(p + 8)};
    }
    return true;
  }
};

void storeV3(uint8_t *p, V3 v) {
  storeF32(p, v.x);
  storeF32(p + 4, v.y);
  storeF32(p + 8, v.z);
}

/// Affine map of world points to the map channel's UVW on the triangle.
void uvwTransform(const V3 *tri, const V3 *uv, float *out12) {
  // Finds the linear map that takes E1 to D1, E2 to D2 and N to D3; the normals supply the third
  // pair that makes the matrix invertible. For corners (0,0,0), (2,0,0), (0,2,0) with UVs (0,0,0),
  // (1,0,0), (0,1,0), N is (0,0,4) and det is 16, so x and y are halved and (1,1,0) maps to
  // (0.5,0.5,0).
  const V3 E1 = tri[1] - tri[0], E2 = tri[2] - tri[0], N = cross(E1, E2);
  const V3 D1 = uv[1] - uv[0], D2 = uv[2] - uv[0], D3 = cross(D1, D2);
  // Columns E1, E2, N; the inverse by adjugate over the determinant.
  double det = double(E1.x) * (double(E2.y) * N.z - double(E2.z) * N.y) -
               double(E2.x) * (double(E1.y) * N.z - double(E1.z) * N.y) +
               double(N.x) * (double(E1.y) * E2.z - double(E1.z) * E2.y);
  float inv[3][3] = {}; // rows of the inverse
  // det is the squared length of N, so it vanishes for a triangle without area. The inverse then
  // stays zero and the map sends points to uv[0].
  if (det != 0.0) {
    const V3 r0 = cross(E2, N), r1 = cross(N, E1), r2 = cross(E1, E2);
    const float s = static_cast<float>(1.0 / det);
    const V3 rows[3] = {r0 * s, r1 * s, r2 * s};
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k)
        inv[i][k] = rows[i][k];
  }
  const V3 cols[3] = {D1, D2, D3};
  float m[3][3]; // m[col][row] of D * inverse
  for (int col = 0; col < 3; ++col)
    for (int row = 0; row < 3; ++row) {
      float v = 0;
      for (int i = 0; i < 3; ++i)
        v += cols[i][row] * inv[i][col];
      m[col][row] = v;
    }
  for (int col = 0; col < 3; ++col)
    for (int row = 0; row < 3; ++row)
      out12[3 * col + row] = m[col][row];
  for (int row = 0; row < 3; ++row) {
    float v = uv[0][row];
    for (int col = 0; col < 3; ++col)
      v -= m[col][row] * tri[0][col];
    out12[9 + row] = v;
  }
}

} // namespace

ErrorCode MeshVoxel::buildPointCloud(float pointSize) {
  static const char *const kContext = "ZnUtils::MeshVoxel::buildPointCloud";
  // The voxel owns pointCloud through a raw pointer, so the earlier cloud is deleted and the
  // pointer cleared before a later step can return an error.
  if (pointCloud) {
    pointCloud->freeDisks();
    delete pointCloud;
    pointCloud = nullptr;
  }
  const MeshChannel *faceCh = getChannel(kChFaces), *vertCh = getChannel(kChVertices);
  std::vector<int32_t> faces;
  std::vector<float> verts;
  if (faceCh && faceCh->data && faceCh->elementSize >= 12) {
    faces.resize(size_t(faceCh->numElements) * 3);
    for (size_t i = 0; i < faces.size(); ++i)
      faces[i] = static_cast<int32_t>(loadU32(static_cast<const uint8_t *>(faceCh->data) +
                                              (i / 3) * faceCh->elementSize + 4 * (i % 3)));
  }
  if (vertCh && vertCh->data && vertCh->elementSize >= 12) {
    verts.resize(size_t(vertCh->numElements) * 3);
    for (size_t i = 0; i < verts.size(); ++i)
      verts[i] = loadF32(static_cast<const uint8_t *>(vertCh->data) + (i / 3) * vertCh->elementSize + 4 * (i % 3));
  }
  PCTriProcessor processor;
  if (!processor.init(faces.data(), static_cast<int32_t>(faces.size() / 3), verts.data(),
                      static_cast<int32_t>(verts.size() / 3)))
    return ErrorCode(kContext, -1, "Face index out of range");
  auto *octree = new DiskExtractOctree;
  octree->build(processor, pointSize);
  pointCloud = octree;

  int highestMap = -1;
  for (int32_t i = 0; i < numChannels; ++i)
    if (channels[i].channelId >= 1000 && channels[i].channelId < 1000 + kMaxMapChannels)
      highestMap = std::max(highestMap, channels[i].channelId - 1000);
  const int S = highestMap + 1, N = octree->numLevels;
  const bool hasFaceInfo = getChannel(kChFaceInfo) != nullptr;

  // Sources are read through their data pointers, which stay valid while
  // channel records are appended (the table itself may move).
  const TriangleSource mesh = TriangleSource::of(faceCh, vertCh);
  // Normals name their own face channel in dependsOnChannelId, so a triangle may use other indices
  // for normals than for positions.
  const MeshChannel *normalCh = getChannel(kChNormals);
  const TriangleSource normals =
      TriangleSource::of(normalCh ? getChannel(normalCh->dependsOnChannelId) : nullptr, normalCh);
  std::vector<TriangleSource> maps(static_cast<size_t>(S));
  std::vector<bool> mapPresent(static_cast<size_t>(S), false);
  for (int j = 0; j < S; ++j)
    if (const MeshChannel *mv = getChannel(static_cast<uint16_t>(1000 + j))) {
      mapPresent[j] = true;
      maps[j] = TriangleSource::of(getChannel(mv->dependsOnChannelId), mv);
    }
  const MeshChannel *infoCh = getChannel(kChFaceInfo);
  const uint8_t *infoData = infoCh ? static_cast<const uint8_t *>(infoCh->data) : nullptr;
  const uint32_t infoSize = infoCh ? infoCh->elementSize : 0, infoCount = infoCh ? infoCh->numElements : 0;

  auto append = [&](uint32_t elementSize, uint32_t count, int id, uint32_t flags, bool allocate) -> void * {
    MeshChannel *c = addChannel();
    if (!c || !c->init(elementSize, count, static_cast<uint16_t>(id), 0, flags, allocate))
      return nullptr;
    // The zeros matter: the filling loop skips disks whose face has no usable map or face info,
    // and their elements stay as set here.
    if (allocate)
      std::memset(c->data, 0, static_cast<size_t>(c->dataSize()));
    return allocate ? c->data : c; // non-null marks success
  };
  auto counts = octree->levelCounts;
  auto *info = static_cast<uint8_t *>(append(28, static_cast<uint32_t>(N), kChPointCloudInfo, kChannelPointCloudInfo, true));
  std::vector<uint8_t *> diskCh(N), uvwCh(size_t(N) * S), normalOut(N), materialOut(N);
  bool ok = info != nullptr;
  for (int L = 0; L < N && ok; ++L)
    ok = (diskCh[L] = static_cast<uint8_t *>(append(32, counts[L], kChDiskBase + L, kChannelPerDisk, true)));
  for (int L = 0; L < N && ok; ++L)
    for (int j = 0; j < S && ok; ++j) {
      // S includes gaps in the map ids, and an absent map still takes an empty channel, so the id
      // can be computed from L and j: with S = 3, level 2 and map 1 sit at the base + 7.
      void *p = mapPresent[j] ? append(48, counts[L], kChDiskUVWBase + L * S + j, kChannelPerDisk, true)
                              : append(0, 0, kChDiskUVWBase + L * S + j, kChannelPerDisk, false);
      ok = p != nullptr;
      uvwCh[size_t(L) * S + j] = mapPresent[j] ? static_cast<uint8_t *>(p) : nullptr;
    }
  for (int L = 0; L < N && ok; ++L)
    ok = (normalOut[L] = static_cast<uint8_t *>(append(12, counts[L], kChDiskNormalBase + L, kChannelPerDisk, true)));
  for (int L = 0; L < N && ok && hasFaceInfo; ++L)
    ok = (materialOut[L] = static_cast<uint8_t *>(append(4, counts[L], kChDiskMaterialBase + L, kChannelPerDisk, true)));
  if (!ok)
    return ErrorCode(kContext, -1, "Out of memory for the point-cloud channels");

  std::vector<float> smallest(static_cast<size_t>(N), kNoDiskArea);
  std::vector<uint32_t> next(static_cast<size_t>(N), 0);
  for (auto it = octree->disks.iterate(); it.valid(); ++it) {
    const OctreeDisk &od = *it;
    const int L = od.level;
    const Disk &d = od.disk;
    // Slots are handed out per level in iteration order. They stay within the channel because
    // levelCounts counted these same disks.
    const uint32_t at = next[L]++;
    uint8_t *dp = diskCh[L] + size_t(at) * 32;
    for (int k = 0; k < 3; ++k) {
      storeF32(dp + 4 * k, d.normal[k]);
      storeF32(dp + 12 + 4 * k, d.centre[k]);
    }
    storeF32(dp + 24, d.radius);
    storeU32(dp + 28, static_cast<uint32_t>(d.triangle));
    // Disks of one level share a cell side and so a radius, which makes the minimum their common
    // area. A level without disks keeps the large start value.
    smallest[L] = std::min(smallest[L], kPi * d.radius * d.radius);

    V3 tri[3];
    const bool haveTri = mesh.corners(static_cast<uint32_t>(d.triangle), tri);
    for (int j = 0; j < S; ++j) {
      V3 uv[3];
      if (uvwCh[size_t(L) * S + j] && haveTri && maps[j].corners(static_cast<uint32_t>(d.triangle), uv)) {
        float m[12];
        uvwTransform(tri, uv, m);
        for (int i = 0; i < 12; ++i)
          storeF32(uvwCh[size_t(L) * S + j] + size_t(at) * 48 + 4 * i, m[i]);
      }
    }
    const V3 n = load3(d.normal);
    V3 shading = n, vn[3];
    if (haveTri && normals.corners(static_cast<uint32_t>(d.triangle), vn)) {
      const V3 E1 = tri[1] - tri[0], E2 = tri[2] - tri[0];
      // n is the unit normal of this triangle, so D is twice its area; when D is tiny the division
      // is skipped and the face normal is used. Corners (0,0,0), (2,0,0), (0,2,0) with a centre at
      // (0.5,0.5,0) give D = 4, b1 = b2 = 1 / 4 and b0 = 1 / 2. The blended normal is not rescaled
      // to unit length.
      const float D = dot(cross(E1, E2), n);
      if (D >= 1e-8f) {
        const V3 q = load3(d.centre) - tri[0];
        const float b1 = dot(q, cross(E2, n)) / D, b2 = dot(q, cross(n, E1)) / D;
        const float b0 = 1.0f - b1 - b2;
        shading = vn[0] * b0 + vn[1] * b1 + vn[2] * b2;
      }
    }
    storeV3(normalOut[L] + size_t(at) * 12, shading);
    if (materialOut[L] && infoData && uint32_t(d.triangle) < infoCount && infoSize >= 12)
      storeU32(materialOut[L] + size_t(at) * 4, loadU32(infoData + size_t(d.triangle) * infoSize + 8));
  }
  // A 28-byte record holds the level's smallest disk area and then the six floats of the cube,
  // which are the same for each level.
  for (int L = 0; L < N; ++L) {
    storeF32(info + size_t(L) * 28, smallest[L]);
    for (int k = 0; k < 6; ++k)
      storeF32(info + size_t(L) * 28 + 4 + 4 * k, octree->box[k]);
  }
  return {};
}

} // namespace ZnUtils

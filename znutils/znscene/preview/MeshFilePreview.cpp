/*
 * Reads a mesh file into the vertex, face and hair arrays of a preview, thinned to the face limit
 * of the settings. readMeshFile builds a request and passes it to loadMeshFilePreview, which opens
 * and sets up the file and then makes either a plain box or lets Reader gather geometry. Reader
 * sorts the voxels by their flags, holds each one through HeldVoxel while its channels are read,
 * and moves the points by a Placement. What kinds of content were found goes out through the
 * request's contentType pointer, also when only probing.
 */
#include "znutils/znscene/preview/MeshFilePreview.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "znutils/core/Paths.h"
#include "znutils/meshfile/MeshFile.h"
#include "znutils/meshfile/MeshVoxel.h"
#include "znutils/znscene/preview/PreviewObjects.h"
#include "znutils/znscene/preview/PropertyReaders.h"
#include "znutils/znscene/preview/SearchPaths.h"
#include "znutils/znscene/preview/ZnsceneDesc.h"

namespace ZnUtils::Znscene::Preview {

namespace {

// A voxel fetched from the file, released when the holder goes.
class HeldVoxel {
public:
  // The transform has to be read before resolving, because resolving can put another voxel in
  // voxel_. If it fails, get() returns null, which channelData accepts.
  HeldVoxel(MeshFile &file, int index) : file_(file) {
    voxel_ = file.getVoxel(index, nullptr);
    if (voxel_)
      voxel_->getInstanceTransformFloat(placement_, 0.0f);
    if (voxel_ && !resolveInstanceVoxel(&file, &voxel_, nullptr, nullptr))
      voxel_ = nullptr;
  }
  ~HeldVoxel() {
    if (voxel_)
      file_.releaseVoxel(voxel_, nullptr);
  }
  // A copy would release the same voxel a second time.
  HeldVoxel(const HeldVoxel &) = delete;
  HeldVoxel &operator=(const HeldVoxel &) = delete;
  MeshVoxel *get() const { return voxel_; }
  /// The instance transform of the voxel as fetched (before resolving).
  const float *placement() const { return placement_; }

private:
  // Needed for the release, so the file must outlive the holder.
  MeshFile &file_;
  MeshVoxel *voxel_ = nullptr;
  // Three matrix rows, then the offset; the identity as long as no voxel was fetched.
  float placement_[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
};

// Returns null with a count of 0 unless the channel exists, has data and its elements have the
// size of T, so a channel of another layout is not misread. The pointer leads into the channel's
// own data; use it only while the voxel is held.
template <class T> const T *channelData(MeshVoxel *v, uint16_t id, uint32_t &count) {
  count = 0;
  const MeshChannel *c = v ? v->getChannel(id) : nullptr;
  if (!c || !c->data || c->elementSize != sizeof(T))
    return nullptr;
  count = c->numElements;
  return static_cast<const T *>(c->data);
}

struct Placement {
  float m[9];
  float offset[3];
  // Points are row vectors: x, y and z weigh the three rows of m, and the offset is added last.
  Vector apply(const Vector &p) const {
    return Vector{p.x * m[0] + p.y * m[3] + p.z * m[6] + offset[0], p.x * m[1] + p.y * m[4] + p.z * m[7] + offset[1],
                  p.x * m[2] + p.y * m[5] + p.z * m[8] + offset[2]};
  }
};

// M x F, F the up-axis matrix of flipAxis.
Placement placementOf(const float *tm12, int flipAxis) {
  static const float kFlip1[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
  static const float kFlip2[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
  Placement p;
  std::memcpy(p.m, tm12, sizeof p.m);
  std::memcpy(p.offset, tm12 + 9, sizeof p.offset);
  // The flip acts on the point before the voxel's transform and leaves the offset as it is. Under
  // an identity transform, (1, 2, 3) becomes (1, -3, 2) for 1 and (1, 3, -2) for 2. Other values
  // do not flip.
  const float *F = flipAxis == 1 ? kFlip1 : flipAxis == 2 ? kFlip2 : nullptr;
  if (F) {
    float r[9];
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i)
        r[j * 3 + i] = tm12[i] * F[j * 3] + tm12[3 + i] * F[j * 3 + 1] + tm12[6 + i] * F[j * 3 + 2];
    std::memcpy(p.m, r, sizeof r);
  }
  return p;
}

struct Triangle {
  int32_t v[3];
};

// Has to pass before addCorners reads the vertices of a face, which does no check of its own.
bool faceFits(const Triangle &f, uint32_t nv) {
  return f.v[0] >= 0 && uint32_t(f.v[0]) < nv && f.v[1] >= 0 && uint32_t(f.v[1]) < nv && f.v[2] >= 0 &&
         uint32_t(f.v[2]) < nv;
}

class Reader {
public:
  Reader(MeshFilePreviewRequest &r, MeshFile &f) : req_(r), file_(f) {}

  // First notes what the file holds, then reads geometry. Of several preview voxels the last one
  // counts, and with one present the mesh voxels are not read. Hair is noticed only if its bit in
  // previewFlags is set.
  void readVoxels() {
    const int n = file_.getNumVoxels();
    int preview = -1;
    std::vector<int> meshes, hairs;
    for (int i = 0; i < n; ++i) {
      const uint32_t flags = file_.getVoxelFlags(i);
      if (flags & kVoxelPreview) {
        preview = i;
        *req_.contentType |= 1;
      } else if (flags & kVoxelMesh) {
        meshes.push_back(i);
        *req_.contentType |= 1;
      } else if ((flags & kVoxelHair) && (req_.settings->previewFlags & 0x10)) {
        hairs.push_back(i);
        *req_.contentType |= 2;
      }
    }
    // A probe ends here, with contentType filled in and no voxel fetched.
    if (req_.probeOnly)
      return;
    if (!hairs.empty())
      addHair(hairs);
    if (preview >= 0)
      addPreviewVoxel(preview);
    else if (!meshes.empty())
      addMeshVoxels(meshes);
  }

private:
  int32_t target() const { return std::max(0, req_.settings->previewFaces); }

  void addHair(const std::vector<int> &hairs) {
    // Each hair voxel gets an equal share, and what one leaves over is not passed on: 1000 over 3
    // voxels gives 333 each. The caller makes sure the list is not empty.
    const int32_t quota = target() / static_cast<int32_t>(hairs.size());
    std::vector<Vector> vertices;
    std::vector<int32_t> counts;
    for (int index : hairs) {
      HeldVoxel held(file_, index);
      uint32_t nv = 0, ns = 0;
      const Vector *v = channelData<Vector>(held.get(), kChHairVertices, nv);
      const int32_t *c = channelData<int32_t>(held.get(), kChHairStrands, ns);
      if (!v || !c || ns == 0)
        continue;
      const Placement place = placementOf(held.placement(), req_.flipAxis);
      PtrArray<Vector> pv = PtrArray<Vector>::borrow(const_cast<Vector *>(v), static_cast<int32_t>(nv));
      PtrArray<int32_t> pc = PtrArray<int32_t>::borrow(const_cast<int32_t *>(c), static_cast<int32_t>(ns));
      PtrArray<Vector> sv;
      PtrArray<int32_t> sc;
      selectHairsEvenly(pv, pc, pc.count, std::min(quota, pc.count), sv, sc);
      // Copied out within this pass, while the voxel behind v and c is still held.
      for (const Vector &p : sv)
        vertices.push_back(place.apply(p));
      counts.insert(counts.end(), sc.begin(), sc.end());
    }
    req_.hairVertices = toArray(vertices);
    req_.hairVertexCounts = toArray(counts);
  }

  void addPreviewVoxel(int index) {
    HeldVoxel held(file_, index);
    uint32_t nv = 0, nf = 0;
    const Vector *v = channelData<Vector>(held.get(), kChVertices, nv);
    const Triangle *f = channelData<Triangle>(held.get(), kChFaces, nf);
    if (!v || !f || nv == 0 || nf == 0)
      return;
    const Placement place = placementOf(held.placement(), req_.flipAxis);
    const uint32_t T = static_cast<uint32_t>(target());
    std::vector<Vector> outV;
    std::vector<int32_t> outF;
    // A mesh within the limit keeps its shared vertices. All of them are copied, even if a bad
    // face is dropped, so the indexes of the other faces stay right.
    if (nf <= T) {
      outV.reserve(nv);
      for (uint32_t i = 0; i < nv; ++i)
        outV.push_back(place.apply(v[i]));
      for (uint32_t i = 0; i < nf; ++i)
        if (faceFits(f[i], nv))
          outF.insert(outF.end(), f[i].v, f[i].v + 3);
    } else {
      // Spreads T picks evenly over nf faces: a face is taken when the running sum passes a
      // multiple of nf. With 10 faces and T = 4, faces 2, 4, 7 and 9 are taken. A bad face is not
      // replaced by its neighbour. The sum is 64 bits wide, as it can grow to nf times T.
      uint64_t s = 0;
      uint32_t taken = 0;
      for (uint32_t i = 0; i < nf && taken < T; ++i) {
        const uint64_t before = s / nf;
        s += T;
        if (before == s / nf || !faceFits(f[i], nv))
          continue;
        addCorners(place, v, f[i], outV, outF);
        ++taken;
      }
    }
    req_.vertices = toArray(outV);
    req_.faces = toArray(outF);
  }

  void addMeshVoxels(const std::vector<int> &meshes) {
    const uint32_t T = static_cast<uint32_t>(target());
    // Share per voxel, rounded up. For T = 100 and 3 voxels it is 34, so a voxel of 340 faces is
    // read with a stride of 10. One of 50 faces gets stride 1 and gives all 50, which is why taken
    // also caps the total.
    const uint32_t Q = static_cast<uint32_t>(std::ceil(float(T) / float(meshes.size())));
    std::vector<Vector> outV;
    std::vector<int32_t> outF;
    uint32_t taken = 0;
    for (int index : meshes) {
      // Also ends the loop at once when T is 0; Q is 0 then and must not reach the division below.
      if (taken >= T)
        break;
      HeldVoxel held(file_, index);
      uint32_t nv = 0, nf = 0;
      const Vector *v = channelData<Vector>(held.get(), kChVertices, nv);
      const Triangle *f = channelData<Triangle>(held.get(), kChFaces, nf);
      if (!v || !f)
        continue;
      const Placement place = placementOf(held.placement(), req_.flipAxis);
      const uint32_t stride = Q < nf ? nf / Q : 1;
      for (uint32_t i = 0; i < nf && taken < T; i += stride) {
        if (!faceFits(f[i], nv))
          continue;
        addCorners(place, v, f[i], outV, outF);
        ++taken;
      }
    }
    req_.vertices = toArray(outV);
    req_.faces = toArray(outF);
  }

  // Each face gets three vertices of its own, so vertices of faces left out never enter the arrays
  // and no index has to be remapped.
  static void addCorners(const Placement &place, const Vector *v, const Triangle &f, std::vector<Vector> &outV,
                         std::vector<int32_t> &outF) {
    for (int k = 0; k < 3; ++k) {
      outF.push_back(static_cast<int32_t>(outV.size()));
      outV.push_back(place.apply(v[f.v[k]]));
    }
  }

  template <class T> static PtrArray<T> toArray(const std::vector<T> &v) {
    PtrArray<T> a = PtrArray<T>::allocate(static_cast<int32_t>(std::min<size_t>(v.size(), INT32_MAX)));
    // Copies by the count of the array rather than of the vector, which covers both the clamped
    // size and an allocation that came back empty.
    if (!a.empty())
      std::copy(v.begin(), v.begin() + a.count, a.data);
    return a;
  }

  MeshFilePreviewRequest &req_;
  MeshFile &file_;
};

/// Exactly the empty box or exactly the box from -1e20 to +1e20.
bool unbounded(const Box &b) {
  bool empty = true, all = true;
  for (int k = 0; k < 3; ++k) {
    empty = empty && b.pmin[k] == 1e20f && b.pmax[k] == -1e20f;
    all = all && b.pmin[k] == -1e20f && b.pmax[k] == 1e20f;
  }
  return empty || all;
}

// Puts the cube from -1 to 1 in place of a box without a usable extent, so that the box mesh can
// be drawn.
Box replaceUnboundedBox(const Box &b) {
  if (!unbounded(b))
    return b;
  Box unit;
  const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
  unit.extend(lo);
  unit.extend(hi);
  return unit;
}

// Mode 0 measures the first preview voxel alone, any other mode all voxels. Points that are not
// finite are skipped, as they would spoil the box.
Box computeMeshBBox(MeshFile &file, int mode) {
  Box box;
  const int n = file.getNumVoxels();
  for (int i = 0; i < n; ++i) {
    const uint32_t flags = file.getVoxelFlags(i);
    if (mode == 0 && !(flags & kVoxelPreview))
      continue;
    HeldVoxel held(file, i);
    uint32_t count = 0;
    const uint16_t id = (flags & kVoxelHair) ? kChHairVertices : kChVertices;
    if (const Vector *v = channelData<Vector>(held.get(), id, count))
      for (uint32_t k = 0; k < count; ++k)
        if (std::isfinite(v[k].x) && std::isfinite(v[k].y) && std::isfinite(v[k].z)) {
          const float p[3] = {v[k].x, v[k].y, v[k].z};
          box.extend(p);
        }
    if (mode == 0)
      break;
  }
  return box;
}

} // namespace

// Returns 0 if the file cannot be found, opened or initialised or has no voxels, and leaves the
// request's arrays untouched then. A return of 1 does not promise geometry, as the voxels may hold
// nothing usable.
int loadMeshFilePreview(MeshFilePreviewRequest &req, const CharString &fileName, const CharString &objectPath,
                        double time) {
  CharString path = fileName;
  if (!resolveSceneFilePath(path))
    return 0;
  std::unique_ptr<MeshFile> file(createMeshFile(path.c_str()));
  if (!file)
    return 0;
  file->setUseTransforms(1);
  // Instancing on, subdivision of the record's kind at level 1, maps'
  // borders kept, UVs subdivided; every other field keeps its default.
  MeshFileSettings fileSettings;
  fileSettings.reservedSubdivision = 0;
  fileSettings.subdivisionLevel = 1;
  fileSettings.preserveMapBordersMode = 1;
  fileSettings.preserveGeomBorders = 0;
  fileSettings.subdivideUVs = 1;
  fileSettings.instancingMode = 1;
  file->setSettings(&fileSettings);
  ErrorCode err;
  if (objectPath.c_str() && *objectPath.c_str()) {
    Table<CharString> names;
    names.append(path);
    err = file->init(names, objectPath.c_str());
  } else {
    err = file->init(path.c_str());
  }
  if (err)
    return 0;
  if (file->getNumVoxels() <= 0)
    return 0;
  if (file->getNumFrames() > 0)
    file->setCurrentFrame(static_cast<float>(time));
  const ZnscenePreviewSettings &s = *req.settings;
  if (s.decimationMode == 1 || (s.previewFlags & 0x0c)) {
    *req.contentType |= 1;
    Box box = replaceUnboundedBox(Box());
    // With only bit 0x08 set the extent is not measured, and the box from above is drawn.
    if (s.decimationMode == 1 || (s.previewFlags & 0x04)) {
      box = file->computeBBox();
      const float dx = box.pmax[0] - box.pmin[0], dy = box.pmax[1] - box.pmin[1], dz = box.pmax[2] - box.pmin[2];
      // Written as a negated comparison so that a NaN also lands here. The limit is a diagonal of
      // about a million units; beyond it the vertices are measured instead, first those of the
      // preview voxel, then those of all voxels.
      if (!(dx * dx + dy * dy + dz * dz < 999999995904.0f)) {
        box = computeMeshBBox(*file, 0);
        if (unbounded(box))
          box = computeMeshBBox(*file, 1);
      }
    }
    if (!req.probeOnly)
      makeBoxMesh(replaceUnboundedBox(box), req.vertices, req.faces);
    return 1;
  }
  Reader(req, *file).readVoxels();
  return 1;
}

void readMeshFile(ZnsceneGeomMeshFile &g, const CharString &fileName, const CharString &objectPath,
                  MeshFileFrame &frame, double time) {
  MeshFilePreviewRequest req(g.settings, &g.contentType);
  req.flipAxis = readParamInt(g.object, "flip_axis", 0.0, 0);
  // The result is not looked at: the arrays of the request replace those of the frame even if
  // loading failed.
  loadMeshFilePreview(req, fileName, objectPath, time);
  frame.vertices = req.vertices;
  frame.faces = req.faces;
  frame.hairVertices = req.hairVertices;
  frame.hairVertexCounts = req.hairVertexCounts;
  // Measured from the thinned points, so the box fits what the preview draws and may be smaller
  // than the full mesh.
  Box box;
  for (const Vector &p : frame.vertices) {
    const float f[3] = {p.x, p.y, p.z};
    box.extend(f);
  }
  for (const Vector &p : frame.hairVertices) {
    const float f[3] = {p.x, p.y, p.z};
    box.extend(f);
  }
  frame.box = box;
}

} // namespace ZnUtils::Znscene::Preview

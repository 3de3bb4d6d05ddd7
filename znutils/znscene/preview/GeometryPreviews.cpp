// The reduced preview geometry of each geometry kind at a time, stored in
// the object's list caches; its box is the result.
#include <algorithm>
#include <cmath>

#include "znutils/core/ProgressCallback.h"
#include "znutils/znscene/preview/MeshFilePreview.h"
#include "znutils/znscene/preview/PreviewObjects.h"
#include "znutils/znscene/preview/PropertyReaders.h"
#include "znutils/znscene/preview/ZnsceneDesc.h"

namespace ZnUtils::Znscene::Preview {

namespace {

// Extends the box by the cube of half side r around p; with r = 0 the same point is given twice.
void widen(Box &box, const Vector &p, float r = 0.0f) {
  const float lo[3] = {p.x - r, p.y - r, p.z - r};
  const float hi[3] = {p.x + r, p.y + r, p.z + r};
  box.extend(lo);
  box.extend(hi);
}

Box boxOf(const PtrArray<Vector> &v) {
  Box b;
  for (const Vector &p : v)
    widen(b, p);
  return b;
}

// Faces whose three indices name vertices; the others are dropped (and
// reported), so no later step reads past the vertex list.
PtrArray<int32_t> validFaces(const PtrArray<int32_t> &faces, int32_t vertexCount, ProgressCallback *log,
                             const char *name) {
  // Rounds down, so one or two indices left over at the end form no face.
  const int32_t n = faces.count / 3;
  int32_t good = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t *f = faces.data + 3 * i;
    if (f[0] >= 0 && f[0] < vertexCount && f[1] >= 0 && f[1] < vertexCount && f[2] >= 0 && f[2] < vertexCount)
      ++good;
  }
  // Nothing to drop: the caller's own list is returned, not a copy. With 7 indices and 2 good
  // faces the second test fails, and a list of 6 is built without a warning.
  if (good == n && faces.count == 3 * n)
    return faces;
  if (good < n && log)
    log->warning("ZunoScene: \"%s\" has %d faces with vertex indices past its %d vertices; they are left out "
                 "of the preview.\n",
                 name, n - good, vertexCount);
  PtrArray<int32_t> out = PtrArray<int32_t>::allocate(3 * good);
  int32_t k = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t *f = faces.data + 3 * i;
    if (f[0] >= 0 && f[0] < vertexCount && f[1] >= 0 && f[1] < vertexCount && f[2] >= 0 && f[2] < vertexCount) {
      out[k++] = f[0];
      out[k++] = f[1];
      out[k++] = f[2];
    }
  }
  return out;
}

} // namespace

void makeBoxMesh(const Box &box, PtrArray<Vector> &vertices, PtrArray<int32_t> &faces) {
  // Two triangles per side, wound counterclockwise as seen from outside. The indices rely on the
  // corner numbering below: the first two triangles use corners 0 to 3, the side of smallest z.
  static const int32_t kTriangles[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 1, 3, 5, 5, 3, 7,
                                         0, 4, 2, 4, 6, 2, 2, 6, 3, 3, 6, 7, 0, 1, 4, 1, 5, 4};
  vertices = PtrArray<Vector>::allocate(8);
  faces = PtrArray<int32_t>::allocate(36);
  // A short count means an allocation failed. Both lists are emptied, so faces cannot refer to
  // vertices that are not there.
  if (vertices.count != 8 || faces.count != 36) {
    vertices.release();
    faces.release();
    return;
  }
  // The bits of k choose the corner: 1 for the largest x, 2 for y, 4 for z. Corner 5 has the
  // largest x and z and the smallest y.
  for (int k = 0; k < 8; ++k)
    vertices[k] = Vector{(k & 1) ? box.pmax[0] : box.pmin[0], (k & 2) ? box.pmax[1] : box.pmin[1],
                         (k & 4) ? box.pmax[2] : box.pmin[2]};
  std::copy(kTriangles, kTriangles + 36, faces.data);
}

// Picks up to wanted hairs spread evenly over the first hairCount and copies their counts and
// vertices. A first pass measures, a second copies. If no hairs exist or none are wanted, both
// outputs are emptied.
void selectHairsEvenly(const PtrArray<Vector> &vertices, const PtrArray<int32_t> &counts, int32_t hairCount,
                       int32_t wanted, PtrArray<Vector> &outVertices, PtrArray<int32_t> &outCounts) {
  hairCount = std::min(hairCount, counts.count);
  if (hairCount <= 0 || wanted <= 0) {
    outVertices.release();
    outCounts.release();
    return;
  }
  // Hair j is taken when j * wanted / hairCount, rounded down, steps up before j + 1. For 5 hairs
  // and 2 wanted the quotients of j = 0 to 5 are 0 0 0 1 1 2, so hairs 2 and 4 are taken. The
  // products need 64 bits.
  auto selected = [&](int64_t j) {
    const int64_t a = j * wanted;
    return a / hairCount != (a + wanted) / hairCount;
  };
  int32_t s = 0;
  int64_t v = 0, start = 0;
  for (int32_t j = 0; j < hairCount && s < wanted; ++j) {
    const int32_t c = counts[j];
    // A negative count, or one that runs past the vertex list, ends the usable hairs, since the
    // start of every later hair depends on it.
    if (c < 0 || start + c > vertices.count)
      break;
    if (selected(j)) {
      ++s;
      v += c;
    }
    start += c;
  }
  // v fits 32 bits because the hairs counted lie within the vertex list. The outputs must not be
  // the same variables as the inputs, which are read again below.
  outVertices = PtrArray<Vector>::allocate(static_cast<int32_t>(v));
  outCounts = PtrArray<int32_t>::allocate(s);
  int32_t taken = 0;
  int64_t written = 0;
  start = 0;
  // Makes the same choices as the first pass and stops at the last hair counted there, before any
  // bad count, so the ranges need no second check.
  for (int32_t j = 0; j < hairCount && taken < s; ++j) {
    const int32_t c = counts[j];
    if (selected(j)) {
      outCounts[taken++] = c;
      std::copy(vertices.data + start, vertices.data + start + c, outVertices.data + written);
      written += c;
    }
    start += c;
  }
}

Box ZnsceneGeomStaticMesh::buildPreview(double time) {
  PtrArray<Vector> vertices = readParamVectorList(object, "vertices", time);
  PtrArray<int32_t> faces = readParamIntList(object, "faces", time);
  PtrArray<int32_t> ids = readParamIntList(object, "face_mtlIDs", time);
  faces = validFaces(faces, vertices.count, settings->log, name());
  const int32_t T = faces.count / 3;
  // Taken from the full vertex list before it is replaced, so the result is the same however far
  // the preview is reduced.
  const Box box = boxOf(vertices);

  if (settings->decimationMode == 1) {
    makeBoxMesh(box, vertices, faces);
  } else if (settings->limitPreviewFaces && settings->faceSampling && settings->decimationMode == 2 && T > 12 &&
             settings->previewFaces >= 0) {
    const SceneCounts counts = desc->getSceneCounts(time);
    // The limit applies to the whole scene, and each mesh is thinned by the same ratio.
    if (counts.triangles > settings->previewFaces) {
      // d is how many source triangles stand behind one kept triangle. With 1000000 in the scene
      // and a limit of 10000 it is 100, so a mesh of 500 keeps 5. Capping d at T leaves a mesh of
      // 50 with one triangle, and also handles a limit of 0, where the quotient is infinite.
      const double d = std::min<double>(T, double(counts.triangles) / settings->previewFaces);
      const int32_t K = static_cast<int32_t>(T / d);
      // Triangle i comes from position i * d, here 0, 100, 200 and so on; the minimum guards the
      // last index against rounding.
      auto source = [&](int32_t i) { return std::min(static_cast<int32_t>(i * d), T - 1); };
      PtrArray<int32_t> kept = PtrArray<int32_t>::allocate(3 * K);
      // When three separate corners per kept triangle need less room than the full vertex list,
      // each corner gets its own copy: 5 triangles need 15 vertices. Otherwise the vertex list
      // stays and only the faces are thinned.
      if (3 * K < vertices.count) {
        PtrArray<Vector> unshared = PtrArray<Vector>::allocate(3 * K);
        for (int32_t i = 0; i < K && unshared.count == 3 * K && kept.count == 3 * K; ++i)
          for (int k = 0; k < 3; ++k) {
            unshared[3 * i + k] = vertices[faces[3 * source(i) + k]];
            kept[3 * i + k] = 3 * i + k;
          }
        // Replaced after the loop, which still reads the full list.
        vertices = unshared;
      } else {
        for (int32_t i = 0; i < K && kept.count == 3 * K; ++i)
          for (int k = 0; k < 3; ++k)
            kept[3 * i + k] = faces[3 * source(i) + k];
      }
      faces = kept;
    }
  }
  storePreview(time, vertices, faces, PtrArray<float>(), PtrArray<Vector>(), PtrArray<int32_t>(), ids);
  return box;
}

Box ZnsceneGeomParticleSystem::buildPreview(double time) {
  PtrArray<Vector> positions = readParamVectorList(object, "positions", time);
  PtrArray<float> radii = readParamFloatList(object, "radii", time);
  // Accepts one radius for all or one per particle. For any other length the first radius is used:
  // 3 radii for 5 positions give radii[0] to all.
  if (radii.empty() || (radii.count != 1 && radii.count != positions.count)) {
    // No list, or one that does not match the positions: one radius for all.
    const float r = radii.empty() ? readParamFloat(object, "radius", time, 1.0f) : radii[0];
    // r was read first because this drops the old list.
    radii = PtrArray<float>::allocate(1);
    if (!radii.empty())
      radii[0] = r;
  }
  // A single particle with a single radius counts as the shared case, so its radius list is passed
  // on as it is.
  const bool perParticle = radii.count == positions.count && radii.count > 1;
  Box box;
  for (int32_t i = 0; i < positions.count; ++i)
    widen(box, positions[i], perParticle ? radii[i] : (radii.empty() ? 1.0f : radii[0]));

  // With fewer than two positions no points are stored, though the box still covers a lone
  // particle.
  const int32_t n = positions.count - 1; // particle 0 is never a preview point
  const int32_t wanted = std::max(0, settings->previewParticles);
  PtrArray<Vector> points;
  PtrArray<float> outRadii = radii;
  if (n > 0) {
    const int32_t keep = std::min(wanted, n);
    points = PtrArray<Vector>::allocate(keep);
    if (perParticle)
      outRadii = PtrArray<float>::allocate(keep);
    int32_t taken = 0;
    for (int32_t i = 1; i <= n && taken < keep; ++i) {
      // The rule of selectHairsEvenly, with i from 1: for n = 5 and keep = 2, particles 2 and 4
      // are taken. When keep equals n the test is bypassed and all are taken.
      const int64_t a = int64_t(keep) * i;
      if (keep < n && a / n == (a + keep) / n)
        continue;
      points[taken] = positions[i];
      // Uses the same index as the point, so each radius stays with its particle.
      if (perParticle)
        outRadii[taken] = radii[i];
      ++taken;
    }
  }
  storePreview(time, points, PtrArray<int32_t>(), outRadii, PtrArray<Vector>(), PtrArray<int32_t>(),
               PtrArray<int32_t>());
  return box;
}

// The preview is a fixed square of side 20 at z = 0, split along the diagonal from corner 0 to
// corner 2. The time only labels the stored lists, and the box has no thickness.
Box ZnsceneGeomPlane::buildPreview(double time) {
  PtrArray<Vector> v = PtrArray<Vector>::allocate(4);
  PtrArray<int32_t> f = PtrArray<int32_t>::allocate(6);
  if (v.count == 4 && f.count == 6) {
    v[0] = {10, -10, 0};
    v[1] = {10, 10, 0};
    v[2] = {-10, 10, 0};
    v[3] = {-10, -10, 0};
    const int32_t tri[6] = {0, 1, 2, 0, 2, 3};
    std::copy(tri, tri + 6, f.data);
  }
  storePreview(time, v, f, PtrArray<float>(), PtrArray<Vector>(), PtrArray<int32_t>(), PtrArray<int32_t>());
  Box box;
  const float lo[3] = {-10, -10, 0}, hi[3] = {10, 10, 0};
  box.extend(lo);
  box.extend(hi);
  return box;
}

Box ZnsceneGeomMayaHair::buildPreview(double time) {
  const PtrArray<Vector> none;
  // With this bit clear, empty lists are still stored for the time, and the box is a default one.
  if (!(settings->previewFlags & 0x10)) {
    storePreview(time, none, PtrArray<int32_t>(), PtrArray<float>(), none, PtrArray<int32_t>(), PtrArray<int32_t>());
    return Box();
  }
  // One hair of two vertices stands in when the hair properties are missing, fail or are empty;
  // the box then stays a default one.
  PtrArray<Vector> vertices = PtrArray<Vector>::allocate(2);
  PtrArray<int32_t> counts = PtrArray<int32_t>::allocate(1);
  if (vertices.count == 2 && counts.count == 1) {
    vertices[1] = {0, 1, 0};
    counts[0] = 2;
  }
  Box box;
  Property *pc = object->findProperty("num_hair_vertices");
  Property *pv = object->findProperty("hair_vertices");
  Value vc, vv;
  if (pc && pv && pc->getValue(vc, time, 0) && pv->getValue(vv, time, 0)) {
    PtrArray<int32_t> c = vc.intList();
    PtrArray<Vector> v = vv.vectorList();
    if (!c.empty() && !v.empty()) {
      // Covers all hair vertices, including hairs left out of the preview.
      box = boxOf(v);
      // Counts past the vertex list end the hairs taken (reported once).
      const int32_t wanted = std::min(std::max(0, settings->previewFaces), c.count);
      selectHairsEvenly(v, c, c.count, wanted, vertices, counts);
      // Sums over all hairs, not just the chosen ones. A negative count adds 2^40, more than any
      // 32-bit vertex count, so one is enough to give the warning.
      int64_t needed = 0;
      for (int32_t i = 0; i < c.count; ++i)
        needed += c[i] < 0 ? int64_t(1) << 40 : c[i];
      if (needed > v.count && settings->log)
        warnBadProperty(settings->log, pc, name(), "the hair vertex counts run past \"hair_vertices\"; the hairs "
                                                   "after the last complete one are left out");
    }
  }
  storePreview(time, PtrArray<Vector>(), PtrArray<int32_t>(), PtrArray<float>(), vertices, counts,
               PtrArray<int32_t>());
  return box;
}

// Probes the file once at creation, with the request given the address of contentType. The names
// are read at time 0 here, while buildPreview reads them at its own time.
ZnsceneGeomMeshFile::ZnsceneGeomMeshFile(ZnsceneDesc *d, Object *o) : ZnsceneObjectDataMesh(d, o) {
  MeshFilePreviewRequest probe(settings, &contentType);
  probe.probeOnly = 1;
  loadMeshFilePreview(probe, readParamString(object, "file", 0.0), readParamString(object, "object_path", 0.0), 0.0);
}

Box ZnsceneGeomMeshFile::buildPreview(double time) {
  const PtrArray<Vector> none;
  // Any one of the three bits in 0x0e is enough to load the file.
  if (!(settings->previewFlags & 0x0e)) {
    storePreview(time, none, PtrArray<int32_t>(), PtrArray<float>(), none, PtrArray<int32_t>(), PtrArray<int32_t>());
    return Box();
  }
  bool found = false;
  CharString file = readParamString(object, "file", time, &found);
  CharString path = found ? readParamString(object, "object_path", time) : CharString();
  // A reference, so frames added or cleared below change the cache held by the description for
  // this file and path.
  auto &frames = desc->meshFileFrames(file, path);
  const int32_t key = timeKey(time);
  MeshFileFrame frame;
  auto it = frames.find(key);
  if (it != frames.end()) {
    frame = it->second;
  } else {
    readMeshFile(*this, file, path, frame, time);
    // Mode 0 keeps just the newest frame: older ones are cleared after the lookup and before the
    // new one is added. Mode 1 stores none, so each build reads the file again; other modes
    // collect a frame per time key.
    if (settings->timeMode == 0)
      frames.clear();
    if (settings->timeMode != 1)
      frames.emplace(key, frame);
  }
  storePreview(time, frame.vertices, frame.faces, PtrArray<float>(), frame.hairVertices, frame.hairVertexCounts,
               PtrArray<int32_t>());
  return frame.box;
}

} // namespace ZnUtils::Znscene::Preview

/*
 * Builds a voxel of triangles with normals, map channels, velocities and material ids from an
 * Alembic polygon or subdivision mesh, and answers for its bounding box and triangle count.
 * createVoxel collects the channels in a Build, starting with points and triangles, because the
 * point, corner and triangle counts found there decide how the values of later parameters are laid
 * out. Those counts are members of the mesh object, so voxel creation on one object must run one
 * call after another. exactBox repeats the point motion of createVoxel so that box and voxel
 * agree. Records aligned with the triangles keep their full length until the end, when they are
 * shortened together.
 */
#include "znutils/alembic/AlembicMesh.h"

#include <algorithm>
#include <cmath>

#include "znutils/alembic/AlembicMeshFile.h"
#include "znutils/alembic/Attributes.h"
#include "znutils/alembic/FaceData.h"
#include "znutils/alembic/MeshNormals.h"
#include "znutils/meshfile/FinitePositions.h"
#include "znutils/meshfile/MeshVoxel.h"
#include "znutils/subdivision/SubdivideVoxel.h"

namespace ZnUtils {

using namespace ZnAbc;

namespace {
// One below the largest int32_t, so a count that passes, and every index under it, survives the
// casts to int in the sampler calls.
constexpr uint64_t kMaxCount = 2147483646u;

// The two schemas are asked for their sample count in different ways; these overloads let the
// constructor and select stay the same for both.
size_t numSamplesOf(const IPolyMeshSchema &s) { return s.getPositionsProperty().getNumSamples(); }
size_t numSamplesOf(const ISubDSchema &s) { return s.getNumSamples(); }

// The records aligned with the triangles (faces, face information, the face
// lists of normals and map channels, string and material-path ids per
// triangle) keep the marked triangles only.
void keepMarkedTriangles(ChannelList &list, uint64_t triangles, const std::vector<uint8_t> &keep) {
  for (MeshChannel &c : list.records()) {
    // Being marked as per triangle is not enough: the length must also equal the old triangle
    // count. A face list that was already built from the shortened triangles is therefore not
    // shortened a second time.
    const bool perTriangle = (c.flags & (kChannelFaces | kChannelPerFace)) != 0 || c.channelId == 53;
    if (perTriangle && c.numElements == triangles && c.data)
      c.numElements = uint32_t(keepMarkedRecords(static_cast<uint8_t *>(c.data), size_t(triangles), c.elementSize, keep));
  }
}
} // namespace

// Working state of one createVoxel call. faces holds a plain pointer into the array that counts
// owns, so counts must stay alive as long as faces is read.
template <class SO> struct AlembicMesh<SO>::Build {
  ChannelList list;
  Int32ArraySamplePtr counts, indices;
  FaceTopology faces;
  std::vector<int32_t> tris;
  SampleSelection sel;
  double time = 0;
  float step = 0;

  // Moves the last record into the gap, so the index of that last record changes. Callers here
  // pass the record they have just added, which leaves the earlier indices, such as that of the
  // points, valid. The result is false so that paramFaces can return it directly.
  bool dropRecord(size_t record) {
    std::swap(list.records()[record], list.records().back());
    list.dropLast();
    return false;
  }

  /// The face channel of a parameter whose vertex channel (N values) is the
  /// record at `vertexRecord`; false (and the record dropped) when the
  /// values fit no layout of the mesh. uvSet: face indices at or past the
  /// value count drop the set outright; other parameters then fall back to
  /// the layouts of their value count.
  bool paramFaces(AlembicMesh &mesh, size_t vertexRecord, uint64_t n, uint16_t faceId,
                  const IUInt32ArrayProperty &indexProp, int scope, bool flip, bool uvSet = false) {
    // Layouts are tried in a fixed order: index list, one value per point, one per face corner,
    // one per face. The first fit wins. A tetrahedron has 4 points and 4 faces, so 4 values
    // without indices count as per point whatever their scope.
    std::vector<int32_t> faceTris;
    bool made = false;
    if (indexProp.valid() && indexProp.getNumSamples() > 0) {
      const SampleSelection s = selectSamplesForProperty(mesh.sampling, time, mesh.homogeneousTopology, indexProp);
      UInt32ArraySamplePtr idx = indexProp.getValue(s.floor);
      if (idx && idx->size() > 0 && idx->size() < 2147483647u) {
        // Indices past the values take 0 here, so that the layout is judged
        // by the face counts alone; the channel is made only without them.
        std::vector<int32_t> asInt(idx->size());
        bool inRange = true;
        for (size_t i = 0; i < idx->size(); ++i) {
          const bool in = (*idx)[i] < n;
          inRange = inRange && in;
          asInt[i] = in ? int32_t((*idx)[i]) : 0;
        }
        // The list must give three corners for each triangle of the mesh; only then does entry t
        // here belong to triangle t of the voxel's faces.
        if (triangulateFaces(asInt.data(), asInt.size(), faces, uint32_t(std::min<uint64_t>(n, UINT32_MAX)), faceTris) &&
            faceTris.size() == size_t(mesh.numTriangles) * 3) {
          if (inRange)
            made = true;
          else if (uvSet)
            return dropRecord(vertexRecord);
        }
      }
    }
    MeshChannel &vertex = list.records()[vertexRecord];
    // One value per point needs no face list of its own and shares the mesh's faces. Those were
    // already flipped by createVoxel, so this return comes before the flip below.
    if (!made && n == uint64_t(mesh.numVertices)) {
      vertex.dependsOnChannelId = kChFaces;
      return true;
    }
    if (!made && int64_t(n) == mesh.numFaceVertices &&
        triangulateFaces(nullptr, 0, faces, uint32_t(n), faceTris) && faceTris.size() == size_t(mesh.numTriangles) * 3)
      made = true;
    // Surplus values past the face count are tolerated, too few are not. The value index found for
    // a triangle is stored for all three corners, so 5 becomes 5 5 5 and the triangle has a
    // constant value.
    if (!made && scope == kUniformScope && n >= faces.numFaces) {
      const std::vector<int32_t> per = expandPerFaceValues(nullptr, 0, faces, size_t(mesh.numTriangles));
      if (!per.empty() || mesh.numTriangles == 0) {
        faceTris.clear();
        for (int32_t f : per)
          faceTris.insert(faceTris.end(), 3, f);
        made = true;
      }
    }
    if (!made)
      return dropRecord(vertexRecord);
    list.records()[vertexRecord].dependsOnChannelId = faceId;
    // Must mirror the swap done on the mesh's own triangles: corners 0 1 2 become 2 1 0 in both
    // lists, so each value stays with its point.
    if (flip)
      for (size_t t = 0; t + 2 < faceTris.size(); t += 3)
        std::swap(faceTris[t], faceTris[t + 2]);
    return list.addCopy(faceId, 0, kChannelFaces, 12, faceTris.size() / 3, faceTris.data()) != nullptr;
  }
};

template <class SO>
AlembicMesh<SO>::AlembicMesh(AlembicMeshFile *file, const SO &object) : AlembicVoxel(file), schemaObject(object) {
  // With fewer than two samples the points cannot move, which rules out velocities taken from a
  // later sample and, if the transform is static too, the second stored box in getBBox.
  positionsStatic = numSamplesOf(schema()) < 2 ? 1 : 0;
  // Set only when positions change over a fixed topology, so that point i is the same point in
  // every sample. Otherwise points are not differenced between samples, and motion has to come
  // from velocities.
  homogeneousTopology = schema().getTopologyVariance() == kHomogenousTopology ? 1 : 0;
  schema().getFaceSetNames(faceSetNames);
  hasVelocities = schema().getVelocitiesProperty().valid() ? 1 : 0;
  const ICompoundProperty &arb = schema().getArbGeomParams();
  collectParamNames(arb);
  collectUvSetNames(schema(), arb);
  readMaterialPaths(arb);
  readStringParams(arb);
}

// The floor of the result is the sample whose faces are read; alpha is the offset from it, in the
// same time unit as step.
template <class SO> SampleSelection AlembicMesh<SO>::select(double time) const {
  return selectSamples(sampling, time, homogeneousTopology, schema().getTimeSampling(), numSamplesOf(schema()));
}

// A level below 1 turns subdivision off for both kinds of mesh. Polygon meshes also need the
// file's switch for all meshes.
template <class SO> bool AlembicMesh<SO>::subdivides() const {
  const int level = meshFile->subdivision.level;
  if constexpr (kSubD)
    return level >= 1;
  else
    return level > 0 && meshFile->subdivideAllMeshes;
}

// A face of n corners gives n - 2 triangles, and smaller faces give none: counts 4, 3, 2 make 2 +
// 1 + 0 = 3. Only the face counts are read, so neither subdivision nor the dropping of triangles
// on non-finite points shows in this number.
template <class SO> int64_t AlembicMesh<SO>::getNumPrimitives(double time) {
  Int32ArraySamplePtr counts = schema().getFaceCountsProperty().getValue(select(time).floor);
  int64_t n = 0;
  if (counts)
    for (size_t f = 0; f < counts->size(); ++f)
      if ((*counts)[f] >= 3)
        n += (*counts)[f] - 2;
  return n;
}

template <class SO> AlembicBox AlembicMesh<SO>::getBBox(double time, float step) {
  return cachedBox(time, step, [&] {
    // Bit 1 of boundsFlags skips the stored bounds and forces the box from the points. Without it
    // the points are still used when no stored box can be had for the time.
    if (!(meshFile->boundsFlags & 1)) {
      AlembicBox box;
      const IBox3dProperty &bounds = schema().getSelfBoundsProperty();
      if (storedBoundsBox(bounds, select(time), homogeneousTopology, time, box)) {
        AlembicBox later;
        // The box has to cover the whole step, so the stored box one step later is joined in
        // unless neither points nor transform can move. If that later box cannot be read, the
        // first one stands alone.
        if (!(positionsStatic && transformStatic) &&
            storedBoundsBox(bounds, select(time + step), homogeneousTopology, time + step, later))
          box = joinBoxes(box, later);
        return box;
      }
    }
    return exactBox(time, step);
  });
}

// The points at the time and one step later (moved as the voxel moves them),
// through the transforms.
template <class SO> AlembicBox AlembicMesh<SO>::exactBox(double time, float step) {
  AlembicBox box = emptyAlembicBox();
  CountedPtr<VectorSampler> pos = createVectorSampler(sampling, time, schema().getPositionsProperty(), homogeneousTopology);
  const uint64_t nv = pos->getNumElements();
  // The point count is left in the member as a side effect, with 0 for a count over the limit;
  // such a mesh gets the empty box here, whereas createVoxel throws.
  numVertices = nv > kMaxCount ? 0 : int64_t(nv);
  if (nv == 0 || nv > kMaxCount)
    return box;
  std::vector<float> p(3 * nv);
  for (uint64_t i = 0; i < nv; ++i) {
    const auto v = pos->getValue(int(i));
    std::copy(v.begin(), v.end(), p.begin() + ptrdiff_t(3 * i));
  }
  std::vector<float> velocity;
  // The same condition and formula as in createVoxel; change both together, or the box no longer
  // encloses the motion that the voxel holds.
  if (!velocityFromAttribute && homogeneousTopology && !positionsStatic) {
    CountedPtr<VectorSampler> next =
        createVectorSampler(sampling, time + step, schema().getPositionsProperty(), homogeneousTopology);
    if (next->getNumElements() == nv) {
      velocity.resize(3 * nv);
      for (uint64_t i = 0; i < nv; ++i) {
        const auto v = next->getValue(int(i));
        for (int c = 0; c < 3; ++c)
          velocity[3 * i + c] = (v[size_t(c)] - p[3 * i + c]) * meshFile->velocityMultiplier;
      }
    }
  }
  if (velocity.empty())
    readVelocities(*this, schema().getVelocitiesProperty(), schema().getArbGeomParams(), time, step,
                   homogeneousTopology, velocity);
  const TraceTransform t0 = getWorldTransform(time), t1 = getWorldTransform(time + step);
  auto add = [&](const TraceTransform &t, const float *q) {
    float w[3];
    transformPoint(t, q, w);
    growBox(box, w[0], w[1], w[2]);
  };
  // Velocities are used only if there is one for each point; any other size falls through to the
  // cases below.
  if (velocity.size() == p.size()) {
    const SampleSelection sel = select(time);
    // Without a fixed topology the points belong to the floor sample, not to the requested time,
    // and are first carried forward. The test of step also keeps the division below from dividing
    // by zero.
    if (!homogeneousTopology && isNonZeroOffset(sel.alpha) && step != 0.0f) {
      const float k = float(sel.alpha / step);
      for (size_t i = 0; i < p.size(); ++i)
        p[i] += velocity[i] * k;
    }
    // Each point enters twice: where it is under the transform at the time, and where its velocity
    // takes it under the transform one step later.
    for (size_t i = 0; i < p.size(); i += 3) {
      const float moved[3] = {p[i] + velocity[i], p[i + 1] + velocity[i + 1], p[i + 2] + velocity[i + 2]};
      add(t0, &p[i]);
      add(t1, moved);
    }
    return box;
  }
  // No velocities and no later positions that could be matched by index: only the transform moves
  // these points.
  if (!homogeneousTopology || positionsStatic) {
    for (size_t i = 0; i < p.size(); i += 3)
      add(t0, &p[i]), add(t1, &p[i]);
    return box;
  }
  // Reached when the points are animated over a fixed topology but no velocities of the right size
  // were found. The later positions are then used as they are, without velocityMultiplier.
  CountedPtr<VectorSampler> next = createVectorSampler(sampling, time + step, schema().getPositionsProperty(), homogeneousTopology);
  if (next->getNumElements() < nv)
    return box;
  for (uint64_t i = 0; i < nv; ++i) {
    const auto q = next->getValue(int(i));
    add(t0, &p[3 * i]);
    add(t1, q.data());
  }
  return box;
}

// Returns null for a mesh that has no faces, no points or no indices, which is an ordinary empty
// mesh, and throws DamagedObject when counts are too large or the faces contradict the data.
template <class SO> MeshVoxel *AlembicMesh<SO>::createVoxel(int voxelIndex, double time, float step) {
  AlembicMeshFile &file = *meshFile;
  Build b;
  b.time = time, b.step = step;
  writeCommonChannels(b.list, voxelIndex, time, step);
  // When this returns true the voxel is finished with the common and instance channels alone, and
  // no geometry is read.
  if (writeInstanceChannels(b.list))
    return b.list.makeVoxel(voxelIndex, file.fileData);
  writeInstanceListChannel(b.list);

  b.sel = select(time);
  b.counts = schema().getFaceCountsProperty().getValue(b.sel.floor);
  b.indices = schema().getFaceIndicesProperty().getValue(b.sel.floor);
  if (!b.counts || b.counts->size() == 0 || !b.indices)
    return nullptr;
  b.faces = {b.counts->get(), b.counts->size()};
  // Faces with fewer than three corners make no triangle and are left out, so counts 4, 3, 2 give
  // 7. paramFaces compares this sum with the number of values to recognise one value per face
  // corner.
  numFaceVertices = 0;
  for (size_t f = 0; f < b.faces.numFaces; ++f)
    if (b.faces.counts[f] >= 3)
      numFaceVertices += b.faces.counts[f];

  CountedPtr<VectorSampler> pos = createVectorSampler(sampling, time, schema().getPositionsProperty(), homogeneousTopology);
  const uint64_t nv = pos->getNumElements();
  // The member is cleared before leaving, so that no count from an earlier call remains.
  if (nv == 0 || nv > kMaxCount) {
    numVertices = 0;
    if (nv > kMaxCount)
      throw DamagedObject("more points than a voxel can hold");
    return nullptr;
  }
  numVertices = int64_t(nv);
  MeshChannel *points = b.list.add(kChVertices, kChFaces, kChannelPerVertex, 12, nv);
  if (!points)
    return nullptr;
  for (uint64_t i = 0; i < nv; ++i) {
    const auto v = pos->getValue(int(i));
    std::copy(v.begin(), v.end(), points->template as<float>() + 3 * i);
  }
  // Later steps look the points up by this index each time, because a pointer into the list need
  // not stay valid while records are added.
  const size_t pointsRecord = b.list.size() - 1;

  // Velocities: from the attribute, or from the positions one step later.
  std::vector<float> velocity;
  // The difference is the motion over one step, not per second. A coordinate going from 1.0 to 1.5
  // with a multiplier of 2 gives a velocity of 1.0.
  const bool fromNext = !velocityFromAttribute && homogeneousTopology && !positionsStatic;
  if (fromNext) {
    CountedPtr<VectorSampler> next =
        createVectorSampler(sampling, time + step, schema().getPositionsProperty(), homogeneousTopology);
    // With a different point count the velocity stays empty, and the attribute is tried instead.
    if (next->getNumElements() == nv) {
      velocity.resize(3 * nv);
      const float *p0 = b.list.records()[pointsRecord].template as<float>();
      for (uint64_t i = 0; i < nv; ++i) {
        const auto v = next->getValue(int(i));
        for (int c = 0; c < 3; ++c)
          velocity[3 * i + c] = (v[size_t(c)] - p0[3 * i + c]) * file.velocityMultiplier;
      }
    }
  }
  if (velocity.empty())
    readVelocities(*this, schema().getVelocitiesProperty(), schema().getArbGeomParams(), time, step,
                   homogeneousTopology, velocity);

  // Faces.
  const bool flip = file.flipFlags & 4;
  std::vector<uint32_t> edgeBits;
  if (b.indices->size() > kMaxCount)
    throw DamagedObject("more face indices than a voxel can hold");
  // Counts past the indices would lose the faces the indices lack without a
  // word (the voxel would hold fewer triangles than the object declares),
  // and a negative count would move the walk before the indices' start.
  // Indices after the last face belong to no face and are not used.
  if (const std::string e = ZnAbc::detail::faceCountError(b.faces.counts, b.faces.numFaces, b.indices->size(), true);
      !e.empty())
    throw DamagedObject(e);
  if (b.indices->size() == 0)
    return nullptr;
  if (!triangulateFaces(b.indices->get(), b.indices->size(), b.faces, uint32_t(nv), b.tris, &edgeBits))
    throw DamagedObject("face indices refer to points that do not exist");
  // This is the full count, including triangles on non-finite points. paramFaces and the loops
  // below measure their lists against it, so it may be lowered only after the last of them.
  numTriangles = int32_t(b.tris.size() / 3);
  if (flip)
    for (size_t t = 0; t + 2 < b.tris.size(); t += 3)
      std::swap(b.tris[t], b.tris[t + 2]);
  if (!b.list.addCopy(kChFaces, 0, kChannelFaces, 12, size_t(numTriangles), b.tris.data()))
    return nullptr;
  // A point that is not a finite number has no place: the triangles using
  // it are dropped (from every list aligned with them, at the end), so that
  // no box of the voxel or of the file is infinite or not a number.
  std::vector<uint8_t> keep;
  // A shortened copy for the smooth normals only. b.tris keeps its length, so that a triangle
  // number means the same in every step.
  std::vector<int32_t> finiteTris;
  {
    const float *p = b.list.records()[pointsRecord].template as<float>();
    bool anyNonFinite = false;
    for (uint64_t i = 0; i < nv && !anyNonFinite; ++i)
      anyNonFinite = !isFinitePosition(p + 3 * i);
    // If all points are finite, keep stays empty, which later steps take to mean that nothing is
    // dropped.
    if (anyNonFinite) {
      markTrianglesOnFinitePositions(
          size_t(numTriangles), [&](size_t t, int k) { return size_t(uint32_t(b.tris[3 * t + size_t(k)])); },
          [p](size_t i) { return isFinitePosition(p + 3 * i); }, keep);
      finiteTris = b.tris;
      finiteTris.resize(3 * keepMarkedRecords(finiteTris.data(), size_t(numTriangles), 3, keep));
    }
  }

  // Face information with material ids.
  const ISampleSelector faceSel = b.sel.floor;
  // One id for each face, not for each triangle; the loop below spreads them. A name without a
  // valid face set yields a null list.
  std::vector<int32_t> ids = readMaterialIds(*this, schema(), faceSel, b.faces, faceSetNames, [&](const std::string &n) {
    IFaceSet set = schema().getFaceSet(n);
    return set.valid() ? set.getSchema().getValue(faceSel).getFaces() : Int32ArraySamplePtr();
  });
  MeshChannel *info = b.list.add(kChFaceInfo, 0, kChannelPerFace, 12, size_t(numTriangles));
  if (!info)
    return nullptr;
  {
    const std::vector<int64_t> first = firstTriangleOfFace(b.faces);
    auto *out = info->as<uint32_t>();
    for (size_t f = 0; f < b.faces.numFaces; ++f) {
      // A negative entry marks a face without triangles.
      if (first[f] < 0 || first[f] >= numTriangles)
        continue;
      // A face of 5 corners whose first triangle is 10 fills triangles 10, 11 and 12, each with
      // its own edge bits and the same material id.
      for (int64_t t = first[f]; t < first[f] + b.faces.counts[f] - 2 && t < numTriangles; ++t) {
        out[3 * t] = 0;
        out[3 * t + 1] = edgeBits[size_t(t)];
        out[3 * t + 2] = uint32_t(ids[f]);
      }
    }
  }

  const ICompoundProperty &arb = schema().getArbGeomParams();
  writeStringChannels(*this, b.list, arb, b.sel.floor, b.faces, numTriangles);

  // UV sets.
  for (const std::string &name : uvSetNames) {
    const int n = file.uvSetNumber(name);
    if (n < 0 || n >= kMaxMapChannels)
      continue;
    CountedPtr<Vector2Sampler> uv;
    ParamInfo pi;
    // The schema's own UVs win over a parameter of the same name, and a float parameter over a
    // double one; the first that succeeds ends the search.
    if (!createVector2SamplerByName(sampling, time, schema(), name, ZnAbc::kFloat32POD, homogeneousTopology, uv, &pi) &&
        !createVector2SamplerByName(sampling, time, arb, name, ZnAbc::kFloat32POD, homogeneousTopology, uv, &pi) &&
        !createVector2SamplerByName(sampling, time, arb, name, ZnAbc::kFloat64POD, homogeneousTopology, uv, &pi))
      continue;
    const uint64_t count = uv->getNumElements();
    if (count < 1 || count > kMaxCount)
      continue;
    // The values are stored before their layout is known. paramFaces then links the record to a
    // face list or drops it, so c must not be used after that call.
    MeshChannel *c = b.list.add(uint16_t(kChMapVertexBase + n), 0, kChannelPerVertex, 12, count);
    if (!c)
      continue;
    for (uint64_t i = 0; i < count; ++i) {
      const auto v = uv->getValue(int(i));
      c->template as<float>()[3 * i] = v[0], c->template as<float>()[3 * i + 1] = v[1], c->template as<float>()[3 * i + 2] = 0.0f;
    }
    b.paramFaces(*this, b.list.size() - 1, count, uint16_t(kChMapFaceBase + n), pi.indices, pi.scope, flip, true);
  }

  // A mesh to be subdivided gets no normals here, neither stored nor computed, since its surface
  // is still to be refined. Geometry-only voxels get neither normals nor subdivision.
  const bool subdivide = !file.geometryOnly && subdivides();
  if (!file.geometryOnly && !subdivide) {
    bool haveNormals = false;
    // A smoothNormals of 1 means computed normals replace the stored ones, so the stored ones are
    // not even read.
    const bool readStored = !kSubD && file.smoothNormals != 1;
    if constexpr (!kSubD) {
      const IN3fGeomParam &np = schema().getNormalsParam();
      if (readStored && np.valid() && np.getNumSamples() > 0) {
        AbcFloatSampler<3> ns;
        ns.init(sampling, time, np.getValueProperty(), homogeneousTopology);
        const uint64_t count = ns.getNumElements();
        MeshChannel *c = count >= 1 && count <= kMaxCount
                             ? b.list.add(kChNormals, 0, kChannelPerVertex, 12, count) : nullptr;
        if (c) {
          const float sign = (file.flipFlags & 2) ? -1.0f : 1.0f;
          for (uint64_t i = 0; i < count; ++i) {
            const auto v = ns.getValue(int(i));
            for (int k = 0; k < 3; ++k)
              c->template as<float>()[3 * i + k] = sign * v[size_t(k)];
          }
          // Stored normals are laid out by their count and indices alone
          // (no scope): one per face (uniform) fits no layout.
          haveNormals = b.paramFaces(*this, b.list.size() - 1, count, kChNormalFaces, np.getIndexProperty(),
                                     kUnknownScope, flip);
        }
      }
    }
    // A smoothNormals of 2 computes normals for a polygon mesh only if no stored ones could be
    // laid out. Subdivision meshes read no stored normals, so 1 and 2 act alike there. An angle of
    // 0 turns smoothing off.
    const bool smooth = file.smoothAngle > 0.0f &&
                        (kSubD ? (file.smoothNormals == 1 || file.smoothNormals == 2)
                               : (file.smoothNormals == 1 || (file.smoothNormals == 2 && !haveNormals)));
    if (smooth) {
      // Triangles on non-finite points are left out, so that they cannot spoil the normals of
      // their finite neighbours.
      const std::vector<int32_t> &tris = keep.empty() ? b.tris : finiteTris;
      smoothMeshNormals(b.list, b.list.records()[pointsRecord].template as<float>(), uint32_t(nv), tris.data(),
                        int32_t(tris.size() / 3), file.smoothAngle);
    }
  }

  // The sample's points move along their velocities to the time asked
  // for, in the preview's geometry too.
  if (!velocity.empty() && !homogeneousTopology && isNonZeroOffset(b.sel.alpha) && step != 0.0f) {
    // Velocity is motion per step, so the offset is taken as a fraction of it: alpha 0.01 with
    // step 0.04 gives 0.25, and a velocity of 4 moves the point by 1.
    const float k = float(b.sel.alpha / step);
    float *p = b.list.records()[pointsRecord].template as<float>();
    for (uint64_t i = 0; i < 3 * nv; ++i)
      p[i] += velocity[i] * k;
  }
  if (!file.geometryOnly) {
    if (!velocity.empty()) {
      MeshChannel *v = b.list.addCopy(kChVelocities, kChFaces, kChannelPerVertex, 12, nv, velocity.data());
      if (v) {
        // Copied by value because the call below works on the same list, which may move the record
        // that v points to.
        const MeshChannel vel = *v;
        addVelocityMapChannel(b.list, vel);
      }
    }
    for (int k = 0; k < getNumMapChannels(); ++k) {
      ParamInfo pi;
      // After a success the new values are the last record, which the lines below rely on.
      if (!readMapChannel(b.list, arb, time, k, &pi))
        continue;
      MeshChannel &c = b.list.records().back();
      // The face list sits at the same offset from its base as the values from theirs, so map
      // channel n always pairs vertex base + n with face base + n.
      const uint16_t faceId = uint16_t(c.channelId - kChMapVertexBase + kChMapFaceBase);
      b.paramFaces(*this, b.list.size() - 1, c.numElements, faceId, pi.indices, pi.scope, flip);
    }
    // Houdini layout: one mask map channel per face set (1 on its faces).
    if (file.alembicMode == 1 && file.useFaceSets)
      for (const std::string &setName : faceSetNames) {
        const int n = file.colorSetNumber("set:" + setName);
        IFaceSet set = n >= 0 && n < kMaxMapChannels ? schema().getFaceSet(setName) : IFaceSet();
        Int32ArraySamplePtr listed = set.valid() ? set.getSchema().getValue(faceSel).getFaces() : nullptr;
        if (!listed)
          continue;
        // Two values serve the whole mask: index 0 is black and index 1 white. The mask starts at
        // 0 everywhere, and listed faces get 1 on all three corners, which is why it needs no
        // flip.
        const float corners[6] = {0, 0, 0, 1, 1, 1};
        std::vector<int32_t> mask(size_t(numTriangles) * 3, 0);
        const std::vector<int64_t> first = firstTriangleOfFace(b.faces);
        for (size_t k = 0; k < listed->size(); ++k) {
          // The cast turns a negative face number into a huge one, so -1 is skipped by the same
          // range test as a number past the last face.
          const uint32_t f = uint32_t((*listed)[k]);
          if (f >= b.faces.numFaces || first[f] < 0)
            continue;
          for (int64_t t = first[f]; t < first[f] + b.faces.counts[f] - 2 && t < numTriangles; ++t)
            std::fill_n(mask.begin() + t * 3, 3, 1);
        }
        b.list.addCopy(uint16_t(kChMapVertexBase + n), uint16_t(kChMapFaceBase + n), kChannelPerVertex, 12, 2, corners);
        b.list.addCopy(uint16_t(kChMapFaceBase + n), 0, kChannelFaces, 12, size_t(numTriangles), mask.data());
      }
    writeObjectIdChannel(*this, b.list, arb, time);
    writeUserAttributesChannel(*this, b.list, arb, time, homogeneousTopology);
    if constexpr (kSubD) {
      // Read at the same floor sample as the faces, so the creases and corners refer to the points
      // stored above.
      auto sample = schema().getValue(b.sel.floor);
      writeSharpness(b.list, 40, 41, sample.getCreaseIndices(), sample.getCreaseSharpnesses(), uint32_t(nv));
      writeSharpness(b.list, 42, 43, sample.getCornerIndices(), sample.getCornerSharpnesses(), uint32_t(nv));
    }
  }

  // Runs after the last record is added, so every full-length list loses the same triangles.
  // Points and other per-vertex values stay, which keeps the remaining indices valid.
  if (!keep.empty()) {
    keepMarkedTriangles(b.list, uint64_t(numTriangles), keep);
    numTriangles = int32_t(finiteTris.size() / 3);
  }
  MeshVoxel *voxel = b.list.makeVoxel(voxelIndex, file.fileData);
  if (voxel && subdivide) {
    (void)subdivideVoxel(*voxel, file.subdivision, file.threadManager);
    // Done after the subdivision, so that the order covers the channels as it left them.
    voxel->sortChannels();
  }
  return voxel;
}

// The member bodies are defined in this source file, so the two mesh kinds must be instantiated
// here for other sources to link against them.
template class AlembicMesh<IPolyMesh>;
template class AlembicMesh<ISubD>;

} // namespace ZnUtils

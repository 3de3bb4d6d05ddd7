#include "znutils/alembic/AlembicHair.h"

#include <algorithm>
#include <cmath>

#include "znutils/alembic/AlembicMeshFile.h"
#include "znutils/alembic/archive/GeometryScope.h"
#include "znutils/meshfile/MeshVoxel.h"

namespace ZnUtils {

using namespace ZnAbc;

namespace {

constexpr uint64_t kMaxCount = 2147483646u;

bool usable(const IFloatGeomParam &p) { return p.valid() && p.getNumSamples() >= 1; }

IFloatGeomParam openFloatParam(const ICompoundProperty &arb, const char *name) {
  if (!arb.valid())
    return {};
  const PropertyHeader *h = arb.getPropertyHeader(name);
  if (!h || !IFloatGeomParam::matches(*h, kNoMatching))
    return {};
  return IFloatGeomParam(arb, name, kNoMatching);
}

// Widths source: the schema's, else ".radius" (radii), else "pscale".
void pickWidths(const IFloatGeomParam &schemaWidths, const ICompoundProperty &arb, IFloatGeomParam &out,
                int32_t &diameters) {
  if (usable(schemaWidths)) {
    out = schemaWidths, diameters = 1;
    return;
  }
  diameters = 0;
  out = openFloatParam(arb, ".radius");
  if (!out.valid()) {
    out = openFloatParam(arb, "pscale");
    diameters = out.valid() ? 1 : 0;
  }
}

bool samplePoints(const SamplingOptions &o, double t, const IP3fArrayProperty &p, int interp, std::vector<float> &out) {
  CountedPtr<VectorSampler> s = createVectorSampler(o, t, p, interp);
  const uint64_t n = s->getNumElements();
  if (n < 1 || n > kMaxCount)
    return false;
  out.resize(3 * n);
  for (uint64_t i = 0; i < n; ++i) {
    const auto v = s->getValue(int(i));
    std::copy(v.begin(), v.end(), out.begin() + ptrdiff_t(3 * i));
  }
  return true;
}

void radiiFrom(const SamplingOptions &o, double t, const IFloatGeomParam &w, int interp, size_t count, float mult,
               bool diameters, std::vector<float> &out) {
  out.assign(count, mult);
  if (!usable(w))
    return;
  AbcFloatSampler<1> s;
  s.init(o, t, w.getValueProperty(), interp);
  if (s.getNumElements() != count)
    return;
  for (size_t i = 0; i < count; ++i)
    out[i] = s.getValue(int(i))[0] * mult * (diameters ? 0.5f : 1.0f);
}

// Displacement over one step from the positions one step later, else from
// the velocities property; non-finite values become 0.
bool velocitiesFrom(const AlembicVoxel &v, double t, float step, const IP3fArrayProperty &p,
                    const IV3fArrayProperty &vel, int interp, bool tryNext, bool filter,
                    const std::vector<float> &pos, std::vector<float> &out) {
  const size_t n = pos.size() / 3;
  out.clear();
  auto finite = [](const float *x) { return std::isfinite(x[0]) && std::isfinite(x[1]) && std::isfinite(x[2]); };
  std::vector<float> next;
  if (tryNext && samplePoints(v.sampling, t + step, p, interp, next) && next.size() == pos.size()) {
    out.resize(pos.size());
    for (size_t i = 0; i < pos.size(); ++i)
      out[i] = next[i] - pos[i];
  } else if (vel.valid() && vel.getNumSamples() > 0) {
    CountedPtr<VectorSampler> s = createVectorSampler(v.sampling, t, vel, interp);
    if (s->getNumElements() != n)
      return false;
    out.resize(pos.size());
    for (size_t i = 0; i < n; ++i) {
      const auto x = s->getValue(int(i));
      for (int c = 0; c < 3; ++c)
        out[3 * i + size_t(c)] = x[size_t(c)] * step;
    }
  } else {
    return false;
  }
  for (size_t i = 0; i < n; ++i)
    if (filter && !finite(&out[3 * i]))
      out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = 0.0f;
  if (v.meshFile->velocityMultiplier != 1.0f)
    for (float &x : out)
      x *= v.meshFile->velocityMultiplier;
  return true;
}

AlembicBox pointsBox(const AlembicVoxel &v, double time, float step, const std::vector<float> &pos,
                     const std::vector<float> &vel, float radius) {
  AlembicBox box = emptyAlembicBox();
  const TraceTransform t0 = v.getWorldTransform(time), t1 = v.getWorldTransform(time + step);
  for (size_t i = 0; i + 2 < pos.size(); i += 3) {
    float w[3];
    transformPoint(t0, &pos[i], w);
    growBox(box, w[0], w[1], w[2]);
    float moved[3] = {pos[i], pos[i + 1], pos[i + 2]};
    if (!vel.empty())
      for (int c = 0; c < 3; ++c)
        moved[c] += vel[i + size_t(c)];
    transformPoint(t1, moved, w);
    growBox(box, w[0], w[1], w[2]);
  }
  if (box[0] <= box[3])
    for (int c = 0; c < 3; ++c)
      box[size_t(c)] -= radius, box[size_t(c) + 3] += radius;
  return box;
}

void moveBy(std::vector<float> &pos, const std::vector<float> &vel, double alpha, float step) {
  if (vel.empty() || !isNonZeroOffset(alpha) || step == 0.0f)
    return;
  const float k = float(alpha / step);
  for (size_t i = 0; i < pos.size(); ++i)
    pos[i] += vel[i] * k;
}

} // namespace

// Hair.

AlembicHair::AlembicHair(AlembicMeshFile *file, const ICurves &c) : AlembicVoxel(file), curves(c) {
  positionsStatic = schema().getPositionsProperty().getNumSamples() < 2 ? 1 : 0;
  homogeneousTopology = schema().getTopologyVariance() == kHomogenousTopology ? 1 : 0;
  pickWidths(schema().getWidthsParam(), schema().getArbGeomParams(), widthsParam, widthsAreDiameters);
  hasVelocities = schema().getVelocitiesProperty().valid() ? 1 : 0;
  const ICompoundProperty &arb = schema().getArbGeomParams();
  collectParamNames(arb);
  collectUvSetNames(schema(), arb);
  readMaterialPaths(arb);
  readStringParams(arb);
}

bool AlembicHair::readPositions(double time, std::vector<float> &out) {
  const bool ok = samplePoints(sampling, time, schema().getPositionsProperty(), homogeneousTopology, out);
  numVertices = ok ? int64_t(out.size() / 3) : 0;
  return ok;
}

void AlembicHair::readRadii(double time, std::vector<float> &out) {
  radiiFrom(sampling, time, widthsParam, homogeneousTopology, size_t(numVertices), meshFile->hairWidthMultiplier,
            widthsAreDiameters, out);
}

bool AlembicHair::readVelocities(double time, float step, const std::vector<float> &pos, std::vector<float> &out) {
  const bool tryNext = schema().getTopologyVariance() != kHeterogenousTopology && !positionsStatic;
  return velocitiesFrom(*this, time, step, schema().getPositionsProperty(), schema().getVelocitiesProperty(),
                        homogeneousTopology, tryNext, true, pos, out);
}

int64_t AlembicHair::getNumPrimitives(double time) {
  const SampleSelection sel = selectSamplesForProperty(sampling, time, homogeneousTopology, schema().getPositionsProperty());
  Int32ArraySamplePtr counts = schema().getNumVerticesProperty().getValue(sel.floor);
  return counts ? int64_t(counts->size()) : 0;
}

AlembicBox AlembicHair::getBBox(double time, float step) {
  return cachedBox(time, step, [&] {
    std::vector<float> pos, vel, radii;
    if (!readPositions(time, pos))
      return emptyAlembicBox();
    readVelocities(time, step, pos, vel);
    readRadii(time, radii);
    float r = 0.0f;
    for (float x : radii)
      r = std::max(r, x);
    AlembicBox box = pointsBox(*this, time, step, pos, vel, r);
    if (meshFile->noHairInstancing && box[0] <= box[3])
      for (int c = 0; c < 3; ++c) {
        const float pad = (box[size_t(c) + 3] - box[size_t(c)]) * 0.05f;
        box[size_t(c)] -= pad, box[size_t(c) + 3] += pad;
      }
    return box;
  });
}

MeshVoxel *AlembicHair::createVoxel(int voxelIndex, double time, float step) {
  ChannelList list;
  writeCommonChannels(list, voxelIndex, time, step);
  if (writeInstanceChannels(list))
    return list.makeVoxel(voxelIndex, meshFile->fileData);
  writeInstanceListChannel(list);
  const SampleSelection sel = selectSamplesForProperty(sampling, time, homogeneousTopology, schema().getPositionsProperty());
  std::vector<float> pos;
  if (!readPositions(time, pos))
    return nullptr;
  Int32ArraySamplePtr counts = schema().getNumVerticesProperty().getValue(sel.floor);
  if (!counts || counts->size() == 0)
    return nullptr;
  if (counts->size() > kMaxCount)
    throw DamagedObject("more strands than a voxel can hold");
  strandCount = int32_t(counts->size());
  uint64_t sum = 0;
  for (size_t i = 0; i < counts->size(); ++i) {
    const int32_t c = (*counts)[i];
    if (c < 0 || (sum += uint64_t(c)) > uint64_t(numVertices)) // negative counts would pass a signed sum
      throw DamagedObject("strand vertex counts need more points than there are");
  }
  const size_t nv = size_t(numVertices);
  std::vector<float> vel;
  const bool haveVel = !meshFile->geometryOnly && readVelocities(time, step, pos, vel);
  if (haveVel && !homogeneousTopology)
    moveBy(pos, vel, sel.alpha, step);
  list.addCopy(kChHairVertices, kChHairStrands, kChannelPerVertex, 12, nv, pos.data());
  list.addCopy(kChHairStrands, 0, kChannelStrandCounts, 4, counts->size(), counts->get());
  if (!meshFile->geometryOnly) {
    std::vector<float> radii;
    readRadii(time, radii);
    list.addCopy(16, kChHairStrands, kChannelPerVertex, 4, nv, radii.data());
    if (haveVel) {
      if (MeshChannel *v = list.addCopy(17, kChHairStrands, kChannelPerVertex, 12, nv, vel.data())) {
        const MeshChannel record = *v;
        addVelocityMapChannel(list, record);
      }
    }
    list.addInt(20, objectIndex);
    std::vector<int32_t> ids(size_t(strandCount), materialIdBase);
    list.addCopy(21, 0, kChannelPerStrand, 4, ids.size(), ids.data());
    const ICompoundProperty &arb = schema().getArbGeomParams();
    // Material path of each strand (uniform "shop_materialpath", read at time 0).
    if (!materialPaths.empty()) {
      CountedPtr<StringSampler> paths;
      ParamInfo pi;
      if (createStringSamplerByName(sampling, 0.0, arb, "shop_materialpath", paths, &pi) &&
          pi.scope == kUniformScope && paths->getNumElements() > 0) {
        std::vector<int32_t> pathIds(static_cast<size_t>(strandCount));
        for (int32_t k = 0; k < strandCount; ++k)
          pathIds[size_t(k)] = k;
        UInt32ArraySamplePtr idx = pi.indices.valid() && pi.indices.getNumSamples() > 0
                                       ? pi.indices.getValue(sel.floor) : nullptr;
        if (idx && idx->size() > 0)
          for (int32_t k = 0; k < strandCount; ++k) // strands past the indices, and indices past the paths, get 0
            pathIds[size_t(k)] = size_t(k) < idx->size() && (*idx)[size_t(k)] < materialPaths.size()
                                     ? int32_t((*idx)[size_t(k)]) : 0;
        list.addCopy(53, 0, kChannelBlock, 4, pathIds.size(), pathIds.data());
      }
    }
    // Texture coordinates: per vertex, or one per strand spread over it.
    for (size_t j = 0; j < uvSetNames.size(); ++j) {
      // Numbered like the meshes' UV sets, by the file's UV set table.
      const int number = meshFile->uvSetNumber(uvSetNames[j]);
      if (number < 0 || number >= kMaxMapChannels)
        continue;
      CountedPtr<Vector2Sampler> uv;
      ParamInfo pi;
      if (!createVector2SamplerByName(sampling, time, schema(), uvSetNames[j], homogeneousTopology, uv, &pi) &&
          !createVector2SamplerByName(sampling, time, arb, uvSetNames[j], homogeneousTopology, uv, &pi))
        continue;
      const uint64_t count = uv->getNumElements();
      const bool perStrand = pi.scope == kUniformScope;
      if (count == 0 || count != (perStrand ? uint64_t(strandCount) : uint64_t(nv)))
        continue;
      std::vector<float> values(3 * nv, 0.0f);
      size_t vertex = 0;
      for (uint64_t e = 0; e < (perStrand ? count : 0); ++e)
        for (int32_t k = 0; k < (*counts)[e] && vertex < nv; ++k, ++vertex) {
          const auto t = uv->getValue(int(e));
          values[3 * vertex] = t[0], values[3 * vertex + 1] = t[1];
        }
      for (uint64_t e = 0; e < (perStrand ? 0 : count); ++e) {
        const auto t = uv->getValue(int(e));
        values[3 * e] = t[0], values[3 * e + 1] = t[1];
      }
      list.addCopy(uint16_t(kChMapVertexBase + number), kChHairStrands, kChannelPerVertex, 12, nv, values.data());
    }
    for (int k = 0; k < getNumMapChannels(); ++k)
      readMapChannel(list, arb, time, k, nullptr);
    for (MeshChannel &c : list.records())
      if (c.channelId >= kChMapVertexBase && c.channelId < kChMapFaceBase && !(c.flags & 0x2000))
        c.dependsOnChannelId = kChHairStrands;
  }
  return list.makeVoxel(voxelIndex, meshFile->fileData);
}

// Particles.

AlembicParticle::AlembicParticle(AlembicMeshFile *file, const IPoints &p) : AlembicVoxel(file), points(p) {
  positionsStatic = schema().getPositionsProperty().getNumSamples() < 2 ? 1 : 0;
  interpolateSamples = schema().getIdsProperty().isConstant() ? 1 : 0;
  pickWidths(schema().getWidthsParam(), schema().getArbGeomParams(), widthsParam, widthsAreDiameters);
  hasVelocities = schema().getVelocitiesProperty().valid() ? 1 : 0;
  collectParamNames(schema().getArbGeomParams());
}

bool AlembicParticle::readPositions(double time, std::vector<float> &out) {
  const bool ok = samplePoints(sampling, time, schema().getPositionsProperty(), interpolateSamples, out);
  numVertices = ok ? int64_t(out.size() / 3) : 0;
  return ok;
}

void AlembicParticle::readRadii(double time, std::vector<float> &out) {
  radiiFrom(sampling, time, widthsParam, interpolateSamples, size_t(numVertices), meshFile->particleWidthMultiplier,
            widthsAreDiameters, out);
}

bool AlembicParticle::readVelocities(double time, float step, const std::vector<float> &pos,
                                     std::vector<float> &out) {
  return velocitiesFrom(*this, time, step, schema().getPositionsProperty(), schema().getVelocitiesProperty(),
                        interpolateSamples, interpolateSamples && !positionsStatic, true, pos, out);
}

int64_t AlembicParticle::getNumPrimitives(double time) {
  const IP3fArrayProperty &p = schema().getPositionsProperty();
  const SampleSelection sel = selectSamplesForProperty(sampling, time, interpolateSamples, p);
  Dimensions dims;
  return p.getNumSamples() > 0 && p.getDimensions(dims, sel.floor) ? int64_t(dims.numPoints()) : 0;
}

AlembicBox AlembicParticle::getBBox(double time, float step) {
  return cachedBox(time, step, [&] {
    std::vector<float> pos, vel, radii;
    if (!readPositions(time, pos))
      return emptyAlembicBox();
    if (readVelocities(time, step, pos, vel) && !interpolateSamples) {
      const SampleSelection sel = selectSamplesForProperty(sampling, time, 0, schema().getPositionsProperty());
      moveBy(pos, vel, sel.alpha, step);
    }
    readRadii(time, radii);
    float r = 0.0f;
    for (float x : radii)
      r = std::max(r, x);
    return pointsBox(*this, time, step, pos, vel, r);
  });
}

MeshVoxel *AlembicParticle::createVoxel(int voxelIndex, double time, float step) {
  ChannelList list;
  writeCommonChannels(list, voxelIndex, time, step);
  if (writeInstanceChannels(list))
    return list.makeVoxel(voxelIndex, meshFile->fileData);
  writeInstanceListChannel(list);
  std::vector<float> pos;
  if (!readPositions(time, pos))
    return nullptr;
  const size_t n = size_t(numVertices);
  std::vector<float> radii;
  readRadii(time, radii);
  std::vector<float> vel;
  const bool haveVel = !meshFile->geometryOnly && readVelocities(time, step, pos, vel);
  if (haveVel && !interpolateSamples) {
    const SampleSelection sel = selectSamplesForProperty(sampling, time, 0, schema().getPositionsProperty());
    moveBy(pos, vel, sel.alpha, step);
  }
  list.addCopy(kChParticles, 0, kChannelPerParticle, 12, n, pos.data());
  list.addCopy(31, 0, kChannelPerParticle, 4, n, radii.data());
  if (!meshFile->geometryOnly) {
    if (haveVel) {
      if (MeshChannel *v = list.addCopy(32, 0, kChannelPerParticle, 12, n, vel.data())) {
        const MeshChannel record = *v;
        list.addCopy(57, 0, kChannelBlock, 4, 1, &step);
        addVelocityMapChannel(list, record);
      }
    }
    list.addInt(34, objectIndex);
    std::vector<int32_t> ids(n, materialIdBase);
    list.addCopy(35, 0, kChannelPerParticle, 4, n, ids.data());
    const ICompoundProperty &arb = schema().getArbGeomParams();
    if (readNormals) {
      CountedPtr<VectorSampler> ns;
      ParamInfo pi;
      if (createVectorSamplerByName(sampling, time, arb, "N", interpolateSamples, ns) && ns->getNumElements() >= 1 &&
          ns->getNumElements() <= kMaxCount) {
        std::vector<float> v(3 * ns->getNumElements());
        for (uint64_t i = 0; i < ns->getNumElements(); ++i) {
          const auto x = ns->getValue(int(i));
          std::copy(x.begin(), x.end(), v.begin() + ptrdiff_t(3 * i));
        }
        list.addCopy(38, 0, kChannelPerParticle, 12, v.size() / 3, v.data());
      }
    }
    AbcDiscreteScalarSampler idSampler;
    idSampler.init(sampling, time, schema().getIdsProperty(), interpolateSamples);
    if (idSampler.getNumElements() == n) {
      std::vector<uint32_t> low(n);
      for (size_t i = 0; i < n; ++i)
        low[i] = uint32_t(idSampler.getValue(int(i)));
      list.addCopy(55, 0, kChannelPerParticle, 4, n, low.data());
    }
    for (int k = 0; k < getNumMapChannels(); ++k)
      readMapChannel(list, arb, time, k, nullptr);
  }
  return list.makeVoxel(voxelIndex, meshFile->fileData);
}

} // namespace ZnUtils

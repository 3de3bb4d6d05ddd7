/*
 * Turns the curves and points of an Alembic archive into voxels made of channels, and computes
 * their boxes over a time step. The constructors settle once whether samples are interpolated and
 * where widths come from. After that, createVoxel and getBBox read positions first, because that
 * sets the vertex count that the radii are read by, then velocities as displacements over the
 * step. Samples that are not interpolated are moved along those displacements to the asked time.
 * Before a voxel is made, strands or particles at non-finite positions are dropped from the lists
 * aligned with them.
 */
#include "znutils/alembic/AlembicHair.h"

#include <algorithm>
#include <cmath>

#include "znutils/alembic/AlembicMeshFile.h"
#include "znutils/alembic/archive/GeometryScope.h"
#include "znutils/meshfile/FinitePositions.h"
#include "znutils/meshfile/MeshVoxel.h"

namespace ZnUtils {

using namespace ZnAbc;

namespace {

// Grows a box by the largest strand radius on every side.
template <class Box, class Radii> void widenByLargestRadius(Box &box, const Radii &radii) {
  // Starting at 0 means an empty list or negative radii leave the box as it was. A NaN radius is
  // passed over too, since comparing r with it is false.
  float r = 0.0f;
  for (float x : radii)
    r = std::max(r, x);
  // A box holds its three minima at 0 to 2 and its three maxima at 3 to 5.
  for (int c = 0; c < 3; ++c)
    box[size_t(c)] -= r, box[size_t(c) + 3] += r;
}

// One below the largest 32-bit int, so that counts and the indices cast to int for the samplers
// fit.
constexpr uint64_t kMaxCount = 2147483646u;

// Names of a particle orientation and of its spin, in the order looked for.
const std::string kOrientationNames[] = {".orientation", "orient", "orientation", "rotation"};
// The search in createVoxel runs over the map channels, so the first channel that bears any of
// these names is taken, whatever the name's place here.
const std::string kSpinNames[] = {".angularvelocity", ".spin", "spin"};

// A parameter can exist in the archive without holding a sample; reading a value needs both.
bool usable(const IFloatGeomParam &p) { return p.valid() && p.getNumSamples() >= 1; }

// Gives a default-constructed, invalid parameter when the property is absent or of another type,
// so callers test valid() on the result.
IFloatGeomParam openFloatParam(const ICompoundProperty &arb, const char *name) {
  if (!arb.valid())
    return {};
  const PropertyHeader *h = arb.getPropertyHeader(name);
  // Float parameters only: the "interpretation" counts too (none).
  if (!h || !IFloatGeomParam::matches(*h, kStrictMatching))
    return {};
  return IFloatGeomParam(arb, name, kStrictMatching);
}

// Widths source: the schema's (diameters), else ".radius" (radii), else
// "pscale": diameters for strands, radii for particles.
void pickWidths(const IFloatGeomParam &schemaWidths, const ICompoundProperty &arb, bool pscaleDiameters,
                IFloatGeomParam &out, int32_t &diameters) {
  // The schema's widths must hold a sample to be chosen, while ".radius" below needs only to
  // exist. An empty ".radius" therefore still hides "pscale", and radiiFrom then uses its constant
  // radius.
  if (usable(schemaWidths)) {
    out = schemaWidths, diameters = 1;
    return;
  }
  diameters = 0;
  out = openFloatParam(arb, ".radius");
  if (!out.valid()) {
    out = openFloatParam(arb, "pscale");
    // The flag is set only if "pscale" was found and the caller counts it as diameters: true from
    // hair, false from particles.
    diameters = out.valid() && pscaleDiameters ? 1 : 0;
  }
}

// Reads the points at time t as a flat x y z list. No points or too many give false and leave out
// untouched, so a caller must look at the result before using the list.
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

// Fills out with one radius per point. Without usable widths, or when their number is not count,
// each radius is the multiplier itself, so out has count entries in every case.
void radiiFrom(const SamplingOptions &o, double t, const IFloatGeomParam &w, int interp, size_t count, float mult,
               bool diameters, std::vector<float> &out) {
  out.assign(count, mult);
  if (!usable(w))
    return;
  AbcFloatSampler<1> s;
  s.init(o, t, w.getValueProperty(), interp);
  if (s.getNumElements() != count)
    return;
  // A diameter is halved after scaling: a width of 0.4 with multiplier 2 gives 0.4 * 2 * 0.5 =
  // 0.4, the same width as a radius gives 0.8.
  for (size_t i = 0; i < count; ++i)
    out[i] = s.getValue(int(i))[0] * mult * (diameters ? 0.5f : 1.0f);
}

// Displacement over one step from the positions one step later, else from
// the velocities property; non-finite values become 0.
bool velocitiesFrom(const AlembicVoxel &v, double t, float step, const IP3fArrayProperty &p,
                    const IV3fArrayProperty &vel, int interp, bool tryNext, bool filter,
                    const std::vector<float> &pos, std::vector<float> &out) {
  // On false, out stays empty because it is cleared before anything can fail; moveBy, pointsBox
  // and strandPointsBox read an empty list as no motion.
  const size_t n = pos.size() / 3;
  out.clear();
  auto finite = [](const float *x) { return std::isfinite(x[0]) && std::isfinite(x[1]) && std::isfinite(x[2]); };
  std::vector<float> next;
  // The difference makes sense only if entry i is the same point at both times. Callers allow it
  // through tryNext, and a changed point count falls through to the velocities property.
  if (tryNext && samplePoints(v.sampling, t + step, p, interp, next) && next.size() == pos.size()) {
    out.resize(pos.size());
    for (size_t i = 0; i < pos.size(); ++i)
      out[i] = next[i] - pos[i];
  } else if (vel.valid() && vel.getNumSamples() > 0) {
    // Velocities are per unit of time, so they are scaled by the step to match the other branch:
    // 48 over a step of 0.5 gives a displacement of 24.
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
  // One bad component clears the whole vector, and this comes before the multiplier so that the
  // scaling starts from finite values.
  for (size_t i = 0; i < n; ++i)
    if (filter && !finite(&out[3 * i]))
      out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = 0.0f;
  if (v.meshFile->velocityMultiplier != 1.0f)
    for (float &x : out)
      x *= v.meshFile->velocityMultiplier;
  return true;
}

// Covers each point where it is at time and where its displacement takes it one step later, each
// end under the transform of its own time. An empty vel leaves the points in place, and the
// transform alone then moves them.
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
  // A box that no point has grown has its minimum above its maximum and is left so, since padding
  // could turn it into a real box.
  if (box[0] <= box[3])
    for (int c = 0; c < 3; ++c)
      box[size_t(c)] -= radius, box[size_t(c) + 3] += radius;
  return box;
}

// Carries positions from the sample they were read at to the asked time, alpha later.
void moveBy(std::vector<float> &pos, const std::vector<float> &vel, double alpha, float step) {
  if (vel.empty() || !isNonZeroOffset(alpha) || step == 0.0f)
    return;
  // vel is a displacement over one step, so the share is alpha / step: alpha 0.25 with step 0.5
  // moves a point by half its displacement. The test above keeps a zero step out of the division.
  const float k = float(alpha / step);
  for (size_t i = 0; i < pos.size(); ++i)
    pos[i] += vel[i] * k;
}


// A strand with a point that is not a finite number has no place: it is
// dropped, its points from every list aligned with the points and its
// entry from every list aligned with the strands (counts, material ids,
// material-path ids), so that no box is infinite or not a number. Points
// past the last strand stay. Records sharing another's data follow its new
// count.
void dropStrandsWithoutPlace(ChannelList &list, size_t nv) {
  // Works only on a list whose vertex channel still has nv entries, which makes a point's index
  // valid for both the positions and the marks.
  const MeshChannel *p = list.find(kChHairVertices), *c = list.find(kChHairStrands);
  if (!p || !c || p->numElements != nv || !p->data || !c->data)
    return;
  const size_t ns = c->numElements;
  const float *xyz = p->as<float>();
  const int32_t *counts = c->as<int32_t>();
  std::vector<uint8_t> keepPoint(nv, 1), keepStrand(ns, 1);
  size_t droppedPoints = 0, droppedStrands = 0;
  // The walk relies on createVoxel having refused negative counts and sums beyond the points. With
  // counts 2 and 3, six points and point 3 infinite, the second strand covers 2 to 4: one strand
  // and three points go, and points 0, 1 and 5 stay.
  for (size_t s = 0, first = 0; s < ns && first <= nv; first += size_t(counts[s]), ++s) {
    const size_t end = std::min(nv, first + size_t(counts[s]));
    bool finite = true;
    for (size_t i = first; i < end && finite; ++i)
      finite = isFinitePosition(xyz + 3 * i);
    if (finite)
      continue;
    keepStrand[s] = 0;
    ++droppedStrands;
    for (size_t i = first; i < end; ++i)
      keepPoint[i] = 0, ++droppedPoints;
  }
  if (droppedStrands == 0)
    return;
  // Decides by flags whether a record runs along strands or points, so equal numbers of both cause
  // no mix-up. Channel 53 is named by id because createVoxel writes it as a block, without the
  // per-strand flag. A record of another length is left alone.
  auto aligned = [&](const MeshChannel &r, size_t &count, const std::vector<uint8_t> *&keep) {
    if (!r.data)
      return false;
    if ((r.flags & (kChannelStrandCounts | kChannelPerStrand)) || (r.channelId == 53 && (r.flags & kChannelBlock)))
      count = ns, keep = &keepStrand;
    else if ((r.flags & (kChannelPerVertex | kChannelPerParticle)) && !(r.flags & kChannelBlock))
      count = nv, keep = &keepPoint;
    else
      return false;
    return r.numElements == count;
  };
  std::vector<uint32_t> kept(list.size());
  for (size_t k = 0; k < list.size(); ++k) {
    MeshChannel &r = list.records()[k];
    size_t count = 0;
    const std::vector<uint8_t> *keep = nullptr;
    if (!aligned(r, count, keep))
      continue;
    // New counts are noted for sharing records too, but the bytes are compacted through the owning
    // record alone; doing it again through a sharer would drop entries from data already moved
    // together.
    kept[k] = uint32_t(count - (keep == &keepStrand ? droppedStrands : droppedPoints));
    if (r.flags & kChannelOwnsData)
      keepMarkedRecords(static_cast<uint8_t *>(r.data), count, r.elementSize, *keep);
  }
  // The test compares numElements with the old count, so each record must be shortened once and
  // after its data has been handled.
  for (size_t k = 0; k < list.size(); ++k) {
    MeshChannel &r = list.records()[k];
    size_t count = 0;
    const std::vector<uint8_t> *keep = nullptr;
    if (aligned(r, count, keep))
      r.numElements = kept[k];
  }
}

// A particle at a position that is not a finite number has no place: it is
// dropped from every list aligned with the particles (positions, radii,
// velocities, ids, normals, map channels), so that no box is infinite or
// not a number. Records sharing another's data follow its new count.
void dropParticlesWithoutPlace(ChannelList &list, size_t n) {
  const MeshChannel *p = list.find(kChParticles);
  if (!p || p->numElements != n || !p->data)
    return;
  // Marks start at keep; if none is cleared, the list is left unchanged.
  std::vector<uint8_t> keep(n, 1);
  size_t dropped = 0;
  const float *xyz = p->as<float>();
  for (size_t i = 0; i < n; ++i)
    if (!isFinitePosition(xyz + 3 * i)) {
      keep[i] = 0;
      ++dropped;
    }
  if (dropped == 0)
    return;
  for (MeshChannel &c : list.records()) {
    // Normals are stored with the per-vertex flag although they belong to particles, so both flags
    // count. A list whose length differs from n cannot be matched to particles and stays whole.
    const bool aligned = (c.flags & (kChannelPerParticle | kChannelPerVertex)) && !(c.flags & kChannelBlock) &&
                         c.numElements == n && c.data;
    // The owner's data is compacted once; records that share it get their new count in the loop
    // below.
    if (aligned && (c.flags & kChannelOwnsData))
      keepMarkedRecords(static_cast<uint8_t *>(c.data), n, c.elementSize, keep);
  }
  for (MeshChannel &c : list.records())
    if ((c.flags & (kChannelPerParticle | kChannelPerVertex)) && !(c.flags & kChannelBlock) && c.numElements == n &&
        c.data)
      c.numElements = uint32_t(n - dropped);
}
} // namespace

// Hair.

AlembicHair::AlembicHair(AlembicMeshFile *file, const ICurves &c) : AlembicVoxel(file), curves(c) {
  // With fewer than two samples the points cannot move, so reading a later sample for velocities
  // is pointless.
  positionsStatic = schema().getPositionsProperty().getNumSamples() < 2 ? 1 : 0;
  // Used as the interpolation switch. Constant topology gives 0 as well as changing topology;
  // readVelocities asks for the variance again to tell the two apart.
  homogeneousTopology = schema().getTopologyVariance() == kHomogenousTopology ? 1 : 0;
  pickWidths(schema().getWidthsParam(), schema().getArbGeomParams(), true, widthsParam, widthsAreDiameters);
  hasVelocities = schema().getVelocitiesProperty().valid() ? 1 : 0;
  const ICompoundProperty &arb = schema().getArbGeomParams();
  collectParamNames(arb);
  collectUvSetNames(schema(), arb);
  readMaterialPaths(arb);
  readStringParams(arb);
}

// Also sets numVertices, to 0 on failure. Radii, strand checks and channel lengths go by it, so
// this call comes before them.
bool AlembicHair::readPositions(double time, std::vector<float> &out) {
  const bool ok = samplePoints(sampling, time, schema().getPositionsProperty(), homogeneousTopology, out);
  numVertices = ok ? int64_t(out.size() / 3) : 0;
  return ok;
}

// Needs numVertices from readPositions for the same time; it gives one radius for each of those
// points.
void AlembicHair::readRadii(double time, std::vector<float> &out) {
  radiiFrom(sampling, time, widthsParam, homogeneousTopology, size_t(numVertices), meshFile->hairWidthMultiplier,
            widthsAreDiameters, out);
}

bool AlembicHair::readVelocities(double time, float step, const std::vector<float> &pos, std::vector<float> &out) {
  // The next sample can stand in for velocities as long as the strands keep their points and there
  // is more than one sample.
  const bool tryNext = schema().getTopologyVariance() != kHeterogenousTopology && !positionsStatic;
  return velocitiesFrom(*this, time, step, schema().getPositionsProperty(), schema().getVelocitiesProperty(),
                        homogeneousTopology, tryNext, true, pos, out);
}

int64_t AlembicHair::getNumPrimitives(double time) {
  // The sample is chosen by the positions property, as in createVoxel, so the strand count belongs
  // to the sample that the points come from.
  const SampleSelection sel = selectSamplesForProperty(sampling, time, homogeneousTopology, schema().getPositionsProperty());
  Int32ArraySamplePtr counts = schema().getNumVerticesProperty().getValue(sel.floor);
  return counts ? int64_t(counts->size()) : 0;
}

AlembicBox AlembicHair::getBBox(double time, float step) {
  return cachedBox(time, step, [&] {
    AlembicBox box = emptyAlembicBox();
    const int32_t flags = meshFile->boundsFlags;
    // Bit 1 forces a box from the points, and bit 2 prefers the stored bounds. With neither,
    // points are used when there are no widths or a multiplier changes them, since stored bounds
    // cannot account for those radii.
    const bool points = (flags & 1) || (!(flags & 2) && (!usable(widthsParam) || meshFile->hairWidthMultiplier != 1.0f));
    const SampleSelection sel =
        selectSamplesForProperty(sampling, time, homogeneousTopology, schema().getPositionsProperty());
    // Without stored bounds for this sample, the points are read even if bit 2 asked for the
    // bounds.
    if (points || !storedBoundsBox(schema().getSelfBoundsProperty(), sel, homogeneousTopology, time, box))
      box = strandPointsBox(time, step);
    if (meshFile->noHairInstancing && box[0] <= box[3])
      for (int c = 0; c < 3; ++c) {
        // Adds a twentieth of the side at each end: a side from 0 to 10 becomes -0.5 to 10.5. A
        // flat side stays flat.
        const float pad = (box[size_t(c) + 3] - box[size_t(c)]) * 0.05f;
        box[size_t(c)] -= pad, box[size_t(c) + 3] += pad;
      }
    return box;
  });
}

// Builds the box from the strand points at the start and the end of the step, then widens it by
// the largest radius. Points that are not finite are left out, as createVoxel drops their strands.
// Unreadable positions give the empty box.
AlembicBox AlembicHair::strandPointsBox(double time, float step) {
  AlembicBox box = emptyAlembicBox();
  std::vector<float> pos, vel, radii;
  if (!readPositions(time, pos))
    return box;
  // Velocities from the property only, over one step.
  velocitiesFrom(*this, time, step, schema().getPositionsProperty(), schema().getVelocitiesProperty(),
                 homogeneousTopology, false, true, pos, vel);
  const TraceTransform t0 = getWorldTransform(time), t1 = getWorldTransform(time + step);
  auto finite = [](const float *x) { return std::isfinite(x[0]) && std::isfinite(x[1]) && std::isfinite(x[2]); };
  auto add = [&](const TraceTransform &t, const float *q) {
    float w[3];
    transformPoint(t, q, w);
    growBox(box, w[0], w[1], w[2]);
  };
  // Positions were read, so pos is not empty and equal sizes mean that velocities were found.
  if (vel.size() == pos.size()) {
    // Positions that are not interpolated belong to the floor sample, so they are first moved on
    // to the asked time, as in createVoxel.
    if (!homogeneousTopology) {
      const SampleSelection sel = selectSamplesForProperty(sampling, time, 0, schema().getPositionsProperty());
      moveBy(pos, vel, sel.alpha, step);
    }
    for (size_t i = 0; i < pos.size(); i += 3)
      if (finite(&pos[i])) {
        const float moved[3] = {pos[i] + vel[i], pos[i + 1] + vel[i + 1], pos[i + 2] + vel[i + 2]};
        add(t0, &pos[i]);
        add(t1, moved);
      }
  } else {
    std::vector<float> next;
    // Without velocities, the later positions serve if the strands keep their points; otherwise
    // the same points are taken under the later transform. samplePoints is used because
    // readPositions would change numVertices, which readRadii below needs for this time.
    const bool useNext = schema().getTopologyVariance() == kHomogenousTopology && !positionsStatic &&
                         samplePoints(sampling, time + step, schema().getPositionsProperty(), homogeneousTopology,
                                      next) &&
                         next.size() == pos.size();
    const std::vector<float> &later = useNext ? next : pos;
    for (size_t i = 0; i < pos.size(); i += 3) {
      if (finite(&pos[i]))
        add(t0, &pos[i]);
      if (finite(&later[i]))
        add(t1, &later[i]);
    }
  }
  readRadii(time, radii);
  widenByLargestRadius(box, radii);
  return box;
}

// Builds the voxel of one curves object. Instances return early with their own channels; missing
// positions or strand counts give nullptr, and counts that do not fit the points throw
// DamagedObject.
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
    // The running sum may end below the number of points, as with counts 2 and 3 over six points;
    // the points past the last strand are kept. A larger sum would make the loops over strands run
    // past the positions.
    if (c < 0 || (sum += uint64_t(c)) > uint64_t(numVertices)) // negative counts would pass a signed sum
      throw DamagedObject("strand vertex counts need more points than there are");
  }
  const size_t nv = size_t(numVertices);
  std::vector<float> vel;
  const bool haveVel = !meshFile->geometryOnly && readVelocities(time, step, pos, vel);
  // Done before the vertices are stored, so that the positions in the channel belong to the asked
  // time.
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
        // The record is copied because the call below also gets the list, and a list that grows
        // could move what v points to.
        const MeshChannel record = *v;
        addVelocityMapChannel(list, record);
      }
    }
    list.addInt(20, objectIndex);
    // Each strand gets the same base id; dropStrandsWithoutPlace later shortens this list with the
    // strand counts.
    std::vector<int32_t> ids(size_t(strandCount), materialIdBase);
    list.addCopy(21, 0, kChannelPerStrand, 4, ids.size(), ids.data());
    const ICompoundProperty &arb = schema().getArbGeomParams();
    // Material path of each strand (uniform "shop_materialpath", read at time 0).
    if (!materialPaths.empty()) {
      CountedPtr<StringSampler> paths;
      ParamInfo pi;
      // Only a value per strand (uniform scope) can name strand materials; with any other scope
      // the channel is not written.
      if (createStringSamplerByName(sampling, 0.0, arb, "shop_materialpath", paths, &pi) &&
          pi.scope == kUniformScope && paths->getNumElements() > 0) {
        // Without indices strand k uses path k. Indices 2 and 0 over three strands give 2, 0, 0.
        std::vector<int32_t> pathIds(static_cast<size_t>(strandCount));
        for (int32_t k = 0; k < strandCount; ++k)
          pathIds[size_t(k)] = k;
        UInt32ArraySamplePtr idx = pi.indices.valid() && pi.indices.getNumSamples() > 0
                                       ? pi.indices.getValue(sel.floor) : nullptr;
        if (idx && idx->size() > 0)
          for (int32_t k = 0; k < strandCount; ++k) // strands past the indices get 0
            pathIds[size_t(k)] = size_t(k) < idx->size() ? int32_t((*idx)[size_t(k)]) : 0;
        list.addCopy(53, 0, kChannelBlock, 4, pathIds.size(), pathIds.data());
      }
    }
    // Texture coordinates: per vertex, or one per strand spread over it.
    for (size_t j = 0; j < uvSetNames.size(); ++j) {
      // Numbered like the meshes' UV sets, by the file's UV set table.
      const int number = meshFile->uvSetNumber(uvSetNames[j]);
      // A UV set without a number in the file's table, or with one beyond the map channels, is
      // skipped.
      if (number < 0 || number >= kMaxMapChannels)
        continue;
      CountedPtr<Vector2Sampler> uv;
      ParamInfo pi;
      // Looks in the schema first, then among the arbitrary parameters as floats, and last there
      // as doubles; the first sampler that can be made is used.
      if (!createVector2SamplerByName(sampling, time, schema(), uvSetNames[j], ZnAbc::kFloat32POD, homogeneousTopology, uv, &pi) &&
          !createVector2SamplerByName(sampling, time, arb, uvSetNames[j], ZnAbc::kFloat32POD, homogeneousTopology, uv, &pi) &&
          !createVector2SamplerByName(sampling, time, arb, uvSetNames[j], ZnAbc::kFloat64POD, homogeneousTopology, uv, &pi))
        continue;
      const uint64_t count = uv->getNumElements();
      const bool perStrand = pi.scope == kUniformScope;
      // A uniform set must have a value for each strand, and any other set one for each point.
      // Everything else is skipped, so the loops below can index by strand or vertex without
      // further checks.
      if (count == 0 || count != (perStrand ? uint64_t(strandCount) : uint64_t(nv)))
        continue;
      // The third coordinate stays 0, and so do the points past the last strand of a per-strand
      // set.
      std::vector<float> values(3 * nv, 0.0f);
      size_t vertex = 0;
      // Spreads each strand's value over its points: with counts 2 and 3, vertices 0 and 1 get the
      // first value and 2 to 4 the second. For a set with a value per point this loop does not
      // run, and the next one does.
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
    // Ties the map channels to the strands, as the UV sets above already are, except those that
    // carry the flag 0x2000.
    for (MeshChannel &c : list.records())
      if (c.channelId >= kChMapVertexBase && c.channelId < kChMapFaceBase && !(c.flags & 0x2000))
        c.dependsOnChannelId = kChHairStrands;
  }
  // Comes after the last channel is added, since it shortens only the lists it finds. nv is still
  // the count from before the drop.
  dropStrandsWithoutPlace(list, nv);
  return list.makeVoxel(voxelIndex, meshFile->fileData);
}

// Particles.

AlembicParticle::AlembicParticle(AlembicMeshFile *file, const IPoints &p) : AlembicVoxel(file), points(p) {
  positionsStatic = schema().getPositionsProperty().getNumSamples() < 2 ? 1 : 0;
  // Samples can be blended only if entry i is the same particle in both, which constant ids
  // ensure; constant positions leave nothing to blend.
  interpolateSamples =
      schema().getIdsProperty().isConstant() && !schema().getPositionsProperty().isConstant() ? 1 : 0;
  // Here "pscale" counts as a radius, unlike for strands.
  pickWidths(schema().getWidthsParam(), schema().getArbGeomParams(), false, widthsParam, widthsAreDiameters);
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
  // A later sample gives velocities under the same condition as blending; with changing ids they
  // come from the velocities property alone.
  return velocitiesFrom(*this, time, step, schema().getPositionsProperty(), schema().getVelocitiesProperty(),
                        interpolateSamples, interpolateSamples && !positionsStatic, true, pos, out);
}

int64_t AlembicParticle::getNumPrimitives(double time) {
  const IP3fArrayProperty &p = schema().getPositionsProperty();
  const SampleSelection sel = selectForPoints(time, interpolateSamples);
  Dimensions dims;
  // Asks for the dimensions of the sample, so the particles are counted without reading their
  // positions.
  return p.getNumSamples() > 0 && p.getDimensions(dims, sel.floor) ? int64_t(dims.numPoints()) : 0;
}

AlembicBox AlembicParticle::getBBox(double time, float step) {
  return cachedBox(time, step, [&] {
    const int32_t flags = meshFile->boundsFlags;
    const bool points =
        (flags & 1) || (!(flags & 2) && (!usable(widthsParam) || meshFile->particleWidthMultiplier != 1.0f));
    AlembicBox box;
    const IBox3dProperty &bounds = schema().getSelfBoundsProperty();
    // Bit 1 of the flags forces the points; otherwise stored bounds are taken if there are any,
    // and the points are read only when they are missing.
    if (!points && storedBoundsBox(bounds, selectForPoints(time, interpolateSamples), true, time, box)) {
      AlembicBox later;
      // Bounds one step later are joined in, unless neither the points nor the transform move. If
      // they cannot be read, the first box stands alone.
      if (!(positionsStatic && transformStatic) &&
          storedBoundsBox(bounds, selectForPoints(time + step, interpolateSamples), true, time + step, later))
        box = joinBoxes(box, later);
      return box;
    }
    std::vector<float> pos, vel, radii;
    if (!readPositions(time, pos))
      return emptyAlembicBox();
    const TraceTransform t0 = getWorldTransform(time), t1 = getWorldTransform(time + step);
    if (readVelocities(time, step, pos, vel)) {
      // As in createVoxel, a sample that was not interpolated is first carried on to the asked
      // time.
      if (!interpolateSamples)
        moveBy(pos, vel, selectForPoints(time, 0).alpha, step);
      // The radius passed is 0 because the box is widened below by the largest radius, for both
      // branches.
      box = pointsBox(*this, time, step, pos, vel, 0.0f);
    } else {
      std::vector<float> later;
      // The later positions may hold another number of particles; both lists go into the box
      // separately, so they need not match.
      if (positionsStatic || !samplePoints(sampling, time + step, schema().getPositionsProperty(), interpolateSamples, later))
        later = pos;
      box = emptyAlembicBox();
      float w[3];
      for (size_t i = 0; i + 2 < pos.size(); i += 3)
        transformPoint(t0, &pos[i], w), growBox(box, w[0], w[1], w[2]);
      for (size_t i = 0; i + 2 < later.size(); i += 3)
        transformPoint(t1, &later[i], w), growBox(box, w[0], w[1], w[2]);
    }
    readRadii(time, radii);
    widenByLargestRadius(box, radii);
    return box;
  });
}

// Chooses by the schema's own time sampling and sample count, not by those of a single property as
// the hair does.
SampleSelection AlembicParticle::selectForPoints(double time, int interpolate) const {
  return selectSamples(sampling, time, interpolate, schema().getTimeSampling(), schema().getNumSamples());
}

// Builds the voxel of one points object in the order of the hair's: instances first, then
// positions, radii, velocities and, unless only geometry is wanted, the remaining parameters.
// Unreadable positions, and so an object without particles, give nullptr.
MeshVoxel *AlembicParticle::createVoxel(int voxelIndex, double time, float step) {
  ChannelList list;
  // Particles carry no object-information index (channel 52).
  writeTransformChannel(list, time, step);
  list.addInt(50, voxelIndex);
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
  if (haveVel && !interpolateSamples)
    moveBy(pos, vel, selectForPoints(time, 0).alpha, step);
  list.addCopy(kChParticles, 0, kChannelPerParticle, 12, n, pos.data());
  list.addCopy(31, 0, kChannelPerParticle, 4, n, radii.data());
  if (!meshFile->geometryOnly) {
    if (haveVel) {
      if (MeshChannel *v = list.addCopy(32, 0, kChannelPerParticle, 12, n, vel.data())) {
        // Copied before the next line adds a channel, since a growing list could move the record
        // that v points to.
        const MeshChannel record = *v;
        // Stores the step beside the velocities, which are displacements over it.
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
        // Normals keep their own count. If it differs from the number of particles,
        // dropParticlesWithoutPlace does not touch them.
        std::vector<float> v(3 * ns->getNumElements());
        for (uint64_t i = 0; i < ns->getNumElements(); ++i) {
          const auto x = ns->getValue(int(i));
          std::copy(x.begin(), x.end(), v.begin() + ptrdiff_t(3 * i));
        }
        list.addCopy(38, 0, kChannelPerVertex, 12, v.size() / 3, v.data());
      }
    }
    AbcDiscreteScalarSampler idSampler;
    idSampler.init(sampling, time, schema().getIdsProperty(), interpolateSamples);
    // Ids are stored only if there is one per particle, and as their low 32 bits: 4294967297
    // becomes 1.
    if (idSampler.getNumElements() == n) {
      std::vector<uint32_t> low(n);
      for (size_t i = 0; i < n; ++i)
        low[i] = uint32_t(idSampler.getValue(int(i)));
      list.addCopy(55, 0, kChannelPerParticle, 4, n, low.data());
    }
    // An orientation and spin pair becomes an angular velocity in the
    // spin's map channel; else (or when that fails) the spin is read like
    // any other parameter.
    int orientation = -1, spin = -1;
    if (meshFile->readFlags & 16)
      for (int k = 0; k < getNumMapChannels(); ++k) {
        const std::string name = getMapChannelName(k);
        if (orientation < 0 && std::find(std::begin(kOrientationNames), std::end(kOrientationNames), name) !=
                                   std::end(kOrientationNames))
          orientation = k;
        if (spin < 0 && std::find(std::begin(kSpinNames), std::end(kSpinNames), name) != std::end(kSpinNames))
          spin = k;
      }
    for (int k = 0; k < getNumMapChannels(); ++k) {
      // A failed attempt adds no channel, so reading the spin normally afterwards does not produce
      // it twice. The orientation is read as an ordinary parameter in either case.
      if (orientation >= 0 && spin >= 0 && k == spin &&
          addAngularVelocity(list, getMapChannelName(orientation), getMapChannelName(spin), time))
        continue;
      readMapChannel(list, arb, time, k, nullptr);
    }
  }
  // Needs the complete list, as it removes the same entries from each aligned channel.
  dropParticlesWithoutPlace(list, n);
  return list.makeVoxel(voxelIndex, meshFile->fileData);
}

// Derives each particle's angular velocity from its orientation in two neighbouring samples and
// stores it as axis times rate in the map channel numbered after the spin. The spin's values are
// not read. Each return of false comes before a channel exists in the list.
bool AlembicParticle::addAngularVelocity(ChannelList &list, const std::string &orientationName,
                                         const std::string &spinName, double time) {
  // The two orientations are paired by index, which needs the same particle at the same place in
  // both samples.
  if (!schema().getIdsProperty().isConstant())
    return false;
  const ICompoundProperty &arb = schema().getArbGeomParams();
  if (!arb.valid())
    return false;
  auto isQuat = [&](const std::string &name) {
    const PropertyHeader *h = arb.getPropertyHeader(name);
    // A property that is absent passes here; for the orientation, openGeomParam below then
    // decides.
    if (!h)
      return true;
    DataType type;
    std::string interpretation;
    if (!paramDataType(*h, type, interpretation))
      interpretation = h->getMetaData().get("interpretation");
    return interpretation == "quat";
  };
  if (!isQuat(orientationName) || !isQuat(spinName))
    return false;
  const int m = meshFile->colorSetNumber(spinName);
  if (m < 0 || m >= kMaxMapChannels)
    return false;
  ParamInfo info;
  if (!openGeomParam(arb, orientationName, info) || !info.values.valid())
    return false;
  const TimeSamplingPtr ts = info.values.getTimeSampling();
  const size_t n = schema().getNumSamples();
  if (!ts || n < 1 || n > kMaxCount)
    return false;
  const double perCycle = ts->getTimeSamplingType().getTimePerCycle();
  // t0 is the sample at or before time and t1 the one a cycle later. At the last sample both are
  // the same, so the angle does not change and the result is zero.
  const double t0 = ts->getFloorIndex(time, index_t(n)).second;
  const double t1 = ts->getFloorIndex(t0 + perCycle, index_t(n)).second;
  CountedPtr<QuatSampler> first, second;
  if (!createQuatSamplerByName(sampling, t0, arb, orientationName, 0, first) ||
      !createQuatSamplerByName(sampling, t1, arb, orientationName, 0, second))
    return false;
  const uint64_t count = first->getNumElements();
  if (count < 1 || count > kMaxCount)
    return false;
  MeshChannel *c = list.add(uint16_t(kChMapVertexBase + m), 0, kChannelPerParticle, 12, count);
  if (!c)
    return false;
  // d below is the change over half the way between the samples, so it is doubled and divided by
  // the cycle. From no turn to 90 degrees about z in 0.5: d is 0.785, P is 4, and the rate is 3.14
  // radians per unit of time.
  const float P = float(2.0 / perCycle);
  const bool imaginaryFirst = orientationName == "orient"; // stored (x, y, z, w)
  float *out = c->as<float>();
  for (uint64_t i = 0; i < count; ++i) {
    float *value = out + 3 * i;
    // Set first, so that each continue below leaves a zero vector and not unset memory.
    value[0] = value[1] = value[2] = 0.0f;
    if (i >= second->getNumElements())
      continue; // the next sample lost this particle: no spin
    std::array<float, 4> q0 = first->getValue(int(i)), q1 = second->getValue(int(i));
    if (imaginaryFirst) {
      // Moves the last element to the front, (x, y, z, w) to (w, x, y, z), since the code below
      // takes the real part from element 0.
      std::rotate(q0.begin(), q0.begin() + 3, q0.end());
      std::rotate(q1.begin(), q1.begin() + 3, q1.end());
    }
    const std::array<float, 4> h = slerpQuat(q0, q1, 0.5f);
    // Rounding can push the real part slightly past 1, where acos would give NaN; hence the clamp.
    auto angle = [](float r) { return 2.0f * std::acos(std::clamp(r, -1.0f, 1.0f)); };
    const float a0 = angle(q0[0]), ah = angle(h[0]), d = ah - a0;
    float axis[3];
    // The axis is the imaginary part divided by the sine of half the angle, which nears 0 as the
    // real part nears 1 or -1. The midway rotation is therefore tried first, then the first
    // sample's, then the second's.
    if (std::fabs(std::fabs(h[0]) - 1.0f) > 1e-6f) {
      const float s = std::sin(ah / 2.0f);
      for (int k = 0; k < 3; ++k)
        axis[k] = h[size_t(k) + 1] / s;
    } else if (std::fabs(std::fabs(q0[0]) - 1.0f) > 1e-6f) {
      const float s = std::sin(a0 / 2.0f);
      for (int k = 0; k < 3; ++k)
        axis[k] = q0[size_t(k) + 1] / s;
    } else {
      // The sine comes from the real part here, and max keeps rounding from giving the root a
      // negative number. If s is 0, the division gives values that are not finite, which the
      // length test below catches.
      float s = std::sqrt(std::max(0.0f, 1.0f - q1[0] * q1[0]));
      if (q1[0] >= 0.0f)
        s = -s;
      for (int k = 0; k < 3; ++k)
        axis[k] = q1[size_t(k) + 1] / s;
    }
    const float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    if (!(length > 0.0f) || !std::isfinite(length))
      continue; // no rotation between the samples: no defined axis
    for (int k = 0; k < 3; ++k)
      value[k] = axis[k] / length * d * P;
  }
  return true;
}

} // namespace ZnUtils

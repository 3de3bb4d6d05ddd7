/*
 * Gives the voxel kinds their shared geometry and channel services. The name collectors fill the
 * parameter lists, and collectTransformChain fills transformChain, which getWorldTransform then
 * walks for both the transform channel and the stored bounds. A map channel number k is a position
 * in vectorParamNames followed by scalarParamNames, so getNumMapChannels, getMapChannelName and
 * readMapChannel have to agree on that order. Points are row vectors throughout: matrix rows are
 * the images of the axes, and the translation is added last. The chain, hasVelocities and the
 * material numbering must be set before the methods that read them run.
 */
#include "znutils/alembic/AlembicVoxel.h"

#include <algorithm>
#include <cmath>

#include "znutils/alembic/AlembicMeshFile.h"
#include "znutils/core/TransformInterpolation.h"

namespace ZnUtils {

using namespace ZnAbc;

// Minimum above maximum, so that the first point grown into the box sets both ends, and joining it
// with another box leaves that box as it was.
AlembicBox emptyAlembicBox() { return {1e20f, 1e20f, 1e20f, -1e20f, -1e20f, -1e20f}; }

// A point that is not a finite number is left out, so that no box is
// infinite or not a number.
void growBox(AlembicBox &b, float x, float y, float z) {
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
    return;
  b[0] = std::min(b[0], x), b[1] = std::min(b[1], y), b[2] = std::min(b[2], z);
  b[3] = std::max(b[3], x), b[4] = std::max(b[4], y), b[5] = std::max(b[5], z);
}

// The elements e[i], e[3 + i] and e[6 + i] form column i of a row-major matrix. out must not
// overlap p, because out[0] is written before p[0] is read for the other two axes.
void transformPoint(const TraceTransform &t, const float *p, float *out) {
  for (int i = 0; i < 3; ++i)
    out[i] = float(p[0] * t.m.e[i] + p[1] * t.m.e[3 + i] + p[2] * t.m.e[6 + i] + t.offset[i]);
}

TraceTransform identityTransform() {
  // Value initialisation zeroes the offset and the off-diagonal elements; only the diagonal 0, 4,
  // 8 is left to set.
  TraceTransform t{};
  t.m.e[0] = t.m.e[4] = t.m.e[8] = 1.0f;
  return t;
}

namespace {

// Rows 0 to 2 of the 4x4 matrix become the linear part and row 3 the offset. The fourth column is
// dropped, so only affine matrices survive unchanged.
TraceTransform fromMatrix(const M44d &m) {
  TraceTransform t{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      t.m.e[r * 3 + c] = float(m.x[r][c]);
  for (int c = 0; c < 3; ++c)
    t.offset[c] = m.x[3][c];
  return t;
}

// p -> outer(inner(p)).
TraceTransform compose(const TraceTransform &outer, const TraceTransform &inner) {
  TraceTransform r{};
  for (int col = 0; col < 3; ++col)
    for (int i = 0; i < 3; ++i)
      r.m.e[col * 3 + i] = inner.m.e[col * 3 + 0] * outer.m.e[i] + inner.m.e[col * 3 + 1] * outer.m.e[3 + i] +
                           inner.m.e[col * 3 + 2] * outer.m.e[6 + i];
  // The inner offset is itself a point that goes through the outer transform. With an inner offset
  // of x = 1 and an outer scale of 2 and offset of 5, the result is 1 * 2 + 5 = 7.
  for (int i = 0; i < 3; ++i)
    r.offset[i] = inner.offset[0] * outer.m.e[i] + inner.offset[1] * outer.m.e[3 + i] +
                  inner.offset[2] * outer.m.e[6 + i] + outer.offset[i];
  return r;
}

// The rotation rows (channels 0-2, 4-6, 8-10) of a matrix operation made
// orthonormal; false when a row has no length to speak of.
bool orthonormalRows(const XformOp &op, float rows[3][3]) {
  // Keeps the matrix as read, because rows is overwritten below while the determinant needs the
  // original values.
  float read[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      read[r][c] = rows[r][c] = float(op.getChannelValue(size_t(4 * r + c)));
  auto dot = [](const float *a, const float *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  // Gram-Schmidt: each row loses its share along the rows before it, which already have unit
  // length, and is then normalised. Scale and shear disappear this way and only the orientation
  // stays.
  for (int r = 0; r < 3; ++r) {
    for (int q = 0; q < r; ++q) {
      const float d = dot(rows[r], rows[q]);
      for (int c = 0; c < 3; ++c)
        rows[r][c] -= d * rows[q][c];
    }
    const float length = std::sqrt(dot(rows[r], rows[r]));
    const float largest = std::max({std::fabs(rows[r][0]), std::fabs(rows[r][1]), std::fabs(rows[r][2])});
    // Written as a negated comparison so that NaN fails as well. A zero row fails because 0 < 0 is
    // false, which keeps the division below from dividing by zero.
    if (!(largest < length * 1e18f))
      return false;
    for (int c = 0; c < 3; ++c)
      rows[r][c] /= length;
  }
  const float det = read[0][0] * (read[1][1] * read[2][2] - read[1][2] * read[2][1]) -
                    read[0][1] * (read[1][0] * read[2][2] - read[1][2] * read[2][0]) +
                    read[0][2] * (read[1][0] * read[2][1] - read[1][1] * read[2][0]);
  // A negative determinant means the matrix mirrors. Turning the third row round leaves a proper
  // rotation: the rows (1,0,0), (0,1,0), (0,0,-1) end as the identity.
  if (det < 0)
    for (int c = 0; c < 3; ++c)
      rows[2][c] = -rows[2][c];
  return true;
}

// A matrix pair blends by components when it changes its translation or
// its rotation, not both.
bool matrixPairBlendsByComponents(const XformOp &a, const XformOp &b) {
  // Channels 12 to 14 are the translation row of the 4x4 matrix. The sum is a squared distance, so
  // the limit 1e-6 is a move of about 0.001 units; below it the rotation may change freely.
  double moved = 0;
  for (size_t c = 12; c < 15; ++c)
    moved += (a.getChannelValue(c) - b.getChannelValue(c)) * (a.getChannelValue(c) - b.getChannelValue(c));
  if (!(moved > 1e-6))
    return true;
  float ra[3][3], rb[3][3];
  if (!orthonormalRows(a, ra) || !orthonormalRows(b, rb))
    return false;
  // The translation has moved, so the rotations must agree, again to a squared distance of 1e-6
  // for each row. A change of scale does not count, since the rows were normalised.
  for (int r = 0; r < 3; ++r) {
    float d = 0;
    for (int c = 0; c < 3; ++c)
      d += (ra[r][c] - rb[r][c]) * (ra[r][c] - rb[r][c]);
    if (!(d <= 1e-6f))
      return false;
  }
  return true;
}

} // namespace

bool AlembicVoxel::canBlendTransformsByComponents(const XformSample &a, const XformSample &b) {
  if (a.getNumOps() != b.getNumOps())
    return false;
  // The stage is the furthest group reached: 1 translations, 2 rotations, 3 scales, 4 matrix. It
  // may repeat or rise but not fall. Translate, rotate, scale gives 1, 2, 3 and passes; scale then
  // translate fails because 3 > 1.
  int stage = 0;
  for (size_t i = 0; i < a.getNumOps(); ++i) {
    const XformOp &oa = a[i], &ob = b[i];
    if (oa.getType() != ob.getType())
      return false;
    switch (oa.getType()) {
    case kScaleOperation:
      if (stage > 3)
        return false;
      stage = 3;
      break;
    case kTranslateOperation:
      // Hints 1 to 4 mark pivot translations, which rule out blending by components.
      if ((oa.getHint() >= 1 && oa.getHint() <= 4) || stage > 1)
        return false;
      stage = 1;
      break;
    case kMatrixOperation:
      if (stage > 1 || oa.getNumChannels() < 16 || ob.getNumChannels() < 16)
        return false;
      if (!matrixPairBlendsByComponents(oa, ob))
        return false;
      // Stage 4 is above the limit of every case, so any operation after a matrix makes the answer
      // false.
      stage = 4;
      break;
    case kRotateOperation:
    case kRotateXOperation:
    case kRotateYOperation:
    case kRotateZOperation:
      if (stage > 2)
        return false;
      stage = 2;
      break;
    default:
      return false;
    }
  }
  return true;
}

// The options are copied from the file here, so later changes to the file's fields do not reach
// this voxel. The file pointer is dereferenced at once and used again by later calls, so it must
// be valid and outlive the voxel.
AlembicVoxel::AlembicVoxel(AlembicMeshFile *file) : meshFile(file) {
  sampling.alembicMode = file->alembicMode;
  sampling.channelFlags = file->readFlags;
  sampling.useVisibility = file->useVisibility;
}

// A NaN in the key would break the strict ordering std::map relies on, as it compares false with
// everything, so it is filed under zero. Negative zero becomes plain zero too.
std::pair<double, float> AlembicVoxel::boxKey(double time, float step) {
  if (time == 0.0 || std::isnan(time))
    time = 0.0;
  if (step == 0.0f || std::isnan(step))
    step = 0.0f;
  return {time, step};
}

// Walks from the nearest ancestor outwards and applies each local transform after what has been
// gathered so far. An empty chain gives the identity.
TraceTransform AlembicVoxel::getWorldTransform(double time) const {
  TraceTransform acc = identityTransform();
  for (const IXform &xform : transformChain) {
    const IXformSchema &schema = xform.getSchema();
    const size_t n = schema.getNumSamples();
    // A transform without samples, or with too many for a 32-bit index, is passed over as if it
    // were the identity, and the walk goes on to its parent.
    if (n < 1 || n > 2147483646u)
      continue;
    const SampleSelection sel = selectSamples(sampling, time, 1, schema.getTimeSampling(), n);
    XformSample a = schema.getValue(sel.floor);
    TraceTransform local = fromMatrix(a.getMatrix());
    bool inherits = a.getInheritsXforms();
    if (sel.blends()) {
      XformSample b = schema.getValue(sel.ceil);
      const TraceTransform lb = fromMatrix(b.getMatrix());
      if (canBlendTransformsByComponents(a, b)) {
        TraceTransform out{};
        local = interpolateInstanceKey(out, local, lb, sel.alpha);
      } else {
        // Stacks that cannot be matched operation by operation are blended element by element. At
        // alpha 0.25 the weights are 0.75 and 0.25, so offsets 0 and 8 give 2.
        const float w1 = float(sel.alpha), w0 = float(1.0 - sel.alpha);
        for (int i = 0; i < 9; ++i)
          local.m.e[i] = w0 * local.m.e[i] + w1 * lb.m.e[i];
        for (int i = 0; i < 3; ++i)
          local.offset[i] = (1.0 - sel.alpha) * local.offset[i] + sel.alpha * lb.offset[i];
      }
      // The walk is cut only when both blended samples refuse to inherit; one that inherits keeps
      // the ancestors.
      inherits = inherits || b.getInheritsXforms();
    }
    // The parent's transform is the outer one. Swapping the arguments would apply ancestors before
    // descendants.
    acc = compose(local, acc);
    if (!inherits)
      break;
  }
  return acc;
}

// start and end are only widened, so the caller must give them starting values. transformStatic is
// only ever cleared here, never set back to 1.
void AlembicVoxel::collectTransformChain(const ObjectChain &chain, double &start, double &end) {
  transformChain.clear();
  // Runs from the object up to the root, which gives the nearest-first order getWorldTransform
  // depends on. The decrement inside the test keeps the unsigned index from wrapping when the
  // chain is empty.
  for (size_t i = chain.size(); i-- > 0;) {
    const IObject &o = chain[i];
    if (!IXform::matches(o.getHeader()))
      continue;
    IXform xform(o);
    const size_t d = xform.getSchema().getNumSamples();
    if (d > 0) {
      transformChain.push_back(xform);
      if (d > 1)
        transformStatic = 0;
      const TimeSamplingPtr ts = xform.getSchema().getTimeSampling();
      start = std::min(start, ts->getSampleTime(0));
      end = std::max(end, ts->getSampleTime(index_t(d - 1)));
    }
    // A transform's animated visibility animates what lies below it.
    if (sampling.useVisibility)
      meshFile->widenTimeRangeByVisibility(o, start, end);
  }
}

void AlembicVoxel::writeTransformChannel(ChannelList &list, double time, float step) const {
  // There are always two keys, also when nothing moves. The 64 in the next call is the byte size
  // of one key and must follow TraceTransform if its layout changes.
  TraceTransform keys[2] = {getWorldTransform(time), getWorldTransform(time + step)};
  list.addCopy(kChInstanceTransforms, 0, kChannelBlock, 64, 2, keys);
}

// Turns the object-space bounds into a world-space box. On false, out is either untouched (no
// bounds stored) or empty (bounds rejected), so the caller must not use it.
bool AlembicVoxel::storedBoundsBox(const IBox3dProperty &bounds, const SampleSelection &sel, bool blend, double time,
                                   AlembicBox &out) const {
  if (!bounds.valid() || bounds.getNumSamples() == 0)
    return false;
  // The selection indexes the bounds directly, so it has to be made for a sampling whose sample
  // numbers also hold for this property.
  Box3d b = bounds.getValue(sel.floor);
  if (blend && sel.blends()) {
    const Box3d c = bounds.getValue(sel.ceil);
    const double a = sel.alpha;
    b.min.x = (1 - a) * b.min.x + a * c.min.x, b.min.y = (1 - a) * b.min.y + a * c.min.y;
    b.min.z = (1 - a) * b.min.z + a * c.min.z, b.max.x = (1 - a) * b.max.x + a * c.max.x;
    b.max.y = (1 - a) * b.max.y + a * c.max.y, b.max.z = (1 - a) * b.max.z + a * c.max.z;
  }
  // The check below comes after narrowing to float, so a double too large for float shows up as
  // infinity and is rejected there.
  const float lo[3] = {float(b.min.x), float(b.min.y), float(b.min.z)};
  const float hi[3] = {float(b.max.x), float(b.max.y), float(b.max.z)};
  out = emptyAlembicBox();
  // Inverted (or non-finite) bounds are the writers' "not known": the points tell.
  if (!(lo[0] <= hi[0] && lo[1] <= hi[1] && lo[2] <= hi[2]) || !std::isfinite(lo[0] + lo[1] + lo[2] + hi[0] + hi[1] + hi[2]))
    return false;
  const TraceTransform world = getWorldTransform(time);
  // All eight corners are needed: under a rotation, the images of the minimum and maximum alone
  // would not enclose the box. Bits 1, 2 and 4 choose the maximum of x, y and z, so corner 5 is
  // (max x, min y, max z).
  for (int corner = 0; corner < 8; ++corner) {
    const float p[3] = {(corner & 1) ? hi[0] : lo[0], (corner & 2) ? hi[1] : lo[1], (corner & 4) ? hi[2] : lo[2]};
    float w[3];
    transformPoint(world, p, w);
    growBox(out, w[0], w[1], w[2]);
  }
  return true;
}

AlembicBox joinBoxes(const AlembicBox &a, const AlembicBox &b) {
  AlembicBox r = a;
  for (int c = 0; c < 3; ++c) {
    r[size_t(c)] = std::min(a[size_t(c)], b[size_t(c)]);
    r[size_t(c) + 3] = std::max(a[size_t(c) + 3], b[size_t(c) + 3]);
  }
  return r;
}

void AlembicVoxel::writeCommonChannels(ChannelList &list, int voxelIndex, double time, float step) const {
  writeTransformChannel(list, time, step);
  // An index of -1 means the object has no entry in the object table, and channel 52 is then left
  // out.
  if (objectInfoIndex != -1)
    list.addInt(52, objectInfoIndex);
  list.addInt(50, voxelIndex);
}

bool AlembicVoxel::writeInstanceChannels(ChannelList &list) const {
  // A negative source marks a voxel that is no instance; an index past the voxel list is treated
  // the same way.
  if (instanceSource < 0 || size_t(instanceSource) >= meshFile->voxels.size())
    return false;
  list.addInt(kChInstanceSource, instanceSource);
  // Stores the shift from the source's material ids to this instance's. With bases 12 here and 5
  // at the source, the value is 7. Both bases must have been numbered before this runs.
  list.addInt(58, materialIdBase - meshFile->voxels[size_t(instanceSource)]->materialIdBase);
  return true;
}

void AlembicVoxel::writeInstanceListChannel(ChannelList &list) const {
  if (!instanceVoxels.empty())
    list.addCopy(kChInstanceList, 0, kChannelBlock, 4, instanceVoxels.size(), instanceVoxels.data());
}

// In mode 0 three scalars share one channel, rounded up; otherwise each has its own. Two vectors
// and four scalars give 2 + 2 = 4 channels in mode 0 and 6 in the others.
int AlembicVoxel::getNumMapChannels() const {
  const int v = int(vectorParamNames.size()), s = int(scalarParamNames.size());
  return meshFile->alembicMode != 0 ? v + s : v + (s + 2) / 3;
}

// k must lie between 0 and getNumMapChannels() - 1; the lookups do not check it.
std::string AlembicVoxel::getMapChannelName(int k) const {
  const int v = int(vectorParamNames.size());
  if (k < v)
    return vectorParamNames[size_t(k)];
  if (meshFile->alembicMode != 0)
    return scalarParamNames[size_t(k - v)];
  static const char *const prefix[3] = {"r_", "g_", "b_"};
  std::string name;
  // Builds a joint name such as "r_a; g_b; b_c; ", with the trailing separator. The last group may
  // be shorter. readMapChannel passes this exact text to colorSetNumber, so a change of format
  // changes the lookup.
  for (int i = 0; i < 3; ++i) {
    const size_t j = size_t(3 * (k - v) + i);
    if (j >= scalarParamNames.size())
      break;
    name += prefix[i] + scalarParamNames[j] + "; ";
  }
  return name;
}

// Each refusal over a count comes before list.add, so a rejected parameter leaves no half-filled
// channel behind. infoOut may be null and is written only on success.
bool AlembicVoxel::readMapChannel(ChannelList &list, const ICompoundProperty &arb, double time, int k,
                                  ParamInfo *infoOut) {
  if (!arb.valid() || k < 0 || k >= getNumMapChannels())
    return false;
  const bool isMesh = getFlags() & kVoxelMesh;
  const uint32_t baseFlags = (getFlags() & kVoxelParticles) ? kChannelPerParticle : kChannelPerVertex;
  const std::string name = getMapChannelName(k);
  // This name stands for the velocity channel's own data, which addVelocityMapChannel shares
  // instead of reading a parameter.
  if (hasVelocities && name == "velocity")
    return false;
  const int n = meshFile->colorSetNumber(name);
  if (n < 0 || n >= kMaxMapChannels)
    return false;
  const uint16_t id = uint16_t(kChMapVertexBase + n);
  ParamInfo info;
  const int v = int(vectorParamNames.size());
  // Meshes may carry a count that differs from the number of points. For the other kinds an
  // element belongs to one point, so the counts must be equal.
  auto countOk = [&](uint64_t count) {
    return isMesh ? (count >= 1 && count <= 2147483646u) : count == uint64_t(numVertices) && count > 0;
  };
  if (k < v) {
    const bool isColor = [&] {
      ParamInfo probe;
      return openGeomParam(arb, name, probe) && (probe.interpretation == "rgb" || probe.interpretation == "rgba");
    }();
    const uint32_t flags = baseFlags | (isColor ? 0x4000u : 0u);
    CountedPtr<QuatSampler> quat;
    CountedPtr<VectorSampler> vec;
    CountedPtr<AColorSampler> color;
    CountedPtr<ScalarSampler> scalar;
    // The samplers are tried in turn and the first that opens decides the layout: four floats for
    // quaternions and alpha colours, three for the rest. A wrong count after that ends the read;
    // the next sampler is not tried.
    if (createQuatSamplerByName(sampling, time, arb, name, 1, quat, &info)) {
      const uint64_t count = quat->getNumElements();
      if (!countOk(count))
        return false;
      MeshChannel *c = list.add(id, 0, flags, 16, count);
      if (!c)
        return false;
      for (uint64_t i = 0; i < count; ++i) {
        const auto q = quat->getValue(int(i));
        std::copy(q.begin(), q.end(), c->as<float>() + 4 * i);
      }
    } else if (createVectorSamplerByName(sampling, time, arb, name, 0, vec, &info, isColor)) {
      const uint64_t count = vec->getNumElements();
      if (!countOk(count))
        return false;
      MeshChannel *c = list.add(id, 0, flags, 12, count);
      if (!c)
        return false;
      for (uint64_t i = 0; i < count; ++i) {
        const auto x = vec->getValue(int(i));
        std::copy(x.begin(), x.end(), c->as<float>() + 3 * i);
      }
    } else if (createAColorSamplerByName(sampling, time, arb, name, 0, color, &info)) {
      const uint64_t count = color->getNumElements();
      if (!countOk(count))
        return false;
      MeshChannel *c = list.add(id, 0, flags, 16, count);
      if (!c)
        return false;
      for (uint64_t i = 0; i < count; ++i) {
        const auto x = color->getValue(int(i));
        std::copy(x.begin(), x.end(), c->as<float>() + 4 * i);
      }
    } else if (createScalarSamplerByName(sampling, time, arb, name, 0, scalar, &info)) {
      const int e = info.extent;
      if (e < 2 || e > 4)
        return false;
      // The sampler counts single numbers, so a group of e makes one element; an incomplete last
      // group is dropped by the division.
      const uint64_t count = scalar->getNumElements() / uint64_t(e);
      if (count < 1 || count > 2147483646u)
        return false;
      MeshChannel *c = list.add(id, 0, flags, 12, count);
      if (!c)
        return false;
      // Always fills three floats: a missing third is zero and a fourth is ignored. With extent 2,
      // the numbers 5, 6, 7, 8 become (5, 6, 0) and (7, 8, 0).
      for (uint64_t i = 0; i < count; ++i)
        for (int j = 0; j < 3; ++j)
          c->as<float>()[3 * i + j] = j < e ? scalar->getValue(int(i * uint64_t(e) + uint64_t(j)))[0] : 0.0f;
    } else {
      return false;
    }
  } else if (meshFile->alembicMode != 0) {
    CountedPtr<ScalarSampler> scalar;
    if (!createScalarSamplerByName(sampling, time, arb, name, 0, scalar, &info))
      return false;
    const uint64_t count = scalar->getNumElements();
    if (!countOk(count))
      return false;
    MeshChannel *c = list.add(id, 0, baseFlags, 12, count);
    if (!c)
      return false;
    // One scalar fills all three components, so any of them can be read back as the value.
    for (uint64_t i = 0; i < count; ++i)
      std::fill_n(c->as<float>() + 3 * i, 3, scalar->getValue(int(i))[0]);
  } else {
    // Mode 0 packs up to three scalar parameters into the x, y and z of one channel. One that
    // cannot be opened is skipped and does not fail the whole group.
    CountedPtr<ScalarSampler> parts[3];
    bool used[3] = {false, false, false};
    uint64_t count = 0;
    const size_t g = size_t(k - v);
    for (size_t i = 0; i < 3 && 3 * g + i < scalarParamNames.size(); ++i) {
      ParamInfo pi;
      if (!createScalarSamplerByName(sampling, time, arb, scalarParamNames[3 * g + i], 0, parts[i], &pi))
        continue;
      const uint64_t n2 = parts[i]->getNumElements();
      if (count == 0) // the index property of the parameters read until the count is known
        info = pi;
      // On a mesh the first part with data fixes the count and later parts must match it: with
      // 100, 80 and 100 elements the second is dropped. The other kinds compare with numVertices
      // instead.
      if (isMesh) {
        if (count == 0 && n2 > 0)
          count = n2;
        used[i] = n2 == count && n2 > 0;
      } else {
        used[i] = n2 == uint64_t(numVertices) && n2 > 0;
        if (used[i])
          count = n2;
      }
    }
    if (count == 0 || count > 2147483646u)
      return false;
    MeshChannel *c = list.add(id, 0, baseFlags, 12, count);
    if (!c)
      return false;
    // Components whose part was missing or did not match stay at this zero.
    std::fill_n(c->as<float>(), 3 * count, 0.0f);
    for (int i = 0; i < 3; ++i)
      if (used[i])
        for (uint64_t e = 0; e < count; ++e)
          c->as<float>()[3 * e + uint64_t(i)] = parts[i]->getValue(int(e))[0];
  }
  if (infoOut)
    *infoOut = info;
  return true;
}

bool AlembicVoxel::addVelocityMapChannel(ChannelList &list, const MeshChannel &velocity) const {
  if (!hasVelocities || (velocity.channelId != 7 && velocity.channelId != 17 && velocity.channelId != 32))
    return false;
  const int n = meshFile->colorSetNumber("velocity");
  if (n < 0 || n >= kMaxMapChannels)
    return false;
  // Copies only the channel's description, with a new id, while the data stay shared. The
  // ownership flag is cleared so that the velocity channel alone remains responsible for the
  // memory, which must live as long as this entry.
  MeshChannel c = velocity;
  c.channelId = uint16_t(kChMapVertexBase + n);
  c.flags &= ~uint32_t(kChannelOwnsData);
  list.addShared(c);
  return true;
}

// Names are appended in archive order, and that order is the map channel numbering. hasVelocities
// must be final before the call, since it decides whether "velocity" is added as the last vector
// name.
void AlembicVoxel::collectParamNames(const ICompoundProperty &arb) {
  if (arb.valid()) {
    for (size_t i = 0; i < arb.getNumProperties(); ++i) {
      const PropertyHeader &h = arb.getPropertyHeader(i);
      DataType type;
      std::string interp;
      if (!paramDataType(h, type, interp))
        continue;
      const int32_t extent = readArrayExtent(h.getMetaData());
      // A scalar array with an extent of 2 to 4 counts as a vector. This test comes first so that
      // such an array does not end up among the plain scalars.
      if (isVectorType(type) || extent == 2 || extent == 3 || extent == 4)
        vectorParamNames.push_back(h.getName());
      else if (isScalarNumericType(type) && !isVector2Type(type))
        scalarParamNames.push_back(h.getName());
    }
  }
  if (hasVelocities)
    vectorParamNames.push_back("velocity");
}

void AlembicVoxel::collectUvSetNames(const ICompoundProperty &schema, const ICompoundProperty &arb) {
  if (!schema.valid())
    return;
  for (size_t i = 0; i < schema.getNumProperties(); ++i) {
    const std::string &name = schema.getPropertyHeader(i).getName();
    if (name.size() >= 2 && name[0] == 'u' && name[1] == 'v')
      uvSetNames.push_back(name);
  }
  // Sorted before the arbitrary parameters are added, so the schema's own sets keep the first
  // places and the others follow in archive order. The order is by character: "uv10" comes before
  // "uv2".
  std::sort(uvSetNames.begin(), uvSetNames.end());
  if (!arb.valid())
    return;
  for (size_t i = 0; i < arb.getNumProperties(); ++i) {
    const PropertyHeader &h = arb.getPropertyHeader(i);
    DataType type;
    std::string interp;
    if (paramDataType(h, type, interp) && isVector2Type(type))
      uvSetNames.push_back(h.getName());
  }
}

// Only the sample chosen for time 0 is read, so the paths do not follow an animation. Without a
// usable property the paths already held are kept.
void AlembicVoxel::readMaterialPaths(const ICompoundProperty &arb) {
  CountedPtr<StringSampler> s;
  if (!createStringSamplerByName(sampling, 0.0, arb, "shop_materialpath", s) || s->getNumElements() == 0)
    return;
  materialPaths.clear();
  for (uint64_t i = 0; i < s->getNumElements(); ++i)
    materialPaths.push_back(s->getValue(int(i)));
}

void AlembicVoxel::readStringParams(const ICompoundProperty &arb) {
  if (!arb.valid() || arb.getNumProperties() > 2147483647u)
    return;
  stringParamNames.clear();
  for (size_t i = 0; i < arb.getNumProperties(); ++i) {
    const PropertyHeader &h = arb.getPropertyHeader(i);
    DataType type;
    std::string interp;
    if (!paramDataType(h, type, interp) || !isStringType(type))
      continue;
    CountedPtr<StringSampler> s;
    if (!createStringSamplerByName(sampling, 0.0, arb, h.getName(), s) || s->getNumElements() == 0)
      continue;
    std::vector<std::string> values;
    for (uint64_t j = 0; j < s->getNumElements(); ++j)
      values.push_back(s->getValue(int(j)));
    // Name and values are pushed together, and only once the sampler has proved to hold elements,
    // so a skipped parameter adds neither.
    stringParamNames.push_back(h.getName());
    stringParamValues.push_back(std::move(values));
  }
}

} // namespace ZnUtils

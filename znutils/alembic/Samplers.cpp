/*
 * Loads the one or two stored samples a read needs and converts their elements on demand. An init
 * call picks and checks the samples once; after that getValue only tests the index against the
 * floor sample and reads in place. The blend flag carries the result of the checks: when it is
 * set, the ceil sample exists and matches the floor sample in size and type. Numeric types go
 * through one conversion to float, while strings and 64-bit ids are read directly.
 */
#include "znutils/alembic/Samplers.h"

#include <array>
#include <cstring>

#include "znutils/alembic/archive/Foundation.h"

namespace ZnUtils {

namespace {
// Copies the bytes instead of casting the pointer, which avoids alignment and aliasing trouble.
template <class T> T load(const uint8_t *p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

/// Every half widened exactly (subnormal halves included), looked up by
/// its bit pattern.
const std::array<float, 65536> &halfTable() {
  // Built on first use; initialisation of a local static is thread-safe, and later calls only read
  // the table.
  static const std::array<float, 65536> table = [] {
    std::array<float, 65536> t{};
    for (uint32_t h = 0; h < 65536; ++h)
      t[h] = ZnAbc::halfToFloat(static_cast<uint16_t>(h));
    return t;
  }();
  return table;
}
} // namespace

void AbcSampler::init(const SamplingOptions &options, double time, const ZnAbc::IArrayProperty &property,
                      int interpolate) {
  blend = 0;
  if (!property.valid() || property.getNumSamples() == 0)
    return;
  const SampleSelection sel = selectSamplesForProperty(options, time, interpolate, property);
  // Kept even without interpolation, when it may be a time offset rather than a weight. Readers
  // must therefore use it only while blend is set.
  alpha = sel.alpha;
  floorSample = property.getSample(sel.floor);
  if (!floorSample || !interpolate)
    return;
  // A negligible weight or a pair that is one and the same sample needs no second read.
  if (!isNonZeroOffset(alpha) || sel.floorIndex == sel.ceilIndex)
    return;
  ceilSample = property.getSample(sel.ceil);
  // Reads check the index against the floor sample only, so a ceil sample of another size could be
  // read past its end. On a mismatch it is dropped and the floor value is used unblended.
  if (ceilSample && ceilSample->size() == floorSample->size() &&
      ceilSample->getDataType() == floorSample->getDataType())
    blend = 1;
  else
    ceilSample.reset();
}

float podComponent(const ZnAbc::ArraySample &sample, uint64_t element, int component) {
  const ZnAbc::DataType &type = sample.getDataType();
  const size_t podBytes = ZnAbc::PODNumBytes(type.getPod());
  // Elements are packed without gaps: component 1 of element 2 in a float32 extent-3 sample starts
  // at byte (2 * 3 + 1) * 4 = 28.
  const auto *p = static_cast<const uint8_t *>(sample.getData()) +
                  (element * type.getExtent() + uint64_t(component)) * podBytes;
  switch (type.getPod()) {
  case ZnAbc::kBooleanPOD:
  case ZnAbc::kUint8POD: return float(*p);
  case ZnAbc::kInt8POD: return float(int8_t(*p));
  case ZnAbc::kUint16POD: return float(load<uint16_t>(p));
  case ZnAbc::kInt16POD: return float(load<int16_t>(p));
  case ZnAbc::kUint32POD: return float(load<uint32_t>(p));
  case ZnAbc::kInt32POD: return float(load<int32_t>(p));
  case ZnAbc::kUint64POD: return float(load<uint64_t>(p));
  case ZnAbc::kInt64POD: return float(load<int64_t>(p));
  case ZnAbc::kFloat16POD: return halfTable()[load<uint16_t>(p)];
  case ZnAbc::kFloat32POD: return load<float>(p);
  case ZnAbc::kFloat64POD: return float(load<double>(p));
  default: return 0.0f;
  }
}

template <int N> float AbcFloatSampler<N>::component(const ZnAbc::ArraySample &s, uint64_t i, int c) const {
  const int extent = s.getDataType().getExtent();
  // The test keeps a short element from running into the next one: a two-component value read as
  // three floats gets 0 for the third.
  return c < extent ? podComponent(s, i, c) : 0.0f;
}

template <int N> std::array<float, N> AbcFloatSampler<N>::getValue(int index) const {
  std::array<float, N> out{};
  // An empty sampler has zero elements, so this test also guards the dereference of floorSample
  // below.
  if (index < 0 || uint64_t(index) >= getNumElements())
    return out;
  for (int c = 0; c < N; ++c)
    out[c] = component(*floorSample, uint64_t(index), c);
  if (blend) {
    // With alpha 0.25, values 2 and 6 give 0.75 * 2 + 0.25 * 6 = 3.
    const float w0 = float(1.0 - alpha), w1 = float(alpha);
    for (int c = 0; c < N; ++c)
      out[c] = w0 * out[c] + w1 * component(*ceilSample, uint64_t(index), c);
  }
  return out;
}

// The member templates are defined only in this source file, so each N used elsewhere needs a line
// here and its extern twin in the header.
template class AbcFloatSampler<1>;
template class AbcFloatSampler<2>;
template class AbcFloatSampler<3>;
template class AbcFloatSampler<4>;

std::array<float, 4> slerpQuat(const std::array<float, 4> &a, const std::array<float, 4> &b, float t) {
  Quaternion qa{a[0], a[1], a[2], a[3]}, qb{b[0], b[1], b[2], b[3]}, r{};
  quatSlerp(r, qa, qb, t);
  return {r.w, r.x, r.y, r.z};
}

std::array<float, 4> AbcQuatSampler::getValue(int index) const {
  std::array<float, 4> q{};
  if (index < 0 || uint64_t(index) >= elements())
    return q;
  // Reads four components without looking at the extent, so the property must have extent 4, as
  // createQuatSamplerByName ensures.
  for (int c = 0; c < 4; ++c)
    q[c] = podComponent(*floorSample, uint64_t(index), c);
  if (!blend)
    return q;
  std::array<float, 4> q1{};
  for (int c = 0; c < 4; ++c)
    q1[c] = podComponent(*ceilSample, uint64_t(index), c);
  return slerpQuat(q, q1, float(alpha));
}

std::string AbcStringSampler::getValue(int index) const {
  if (index < 0 || uint64_t(index) >= elements())
    return {};
  // Valid only for a string property, where getData points at std::string objects. The ceil sample
  // plays no part.
  return static_cast<const std::string *>(floorSample->getData())[index];
}

uint64_t AbcDiscreteScalarSampler::getValue(int index) const {
  if (index < 0 || uint64_t(index) >= elements())
    return 0;
  const ZnAbc::ArraySample &s = *floorSample;
  const auto *p = static_cast<const uint8_t *>(s.getData());
  const size_t bytes = s.getDataType().getNumBytes();
  switch (s.getDataType().getPod()) {
  case ZnAbc::kUint64POD:
  // Read as whole integers, because a float would round large ids: 16777217 would come back as
  // 16777216.
  case ZnAbc::kInt64POD: return load<uint64_t>(p + size_t(index) * bytes);
  // Going through int64_t keeps negative values defined: -1 becomes the largest uint64_t, the same
  // as a stored 64-bit -1.
  default: return uint64_t(int64_t(podComponent(s, uint64_t(index), 0)));
  }
}

// Does no type test and returns a sampler even for an empty property; such a sampler reports zero
// elements.
CountedPtr<VectorSampler> createVectorSampler(const SamplingOptions &options, double time,
                                              const ZnAbc::IArrayProperty &property, int interpolate) {
  auto *sampler = new AbcFloatSampler<3>();
  CountedPtr<VectorSampler> out(sampler);
  sampler->init(options, time, property, interpolate);
  return out;
}

} // namespace ZnUtils

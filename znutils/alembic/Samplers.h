#pragma once
// Samplers: element i of one property at one time, converted to floats
// (or strings, or 64-bit ids) and blended between the floor and ceil
// samples when interpolation was asked for and both samples have the same
// element count. A sampler keeps its samples alive and reads them in place.
//
// getValue checks the index: an index at or past getNumElements (an empty
// sampler included) gives zeros or an empty string, never a read past the
// sample.

#include <array>
#include <cstdint>
#include <string>

#include "znutils/alembic/Sampling.h"
#include "znutils/alembic/archive/ArraySample.h"
#include "znutils/alembic/archive/ISimpleProperty.h"
#include "znutils/core/CountedPtr.h"
#include "znutils/core/Quaternion.h"

namespace ZnUtils {

template <int N> struct FloatSampler {
  virtual ~FloatSampler() = default;
  virtual uint64_t getNumElements() const = 0;
  virtual std::array<float, N> getValue(int index) const = 0;
};
using VectorSampler = FloatSampler<3>;
using Vector2Sampler = FloatSampler<2>;
using ScalarSampler = FloatSampler<1>;
using AColorSampler = FloatSampler<4>;
/// Real part first.
using QuatSampler = FloatSampler<4>;

struct StringSampler {
  virtual ~StringSampler() = default;
  virtual uint64_t getNumElements() const = 0;
  virtual std::string getValue(int index) const = 0;
};

template <class T> struct DiscreteScalarSampler {
  virtual ~DiscreteScalarSampler() = default;
  virtual uint64_t getNumElements() const = 0;
  virtual T getValue(int index) const = 0;
};

/// The sample choice and the samples shared by every sampler kind.
struct AbcSampler {
  ZnAbc::ArraySamplePtr floorSample;
  ZnAbc::ArraySamplePtr ceilSample;
  double alpha = 0.0;
  int32_t blend = 0;

  /// Fills the sampler for the property at the time; an invalid property
  /// or one without samples leaves it empty.
  void init(const SamplingOptions &options, double time, const ZnAbc::IArrayProperty &property, int interpolate);
  /// Product of the floor sample's dimensions; 0 without one.
  uint64_t elements() const { return floorSample ? floorSample->size() : 0; }
};

/// Component c of element i of a numeric sample as a float (no range check).
float podComponent(const ZnAbc::ArraySample &sample, uint64_t element, int component);

/// N floats per element from a numeric property: the first N components of
/// each element (missing ones 0).
template <int N> class AbcFloatSampler final : public FloatSampler<N>, public AbcSampler {
public:
  uint64_t getNumElements() const override { return elements(); }
  std::array<float, N> getValue(int index) const override;

private:
  float component(const ZnAbc::ArraySample &s, uint64_t i, int c) const;
};

/// The sampler kinds by what they give: one template over the number of
/// floats, whatever the element type stored.
using AbcVectorSampler = AbcFloatSampler<3>;
using AbcVector2Sampler = AbcFloatSampler<2>;
using AbcScalarSampler = AbcFloatSampler<1>;
using AbcAColorSampler = AbcFloatSampler<4>;

/// Quaternions (float or double, real part first); blended reads slerp.
class AbcQuatSampler final : public QuatSampler, public AbcSampler {
public:
  uint64_t getNumElements() const override { return elements(); }
  std::array<float, 4> getValue(int index) const override;
};

class AbcStringSampler final : public StringSampler, public AbcSampler {
public:
  uint64_t getNumElements() const override { return elements(); }
  std::string getValue(int index) const override;
};

class AbcDiscreteScalarSampler final : public DiscreteScalarSampler<uint64_t>, public AbcSampler {
public:
  uint64_t getNumElements() const override { return elements(); }
  uint64_t getValue(int index) const override;
};

/// A 3-float sampler over an open property (any numeric element type).
CountedPtr<VectorSampler> createVectorSampler(const SamplingOptions &options, double time,
                                              const ZnAbc::IArrayProperty &property, int interpolate);

/// The real-part-first slerp of the utility layer on sampler quaternions.
std::array<float, 4> slerpQuat(const std::array<float, 4> &a, const std::array<float, 4> &b, float t);

extern template class AbcFloatSampler<1>;
extern template class AbcFloatSampler<2>;
extern template class AbcFloatSampler<3>;
extern template class AbcFloatSampler<4>;

} // namespace ZnUtils

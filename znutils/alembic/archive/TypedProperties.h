/*
 * Adds compile-time value types on top of the untyped scalar and array properties. A constructor
 * first opens the property by name and kind, then tests its header with the static matches(), and
 * resets it with a message when the types disagree; the later casts and copies to value_type
 * depend on that test. Reads go through getSample() with a selector: scalars are copied out, while
 * arrays are wrapped in a TypedArraySample that shares the raw sample.
 */
#pragma once
// Typed scalar and array properties: opening checks the kind, POD, extent
// and (strict matching, the default) the "interpretation" metadata; a
// mismatch is a failure handled by the policy. Values come back as the
// traits' value type; array samples are shared, read-only TypedArraySample.

#include <cstring>
#include <memory>

#include "znutils/alembic/archive/ISimpleProperty.h"
#include "znutils/alembic/archive/Traits.h"

namespace ZnAbc {

// A typed view of a raw sample, with no copy and no type check of its own: whoever builds one must
// know that the data really holds value_type elements, as ITypedArrayProperty does after matching.
template <class TRAITS> class TypedArraySample {
public:
  using traits_type = TRAITS;
  using value_type = typename TRAITS::value_type;

  explicit TypedArraySample(ArraySamplePtr raw) : raw_(std::move(raw)) {}

  /// The values (size() of them; null for an empty sample).
  const value_type *get() const { return size() ? static_cast<const value_type *>(raw_->getData()) : nullptr; }
  // Dereferences raw_, as do get() and the accessors below, so a wrapper around null may only be
  // asked for valid() or raw().
  size_t size() const { return raw_->size(); }
  // Unchecked: i must be below size(). On an empty sample get() is null, so no index is allowed.
  const value_type &operator[](size_t i) const { return get()[i]; }
  const Dimensions &getDimensions() const { return raw_->getDimensions(); }
  const Digest &getKey() const { return raw_->getKey(); }
  bool valid() const { return raw_ != nullptr; }
  const ArraySamplePtr &raw() const { return raw_; }

private:
  ArraySamplePtr raw_;
};

template <class TRAITS> using TypedArraySamplePtr = std::shared_ptr<TypedArraySample<TRAITS>>;

template <class TRAITS> class ITypedScalarProperty : public IScalarProperty {
public:
  using traits_type = TRAITS;
  using value_type = typename TRAITS::value_type;

  ITypedScalarProperty() = default;
  // a0 and a1 go to both GetPolicy and GetMatching, so a policy and a matching mode can be passed
  // together; the parent's policy is handed along as well.
  ITypedScalarProperty(const ICompoundProperty &parent, const std::string &name, const Argument &a0 = Argument(),
                       const Argument &a1 = Argument()) {
    open(parent, name, kScalarProperty, GetPolicy(a0, a1, parent.getPolicy()));
    // valid() comes first because a quiet failure in open() leaves no header to compare. The
    // message is built while the property is still open, before reset() runs.
    if (valid() && !matches(getHeader(), GetMatching(a0, a1)))
      reset("property \"" + name + "\" is " + getDataType().str() + " \"" + getMetaData().get("interpretation") +
            "\", not " + TRAITS::name());
  }

  // Static, so a caller can test a header before opening anything. The kind is part of the test:
  // an array of floats does not match IFloatProperty.
  static bool matches(const PropertyHeader &header, SchemaInterpMatching matching = kStrictMatching) {
    return header.isScalar() &&
           detail::matchesDataType(header, TRAITS::dataType(), TRAITS::interpretation(), matching);
  }

  /// The value the selector picks (a default value in quiet mode on failure).
  value_type getValue(const ISampleSelector &ss = ISampleSelector()) const {
    // Value-initialized because get() may return without writing to it.
    value_type v{};
    get(v, ss);
    return v;
  }
  // Leaves out untouched when there is no sample or an empty one, so callers that need a known
  // value must set it beforehand.
  void get(value_type &out, const ISampleSelector &ss = ISampleSelector()) const {
    ArraySamplePtr s = getSample(ss);
    if (!s || s->size() == 0) return;
    // Strings own memory and need a real assignment; the other value types are numbers or fixed
    // groups of them, so their bytes are copied directly.
    if constexpr (TRAITS::pod_enum == kStringPOD || TRAITS::pod_enum == kWstringPOD)
      out = *static_cast<const value_type *>(s->getData());
    else
      std::memcpy(&out, s->getData(), sizeof(value_type));
  }
};

template <class TRAITS> class ITypedArrayProperty : public IArrayProperty {
public:
  using traits_type = TRAITS;
  using value_type = typename TRAITS::value_type;
  using sample_type = TypedArraySample<TRAITS>;
  using sample_ptr_type = std::shared_ptr<sample_type>;

  ITypedArrayProperty() = default;
  ITypedArrayProperty(const ICompoundProperty &parent, const std::string &name, const Argument &a0 = Argument(),
                      const Argument &a1 = Argument()) {
    open(parent, name, kArrayProperty, GetPolicy(a0, a1, parent.getPolicy()));
    // Same order as in the scalar constructor: the header can only be compared once open() has
    // succeeded.
    if (valid() && !matches(getHeader(), GetMatching(a0, a1)))
      reset("property \"" + name + "\" is " + getDataType().str() + " \"" + getMetaData().get("interpretation") +
            "\", not " + TRAITS::name());
  }

  static bool matches(const PropertyHeader &header, SchemaInterpMatching matching = kStrictMatching) {
    return header.isArray() &&
           detail::matchesDataType(header, TRAITS::dataType(), TRAITS::interpretation(), matching);
  }

  /// The sample the selector picks; null in quiet mode on failure.
  sample_ptr_type getValue(const ISampleSelector &ss = ISampleSelector()) const {
    ArraySamplePtr s = getSample(ss);
    // Each successful call makes a new wrapper, so differing wrapper pointers do not mean
    // differing data; the raw sample inside is shared, not copied.
    return s ? std::make_shared<sample_type>(std::move(s)) : nullptr;
  }
  // Overwrites out even on a quiet failure, with null, whereas the scalar get() keeps the old
  // value.
  void get(sample_ptr_type &out, const ISampleSelector &ss = ISampleSelector()) const { out = getValue(ss); }
};

using IBoolProperty = ITypedScalarProperty<BooleanTPTraits>;
using IUcharProperty = ITypedScalarProperty<Uint8TPTraits>;
using ICharProperty = ITypedScalarProperty<Int8TPTraits>;
using IUInt16Property = ITypedScalarProperty<Uint16TPTraits>;
using IInt16Property = ITypedScalarProperty<Int16TPTraits>;
using IUInt32Property = ITypedScalarProperty<Uint32TPTraits>;
using IInt32Property = ITypedScalarProperty<Int32TPTraits>;
using IUInt64Property = ITypedScalarProperty<Uint64TPTraits>;
using IInt64Property = ITypedScalarProperty<Int64TPTraits>;
using IHalfProperty = ITypedScalarProperty<Float16TPTraits>;
using IFloatProperty = ITypedScalarProperty<Float32TPTraits>;
using IDoubleProperty = ITypedScalarProperty<Float64TPTraits>;
using IStringProperty = ITypedScalarProperty<StringTPTraits>;
using IWstringProperty = ITypedScalarProperty<WstringTPTraits>;
using IV3fProperty = ITypedScalarProperty<V3fTPTraits>;
using IV3dProperty = ITypedScalarProperty<V3dTPTraits>;
using IBox3dProperty = ITypedScalarProperty<Box3dTPTraits>;
using IM44dProperty = ITypedScalarProperty<M44dTPTraits>;

using IBoolArrayProperty = ITypedArrayProperty<BooleanTPTraits>;
using IUcharArrayProperty = ITypedArrayProperty<Uint8TPTraits>;
using ICharArrayProperty = ITypedArrayProperty<Int8TPTraits>;
using IInt16ArrayProperty = ITypedArrayProperty<Int16TPTraits>;
using IUInt16ArrayProperty = ITypedArrayProperty<Uint16TPTraits>;
using IInt32ArrayProperty = ITypedArrayProperty<Int32TPTraits>;
using IUInt32ArrayProperty = ITypedArrayProperty<Uint32TPTraits>;
using IInt64ArrayProperty = ITypedArrayProperty<Int64TPTraits>;
using IUInt64ArrayProperty = ITypedArrayProperty<Uint64TPTraits>;
using IHalfArrayProperty = ITypedArrayProperty<Float16TPTraits>;
using IFloatArrayProperty = ITypedArrayProperty<Float32TPTraits>;
using IDoubleArrayProperty = ITypedArrayProperty<Float64TPTraits>;
using IStringArrayProperty = ITypedArrayProperty<StringTPTraits>;
using IWstringArrayProperty = ITypedArrayProperty<WstringTPTraits>;
using IV2fArrayProperty = ITypedArrayProperty<V2fTPTraits>;
using IV3fArrayProperty = ITypedArrayProperty<V3fTPTraits>;
using IP3fArrayProperty = ITypedArrayProperty<P3fTPTraits>;
using IN3fArrayProperty = ITypedArrayProperty<N3fTPTraits>;
using IC3fArrayProperty = ITypedArrayProperty<C3fTPTraits>;
using IC4fArrayProperty = ITypedArrayProperty<C4fTPTraits>;

using BoolArraySamplePtr = TypedArraySamplePtr<BooleanTPTraits>;
using UcharArraySamplePtr = TypedArraySamplePtr<Uint8TPTraits>;
using Int32ArraySamplePtr = TypedArraySamplePtr<Int32TPTraits>;
using UInt32ArraySamplePtr = TypedArraySamplePtr<Uint32TPTraits>;
using UInt64ArraySamplePtr = TypedArraySamplePtr<Uint64TPTraits>;
using FloatArraySamplePtr = TypedArraySamplePtr<Float32TPTraits>;
using DoubleArraySamplePtr = TypedArraySamplePtr<Float64TPTraits>;
using StringArraySamplePtr = TypedArraySamplePtr<StringTPTraits>;
using V2fArraySamplePtr = TypedArraySamplePtr<V2fTPTraits>;
using V3fArraySamplePtr = TypedArraySamplePtr<V3fTPTraits>;
using P3fArraySamplePtr = TypedArraySamplePtr<P3fTPTraits>;
using N3fArraySamplePtr = TypedArraySamplePtr<N3fTPTraits>;
using C3fArraySamplePtr = TypedArraySamplePtr<C3fTPTraits>;
using C4fArraySamplePtr = TypedArraySamplePtr<C4fTPTraits>;

}  // namespace ZnAbc

/*
 * Opens a geometry parameter by name and reads it either as stored or with its indices applied.
 * The constructor looks at the property header once and fixes the layout: a compound yields a
 * value and an index property, anything else a value property alone. Later reads branch on that
 * choice, use the same selector for both arrays and fill a Sample, whose null values mark a failed
 * read. matches() can test a header beforehand without opening anything.
 */
#pragma once
// Geometry parameters (uv, N, widths, colours, arbitrary parameters): either
// a plain array property, or an indexed compound holding ".vals" and a
// uint32 ".indices". The scope comes from the value property's metadata.
// Expanded reads apply the indices (range-checked); indexed reads return
// both arrays (synthesised indices 0..n-1 for a plain parameter).

#include <memory>
#include <string>

#include "znutils/alembic/archive/GeometryScope.h"
#include "znutils/alembic/archive/TypedProperties.h"

namespace ZnAbc {

namespace detail {
/// out[i] = vals[indices[i]]; throws when an index is out of range.
ArraySamplePtr expandIndexed(const ArraySample &vals, const ArraySample &indices);
/// uint32 indices 0 .. n-1.
ArraySamplePtr iotaIndices(size_t n);
/// A compound parameter matches when "podName"/"podExtent" name the type
/// (and, strictly, "interpretation" matches).
bool compoundParamMatches(const PropertyHeader &header, const DataType &type, const char *interp,
                          SchemaInterpMatching matching);
// The result is at least 1, also when the metadata has no usable "arrayExtent".
size_t arrayExtent(const MetaData &metaData);
}  // namespace detail

template <class TRAITS> class ITypedGeomParam {
public:
  using traits_type = TRAITS;
  using value_type = typename TRAITS::value_type;
  using prop_type = ITypedArrayProperty<TRAITS>;
  using samp_type = TypedArraySample<TRAITS>;
  using samp_ptr_type = std::shared_ptr<samp_type>;

  // Holds the result of one read. The arrays are shared pointers, so copying a Sample does not
  // copy the data.
  class Sample {
  public:
    const samp_ptr_type &getVals() const { return vals_; }
    const UInt32ArraySamplePtr &getIndices() const { return indices_; }
    GeometryScope getScope() const { return scope_; }
    // After getExpanded this is false even for an indexed parameter, since the indices are already
    // applied.
    bool isIndexed() const { return indexed_; }
    // Tests the values only, so the indices need their own null check after getIndexed on an
    // indexed parameter.
    bool valid() const { return vals_ != nullptr; }
    void reset() { *this = Sample(); }

  private:
    friend class ITypedGeomParam;
    samp_ptr_type vals_;
    UInt32ArraySamplePtr indices_;
    GeometryScope scope_ = kUnknownScope;
    bool indexed_ = false;
  };

  ITypedGeomParam() = default;
  ITypedGeomParam(const ICompoundProperty &parent, const std::string &name, const Argument &a0 = Argument(),
                  const Argument &a1 = Argument())
      : parent_(parent), errorHandler_(GetPolicy(a0, a1, parent.getPolicy())) {
    ErrorHandler::Policy policy = errorHandler_.getPolicy();
    SchemaInterpMatching matching = GetMatching(a0, a1);
    const PropertyHeader *h = parent.getPropertyHeader(name);
    if (!h) {
      // Under a quiet policy a missing name leaves vals_ unopened, so valid() is false.
      errorHandler_("no geometry parameter named \"" + name + "\"");
      return;
    }
    header_ = *h;
    if (h->isCompound()) {
      // Set before the compound is opened, so isIndexed() reports the stored layout even when
      // opening fails.
      indexed_ = true;
      compound_ = ICompoundProperty(parent, name, policy);
      if (!compound_.valid()) return;
      vals_ = prop_type(compound_, ".vals", policy, matching);
      indices_ = IUInt32ArrayProperty(compound_, ".indices", policy);
    } else {
      vals_ = prop_type(parent, name, policy, matching);
    }
  }

  // A compound is judged by the type named in its metadata; a plain array is judged by the
  // property type itself.
  static bool matches(const PropertyHeader &header, SchemaInterpMatching matching = kStrictMatching) {
    if (header.isCompound())
      return detail::compoundParamMatches(header, TRAITS::dataType(), TRAITS::interpretation(), matching);
    return prop_type::matches(header, matching);
  }

  // compound_ is opened only for the indexed layout, so a plain parameter needs just its values,
  // while an indexed one needs both arrays.
  bool valid() const { return vals_.valid() && (!compound_.valid() || indices_.valid()); }
  /// Why opening or the last read failed (quiet policies); see also the value property's.
  const std::string &getErrorText() const { return errorHandler_.getErrorText(); }
  bool isIndexed() const { return indexed_; }
  // Taken from the value property, which for an indexed parameter is ".vals" and not the compound
  // that getMetaData() describes.
  GeometryScope getScope() const { return GetGeometryScope(vals_.getMetaData()); }
  size_t getArrayExtent() const { return detail::arrayExtent(vals_.getMetaData()); }
  /// Plain: the array's; indexed: the larger of values and indices.
  size_t getNumSamples() const {
    size_t n = vals_.getNumSamples();
    // Values and indices can be animated separately: 1 value sample with 10 index samples gives
    // 10.
    if (indexed_ && indices_.getNumSamples() > n) n = indices_.getNumSamples();
    return n;
  }
  bool isConstant() const { return vals_.isConstant() && (!indexed_ || indices_.isConstant()); }
  TimeSamplingPtr getTimeSampling() const { return vals_.getTimeSampling(); }

  void getIndexed(Sample &out, const ISampleSelector &ss = ISampleSelector()) const {
    out.reset();
    out.vals_ = vals_.getValue(ss);
    // Without values there is nothing to index, so the sample stays as reset() left it.
    if (!out.vals_) return;
    out.scope_ = getScope();
    out.indexed_ = indexed_;
    if (indexed_) out.indices_ = indices_.getValue(ss);
    else out.indices_ = std::make_shared<TypedArraySample<Uint32TPTraits>>(detail::iotaIndices(out.vals_->size()));
  }
  // Works on a local pointer and stores it last, so a failed index read or range check leaves
  // getVals() null. The scope is set earlier and may remain on such a sample.
  void getExpanded(Sample &out, const ISampleSelector &ss = ISampleSelector()) const {
    out.reset();
    samp_ptr_type vals = vals_.getValue(ss);
    if (!vals) return;
    out.scope_ = getScope();
    if (indexed_) {
      UInt32ArraySamplePtr idx = indices_.getValue(ss);
      if (!idx) return;
      // An empty index sample leaves the values unexpanded.
      if (idx->size() > 0) {
        try {
          // Values {a, b} with indices {1, 0, 1} become {b, a, b}.
          vals = std::make_shared<samp_type>(detail::expandIndexed(*vals->raw(), *idx->raw()));
        } catch (const Exception &e) {
          // A bad index goes through the error policy: it throws under kThrowPolicy, otherwise the
          // text is kept for getErrorText().
          errorHandler_(e.what());
          return;
        }
      }
    }
    out.vals_ = std::move(vals);
  }
  Sample getIndexedValue(const ISampleSelector &ss = ISampleSelector()) const {
    Sample s;
    getIndexed(s, ss);
    return s;
  }
  Sample getExpandedValue(const ISampleSelector &ss = ISampleSelector()) const {
    Sample s;
    getExpanded(s, ss);
    return s;
  }

  const prop_type &getValueProperty() const { return vals_; }
  /// Invalid for a plain parameter.
  const IUInt32ArrayProperty &getIndexProperty() const { return indices_; }
  const PropertyHeader &getHeader() const { return header_; }
  const std::string &getName() const { return header_.getName(); }
  const MetaData &getMetaData() const { return header_.getMetaData(); }
  const ICompoundProperty &getParent() const { return parent_; }

private:
  ICompoundProperty parent_;
  // A copy of the header found in the parent; it stays default-constructed when the name was not
  // found.
  PropertyHeader header_;
  bool indexed_ = false;
  ICompoundProperty compound_;
  prop_type vals_;
  IUInt32ArrayProperty indices_;
  // Mutable because const reads record their errors here.
  mutable ErrorHandler errorHandler_;
};

using IBoolGeomParam = ITypedGeomParam<BooleanTPTraits>;
using IInt32GeomParam = ITypedGeomParam<Int32TPTraits>;
using IUInt32GeomParam = ITypedGeomParam<Uint32TPTraits>;
using IFloatGeomParam = ITypedGeomParam<Float32TPTraits>;
using IDoubleGeomParam = ITypedGeomParam<Float64TPTraits>;
using IStringGeomParam = ITypedGeomParam<StringTPTraits>;
using IV2fGeomParam = ITypedGeomParam<V2fTPTraits>;
using IV2dGeomParam = ITypedGeomParam<V2dTPTraits>;
using IV3fGeomParam = ITypedGeomParam<V3fTPTraits>;
using IP3fGeomParam = ITypedGeomParam<P3fTPTraits>;
using IN3fGeomParam = ITypedGeomParam<N3fTPTraits>;
using IC3fGeomParam = ITypedGeomParam<C3fTPTraits>;
using IC4fGeomParam = ITypedGeomParam<C4fTPTraits>;
using IC3cGeomParam = ITypedGeomParam<C3cTPTraits>;
using IC4cGeomParam = ITypedGeomParam<C4cTPTraits>;
using IQuatfGeomParam = ITypedGeomParam<QuatfTPTraits>;

}  // namespace ZnAbc

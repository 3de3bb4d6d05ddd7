#pragma once
// Scalar and array properties (untyped): header, sample count, constancy,
// time sampling and decoded samples. A scalar sample is one element of
// `extent` PODs; an array sample any number of elements with dimensions.

#include <memory>
#include <string>

#include "znutils/alembic/archive/ArraySample.h"
#include "znutils/alembic/archive/ErrorHandler.h"
#include "znutils/alembic/archive/ICompoundProperty.h"
#include "znutils/alembic/archive/ISampleSelector.h"
#include "znutils/alembic/archive/PropertyHeader.h"

namespace ZnAbc {

namespace detail {
class PropertyReader;
}

/// Shared part of scalar and array properties.
class ISimpleProperty {
public:
  virtual ~ISimpleProperty() = default;

  bool valid() const { return reader_ != nullptr; }
  explicit operator bool() const { return valid(); }
  const std::string &getErrorText() const { return errorHandler_.getErrorText(); }
  ErrorHandler::Policy getPolicy() const { return errorHandler_.getPolicy(); }

  const PropertyHeader &getHeader() const;
  const std::string &getName() const { return getHeader().getName(); }
  const MetaData &getMetaData() const { return getHeader().getMetaData(); }
  const DataType &getDataType() const { return getHeader().getDataType(); }
  /// Number of samples (0 when invalid).
  size_t getNumSamples() const;
  /// True when every sample equals sample 0 (or there are none).
  bool isConstant() const;
  /// The property's time sampling (the default one when invalid).
  TimeSamplingPtr getTimeSampling() const;
  ICompoundProperty getParent() const;

  /// The decoded sample the selector picks; null in quiet mode on failure.
  ArraySamplePtr getSample(const ISampleSelector &ss = ISampleSelector()) const;
  /// Key (content digest) of the sample; false when unavailable.
  bool getKey(Digest &out, const ISampleSelector &ss = ISampleSelector()) const;

  const std::shared_ptr<detail::PropertyReader> &getPtr() const { return reader_; }

protected:
  ISimpleProperty() = default;
  /// Opens parent's property `name`, which must be of the given kind.
  void open(const ICompoundProperty &parent, const std::string &name, PropertyType kind, ErrorHandler::Policy policy);
  void fail(const std::string &message) const { errorHandler_(message); }
  /// Becomes invalid, recording the message per the policy.
  void reset(const std::string &message);
  index_t resolve(const ISampleSelector &ss) const;

  std::shared_ptr<detail::PropertyReader> reader_;
  mutable ErrorHandler errorHandler_;
};

class IScalarProperty : public ISimpleProperty {
public:
  IScalarProperty() = default;
  IScalarProperty(const ICompoundProperty &parent, const std::string &name, const Argument &a0 = Argument());
};

class IArrayProperty : public ISimpleProperty {
public:
  IArrayProperty() = default;
  IArrayProperty(const ICompoundProperty &parent, const std::string &name, const Argument &a0 = Argument());

  /// True when every stored sample has exactly one element.
  bool isScalarLike() const;
  /// Dimensions of the sample without reading its values.
  bool getDimensions(Dimensions &out, const ISampleSelector &ss = ISampleSelector()) const;
};

}  // namespace ZnAbc

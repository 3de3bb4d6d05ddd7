/*
 * Carries the description that typed properties check before samples are read as a given type. The
 * constructor fills it in one go and the getters only hand out const access. The kind decides
 * which fields matter: element type and time sampling have a meaning just for scalar and array
 * properties.
 */
#pragma once
// Header of a property: name, kind, metadata and, for scalar and array
// properties, the element type and the time sampling.

#include <string>

#include "znutils/alembic/archive/DataType.h"
#include "znutils/alembic/archive/MetaData.h"
#include "znutils/alembic/archive/TimeSampling.h"

namespace ZnAbc {

enum PropertyType { kCompoundProperty = 0, kScalarProperty = 1, kArrayProperty = 2 };

class PropertyHeader {
public:
  PropertyHeader() = default;
  // The last two arguments default to a default-constructed type and a null pointer, which suits
  // compounds; scalar and array properties need both passed.
  PropertyHeader(std::string name, PropertyType type, MetaData metaData, DataType dataType = {},
                 TimeSamplingPtr timeSampling = {})
      : name_(std::move(name)), type_(type), metaData_(std::move(metaData)), dataType_(dataType),
        timeSampling_(std::move(timeSampling)) {}

  const std::string &getName() const { return name_; }
  PropertyType getPropertyType() const { return type_; }
  bool isCompound() const { return type_ == kCompoundProperty; }
  bool isScalar() const { return type_ == kScalarProperty; }
  bool isArray() const { return type_ == kArrayProperty; }
  bool isSimple() const { return !isCompound(); }
  const MetaData &getMetaData() const { return metaData_; }
  const DataType &getDataType() const { return dataType_; }
  /// Null for compounds.
  const TimeSamplingPtr &getTimeSampling() const { return timeSampling_; }

private:
  std::string name_;
  PropertyType type_ = kCompoundProperty;
  MetaData metaData_;
  DataType dataType_;
  TimeSamplingPtr timeSampling_;
};

}  // namespace ZnAbc

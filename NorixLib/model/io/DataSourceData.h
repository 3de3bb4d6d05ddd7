#pragma once
// Internal to the data sources: the data object of a new source, made from
// the registered definition of its declared data type.

#include "NorixLib/model/Entity.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/utility/TypeIndex.h"

namespace Norix::Detail {

Entity::DataObjectPtr makeDeclaredData(TypeIndex type);

} // namespace Norix::Detail

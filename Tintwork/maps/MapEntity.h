#pragma once
// What the map entities share: the default of a colour-or-map property and
// the list type of such values, the data factory of a declared Data type,
// typed reads of a property path, and the refusal of an evaluator build (an
// exception, since getEvaluatorImpl answers only with an evaluator).

#include "NorixLib/base/Expected.h"
#include "NorixLib/model/Entity.h"
#include "NorixLib/model/EntityHolder.h"
#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/dataObjects/native/ObjectRegistration.h"
#include "NorixLib/model/dataObjects/values/ListObject.h"
#include "NorixLib/string/String.h"
#include "Tintwork/ColorOrMap.h"
#include "Tintwork/DeclaredData.h"
#include "Tintwork/Export.h"
#include "Tintwork/IMap.h"
#include "Tintwork/UvMapper.h"
#include "Tintwork/ValueListRegistration.h"
#include "Tintwork/maps/EntityReferenceRegistration.h"

namespace Norix::MapEntity {

/// The default of a colour-or-map property with this colour: the map
/// switched on, no map.
inline ColorOrMap colorSlot(float r, float g, float b) { return ColorOrMap{Rgb{r, g, b, 1.0f}, {}, true}; }

/// A list of colour-or-map values (the select map's "inputMaps"); each
/// element is a ColorOrMap.
struct ColorOrMapList {
    DataObjects::ListObject list;
};

using DeclaredData::makeData;
using DeclaredData::read;
using DeclaredData::write;

/// The colour-or-map property at `path` (alpha 1).
TINTWORK_API ColorOrMap readColorOrMap(const GenericObject& data, const String& path);
/// The evaluator of the slot at `path`: its constants, or its map's evaluator.
TINTWORK_API ColorOrMapEvaluator readSlot(const GenericObject& data, const String& path);
/// Sets the colour of the colour-or-map property at `path` (alpha 1); its
/// map and switch stay.
TINTWORK_API void setSlotColor(GenericObject& data, const String& path, float r, float g, float b);

/// The mapper of "uvMapper" when it holds one, else a new default mapper,
/// prepared for one evaluator; a mapper setting that names no item throws.
TINTWORK_API UvMapperEvaluation prepareUvMapper(const GenericObject& data);

/// Throws the refusal of an evaluator build.
[[noreturn]] TINTWORK_API void refuseBuild(const String& message);

/// A built evaluator as a result without a constant part; a refused build throws.
template <class E>
IMap::OptimizedResult builtOrRefused(Expected<SharedPtr<E>, String> built) {
    if (!built) {
        refuseBuild(built.error());
    }
    IMap::OptimizedResult result;
    result.evaluator = std::move(*built);
    return result;
}

} // namespace Norix::MapEntity

template <>
struct Norix::DataObjects::DeclaredTypeRegistration<Norix::MapEntity::ColorOrMapList>
    : Norix::DataObjects::ValueListRegistration<Norix::MapEntity::ColorOrMapList, Norix::ColorOrMap> {};

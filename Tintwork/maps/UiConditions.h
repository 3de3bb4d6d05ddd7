#pragma once
// User-interface enable conditions of map properties, set as property notes
// (PropertyMetadata.h): a predicate over the owning data object, usually a
// test of another of its properties. They do not change evaluation.
//
//   bool isJulia(const GenericObject& data);
//   constexpr Tintwork::PropertyNote kNotes[] = {{u"julia_constant", &MapEntity::noteEnabledIf<&isJulia>}};

#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/string/String.h"
#include "Tintwork/PropertyMetadata.h"

namespace Norix::MapEntity {

template <bool (*Predicate)(const GenericObject&)>
void noteEnabledIf(DataObjects::PropertyDefinition& property) {
    property.getMutableUserData().setEntry(String(kUiEnabledIfKey), UiEnabledIf{Predicate});
}

} // namespace Norix::MapEntity

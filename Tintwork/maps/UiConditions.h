#pragma once
// User-interface notes of map properties, set as property notes
// (PropertyMetadata.h): enable and visibility conditions (a predicate over
// the owning data object, usually a test of another of its properties), UI
// flags, display names, help texts and colour editing modes. They do not
// change evaluation.
//
//   bool isJulia(const GenericObject& data);
//   constexpr Tintwork::PropertyNote kNotes[] = {{u"julia_constant", &MapEntity::noteEnabledIf<&isJulia>}};

#include <cstdint>

#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "NorixLib/string/String.h"
#include "Tintwork/PropertyMetadata.h"
#include "Tintwork/UiMetadata.h"

namespace Norix::MapEntity {

template <bool (*Predicate)(const GenericObject&)>
void noteEnabledIf(DataObjects::PropertyDefinition& property) {
    property.getMutableUserData().setEntry(String(kUiEnabledIfKey), UiEnabledIf{Predicate});
}

/// An enabling entry with no condition.
inline void noteEnabledIfEmpty(DataObjects::PropertyDefinition& property) {
    property.getMutableUserData().setEntry(String(kUiEnabledIfKey), UiEnabledIf{});
}

/// Visible under no condition of its own (the entry marks the property as
/// one a user interface lays out).
inline void noteVisibleIfEmpty(DataObjects::PropertyDefinition& property) { UiNotes::visibleIfEmpty(property); }

template <int32_t Flags>
void noteUiFlags(DataObjects::PropertyDefinition& property) {
    UiNotes::uiFlags<Flags>(property);
}

template <UiColorMode Mode>
void noteColorMode(DataObjects::PropertyDefinition& property) {
    property.getMutableUserData().setEntry(String(kUiColorFlagsKey), Mode);
}

template <UiColorOrMapMode Mode>
void noteColorOrMapMode(DataObjects::PropertyDefinition& property) {
    property.getMutableUserData().setEntry(String(kUiColorOrMapFlagsKey), Mode);
}

template <const char16_t* Text>
void noteDescription(DataObjects::PropertyDefinition& property) {
    property.getMutableUserData().setEntry(String(kUiDescriptionKey), String(Text));
}

/// The display name, as a text metadata value.
template <const char16_t* Name>
void noteUiName(DataObjects::PropertyDefinition& property) {
    const SharedPtr<DataObjects::TypeDefinition> text =
        DataObjects::TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<String>());
    const String name(Name);
    property.getMutableUserData().setMetadata(String(kUiNameKey),
                                              DataObjects::ValueObject(DataObjects::SourceVariableReference{text.get(), &name}));
}

/// Several notes on one property, in order.
template <void (*... Notes)(DataObjects::PropertyDefinition&)>
void noteAll(DataObjects::PropertyDefinition& property) {
    (Notes(property), ...);
}

} // namespace Norix::MapEntity

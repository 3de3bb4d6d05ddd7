#pragma once
// The user-interface entries of the operators' settings, set on their
// property definitions whenever the Data types are registered: the UI flags
// ("Pellam.Ui.Flags", a 32-bit number), a help text ("Pellam.Ui.Description")
// and, on overridable settings, the enable condition of an override.
// Each note is a function of the definition; the template arguments carry
// the values (texts and keys as constants with linkage).

#include <cstdint>

#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"
#include "Tintwork/PropertyMetadata.h"
#include "Tintwork/UiMetadata.h"
#include "Tintwork/colorMappingOperators/ColorMappingOperator.h"

namespace Norix::OperatorNotes {

template <int32_t Flags>
void flags(DataObjects::PropertyDefinition& definition) {
    UiNotes::uiFlags<Flags>(definition);
}

template <int32_t Flags, const char16_t* Text>
void described(DataObjects::PropertyDefinition& definition) {
    flags<Flags>(definition);
    definition.getMutableUserData().setEntry(String(kUiDescriptionKey), String(Text));
}

/// Flags 0 sets no flags entry.
template <class T, int32_t Flags, const char16_t* Key>
void overridable(DataObjects::PropertyDefinition& definition) {
    if constexpr (Flags != 0) {
        flags<Flags>(definition);
    }
    definition.getMutableUserData().setEntry(
        String(kUiEnabledIfKey), UiEnabledIf(UnaryColorMappingOperator::UiEnableOverridable<T>(String(Key))));
}

} // namespace Norix::OperatorNotes

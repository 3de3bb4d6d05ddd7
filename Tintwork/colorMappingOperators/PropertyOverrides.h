#pragma once
// Host overrides of operator settings: the override records, the sorted name
// sets that report overrides nobody or several operators took, and the step
// that applies the first matching override to one overridable setting.

#include "NorixLib/base/Any.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/geometry/Color.h"
#include "NorixLib/string/String.h"
#include "Tintwork/Export.h"
#include "Tintwork/colorMappingOperators/Overridable.h"

namespace Norix {

struct ToneMappingPropertyOverride {
    /// The type name of the operator's data, e.g. "Pellam.TintOperator.Data".
    String operatorType;
    /// The overridable setting, e.g. "tint".
    String propertyName;
    /// A float for overridable numbers, an Rgb for colours; an empty value
    /// or another kind leaves the override value as it was.
    Any value;
    bool applied = false;
};

/// Strings in ascending code-unit order, each once.
class TINTWORK_API SortedStringSet {
public:
    void insert(const String& text);
    const Stack<String>& items() const noexcept { return m_items; }

private:
    Stack<String> m_items;
};

struct ToneMappingOverrideErrorInfo {
    SortedStringSet unmatchedOperators;
    SortedStringSet ambiguousOperators;
};

/// The first override for the operator type and key: it is marked applied
/// (or, when an earlier operator took it, its type is ambiguous) and the
/// setting takes its value and counts as overridden. True when an override
/// matched (the setting changed).
template <class T>
bool applyPropertyOverride(StringView operatorType, StringView key, Overridable<T>& property,
                           Stack<ToneMappingPropertyOverride>& overrides, ToneMappingOverrideErrorInfo& errors) {
    for (ToneMappingPropertyOverride& entry : overrides) {
        if (StringView(entry.operatorType) != operatorType || StringView(entry.propertyName) != key) {
            continue;
        }
        if (entry.applied) {
            errors.ambiguousOperators.insert(entry.operatorType);
        } else {
            entry.applied = true;
        }
        if (const T* value = entry.value.get<T>()) {
            property.overrideValue = *value;
        }
        property.isOverridden = true;
        return true;
    }
    return false;
}

} // namespace Norix

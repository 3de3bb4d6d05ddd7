#pragma once
// Value-type registration of the library's enumerations under their
// registered names (internal): a static NamedEnumRegistration files a
// value-type callback while the library loads and removes it at unload.

#include <cstdint>

#include "NorixLib/base/ArrayView.h"
#include "NorixLib/common/EnumNames.h"
#include "NorixLib/utility/TypeIndex.h"

namespace Norix::Tintwork::Detail {

struct NamedEnum {
    const char16_t* name;  ///< the registered type name
    TypeIndex type;
    uint8_t size;
    ArrayView<const GenericEnumItem> items; ///< at least one; the first is the default
};

/// Registers the enumeration unless its type is registered already.
bool registerNamedEnum(const NamedEnum& enumeration);

template <const NamedEnum& E>
bool registerNamedEnumCallback() {
    return registerNamedEnum(E);
}

class NamedEnumRegistration {
public:
    NamedEnumRegistration(bool (*callback)(), TypeIndex type);
    NamedEnumRegistration(const NamedEnumRegistration&) = delete;
    NamedEnumRegistration& operator=(const NamedEnumRegistration&) = delete;
    ~NamedEnumRegistration();

private:
    uint32_t m_id;
};

} // namespace Norix::Tintwork::Detail

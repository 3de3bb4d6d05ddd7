#pragma once
// Writing and reading enumeration values by name or by number. Names are
// compared without regard to case; the first matching table item wins.
// Decorators attached to the serializer may take the whole call over.

#include <cstdint>

#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/common/EnumNames.h"
#include "NorixLib/io/Serialization.h"
#include "NorixLib/utility/TypeIndex.h"

namespace Norix {

struct EnumTypeInfo {
    TypeIndex type;
    uint8_t size;        ///< 1, 2, 4 or 8 bytes
    uint8_t isUnsigned;
};

class IEnumSaver : public Polymorphic {
public:
    virtual void saveEnum(ISerializer& serializer, int64_t value, ArrayView<const GenericEnumItem> items,
                          const EnumTypeInfo& info) = 0;
};

class IEnumLoader : public Polymorphic {
public:
    virtual int64_t deserializeEnum(IDeserializer& deserializer, ArrayView<const GenericEnumItem> items,
                                    const EnumTypeInfo& info) = 0;
};

namespace Detail {

/// Writes the value's name as one unnamed text value; throws Exception
/// "Unknown name for value ..." when no item has the value.
NORIX_API void serializeEnum(ISerializer& serializer, int64_t value, ArrayView<const GenericEnumItem> items,
                             const EnumTypeInfo& info);
/// Reads one text value and returns its item's value; throws Exception
/// "Unknown value for name ..." when no item matches.
NORIX_API int64_t deserializeEnum(IDeserializer& deserializer, ArrayView<const GenericEnumItem> items,
                                  const EnumTypeInfo& info);
/// The value as an integer of the enumeration's size and signedness; other
/// sizes throw Exception "Unsupported enum size.".
NORIX_API void serializeNumericEnumValue(ISerializer& serializer, int64_t value, const EnumTypeInfo& info);
NORIX_API int64_t deserializeNumericEnumValue(IDeserializer& deserializer, const EnumTypeInfo& info);

} // namespace Detail
} // namespace Norix

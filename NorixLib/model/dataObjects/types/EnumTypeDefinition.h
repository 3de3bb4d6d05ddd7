#pragma once
// Enumeration types: integers of 1, 2, 4 or 8 bytes, signed or unsigned,
// copied bitwise, written and read by item name (matched without regard to
// case), ordered by the less-than operation only. The first item's value is
// the default value.

#include <cstdint>
#include <utility>

#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/common/EnumNames.h"
#include "NorixLib/io/EnumSerialization.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"

namespace Norix::DataObjects {

class NORIX_API EnumTypeDefinition : public TrivialTypeDefinition {
public:
    class NORIX_API ITypeOperators : public TrivialTypeDefinition::ITypeOperators {
    public:
        virtual ArrayView<const GenericEnumItem> getItems() const = 0;
        virtual const EnumTypeInfo& getTypeInfo() const = 0;
    };

    /// The default value is read as `size` bytes.
    EnumTypeDefinition(const String& name, uint64_t size, uint64_t alignment, AutoPtr<ITypeOperators> operators,
                       const void* defaultValue);
    ~EnumTypeDefinition() override;

    TypeKind getKind() const override { return TypeKind::Enumeration; }
    ArrayView<const GenericEnumItem> getItems() const;
    const EnumTypeInfo& getTypeInfo() const;

    /// The table for info.size and info.isUnsigned holding the items in
    /// order; a size other than 1, 2, 4, 8 throws Exception "Unsupported enum size.".
    static AutoPtr<ITypeOperators> makeTypeOperators(Stack<std::pair<int64_t, String>> items, const EnumTypeInfo& info);
    static AutoPtr<ITypeOperators> makeTypeOperators(ArrayView<const GenericEnumItem> items, const EnumTypeInfo& info);
};

namespace Detail {
/// Registers the native enumeration under its canonical name unless its type
/// is registered already (then true at once). At least one item.
NORIX_API bool registerEnum(const EnumTypeInfo& info, ArrayView<const GenericEnumItem> items);
} // namespace Detail

} // namespace Norix::DataObjects

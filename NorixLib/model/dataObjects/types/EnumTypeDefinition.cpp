/*
 * Implements enumeration values as plain integers whose width and signedness are chosen at run
 * time. makeTypeOperators maps the size and sign in the info to one instance of an operator
 * template, which owns the item names and passes values to the serializers as int64_t. The
 * definition only forwards queries to that table. registerEnum builds a definition from a native
 * enumeration's items and enters it in the TypeDatabase.
 */
#include "NorixLib/model/dataObjects/types/EnumTypeDefinition.h"

#include <cstring>

#include "NorixLib/base/Array.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/types/TypeNames.h"

namespace Norix::DataObjects {
namespace Detail {

template <class T>
class EnumTypeOperators final : public EnumTypeDefinition::ITypeOperators {
public:
    EnumTypeOperators(Stack<std::pair<int64_t, String>>&& items, const EnumTypeInfo& info)
        : m_itemNames(items.size()), m_items(items.size()), m_info(info) {
        for (int32_t i = 0; i < items.size(); ++i) {
            // The name is moved to its final place before the view is taken, since a view of the
            // source string could dangle. Neither array is resized later, so the views last as
            // long as the table.
            m_itemNames[i] = std::move(items[i].second);
            m_items[i] = GenericEnumItem{items[i].first, m_itemNames[i].view()};
        }
    }

    void serializeValue(const void* value, ISerializer& serializer) const override {
        // Widening follows the signedness of T: the byte 0xFF becomes 255 for uint8_t and -1 for
        // int8_t. A uint64_t above the int64_t range turns negative here, and the cast back in
        // deserializeValue restores the same bits.
        Norix::Detail::serializeEnum(serializer, int64_t(load(value)), getItems(), m_info);
    }
    void deserializeValue(void* value, IDeserializer& deserializer) const override {
        const T read = T(Norix::Detail::deserializeEnum(deserializer, getItems(), m_info));
        std::memcpy(value, &read, sizeof(T));
    }
    bool areValuesEqual(const void* a, const void* b) const override { return load(a) == load(b); }
    UnderlyingValueKind getUnderlyingValueKind() const override { return UnderlyingValueKind::None; }
    Flags<TypeDefinition::Operation> getSupportedOperations() const override {
        return TypeDefinition::Operation::Less;
    }
    void performOperation(TypeDefinition::Operation operation, void* result, const void* a, const void* b,
                          const void*) const override {
        // The comparison below is done in T, so the byte 0xFF sorts after 1 when unsigned and
        // before it when signed.
        if (operation != TypeDefinition::Operation::Less) {
            throw Exception(u"Unsupported operation!");
        }
        *static_cast<bool*>(result) = load(a) < load(b);
    }
    ArrayView<const GenericEnumItem> getItems() const override {
        return ArrayView<const GenericEnumItem>(m_items.data(), m_items.size());
    }
    const EnumTypeInfo& getTypeInfo() const override { return m_info; }

private:
    static T load(const void* value) noexcept {
        T v;
        // Copying the bytes asks nothing of the address's alignment and reads the enumeration
        // without aliasing it as another type.
        std::memcpy(&v, value, sizeof(T));
        return v;
    }

    Array<String> m_itemNames;
    Array<GenericEnumItem> m_items;
    EnumTypeInfo m_info;
};

} // namespace Detail

EnumTypeDefinition::EnumTypeDefinition(const String& name, uint64_t size, uint64_t alignment,
                                       AutoPtr<ITypeOperators> operators, const void* defaultValue)
    : TrivialTypeDefinition(name, size, alignment, AutoPtr<TrivialTypeDefinition::ITypeOperators>(operators.release()),
                            defaultValue) {}

EnumTypeDefinition::~EnumTypeDefinition() = default;

ArrayView<const GenericEnumItem> EnumTypeDefinition::getItems() const {
    return static_cast<const ITypeOperators&>(getOperators()).getItems();
}

const EnumTypeInfo& EnumTypeDefinition::getTypeInfo() const {
    return static_cast<const ITypeOperators&>(getOperators()).getTypeInfo();
}

AutoPtr<EnumTypeDefinition::ITypeOperators> EnumTypeDefinition::makeTypeOperators(
    Stack<std::pair<int64_t, String>> items, const EnumTypeInfo& info) {
    // T appears in no parameter, so each call must name it explicitly. Exactly one branch of the
    // switch runs, so the items are moved at most once.
    auto make = [&]<class T>() -> AutoPtr<ITypeOperators> {
        return AutoPtr<ITypeOperators>(new Detail::EnumTypeOperators<T>(std::move(items), info));
    };
    switch (info.size) {
    case 1:
        return info.isUnsigned ? make.operator()<uint8_t>() : make.operator()<int8_t>();
    case 2:
        return info.isUnsigned ? make.operator()<uint16_t>() : make.operator()<int16_t>();
    case 4:
        return info.isUnsigned ? make.operator()<uint32_t>() : make.operator()<int32_t>();
    case 8:
        return info.isUnsigned ? make.operator()<uint64_t>() : make.operator()<int64_t>();
    default:
        throw Exception(u"Unsupported enum size.");
    }
}

AutoPtr<EnumTypeDefinition::ITypeOperators> EnumTypeDefinition::makeTypeOperators(
    ArrayView<const GenericEnumItem> items, const EnumTypeInfo& info) {
    // The names are copied into owned strings, so the caller's views need not outlive the call.
    Stack<std::pair<int64_t, String>> copied;
    copied.reserve(int32_t(items.size()));
    for (const GenericEnumItem& item : items) {
        copied.add({item.value, String(item.name)});
    }
    return makeTypeOperators(std::move(copied), info);
}

namespace Detail {

bool registerEnum(const EnumTypeInfo& info, ArrayView<const GenericEnumItem> items) {
    if (TypeDatabase::lookupNativeTypeDefinition(info.type)) {
        return true;
    }
    // The first item supplies the default value, so an empty list cannot be registered. A type
    // that is already registered returns earlier, whatever its items.
    if (items.size() == 0) {
        throw Exception(u"An enumeration needs at least one item.");
    }
    const String name = getTypeNameFromTypeIndex(info.type, TypeNameFormat::Canonical);
    const int64_t defaultValue = items[0].value; // little-endian: the low bytes are the value
    // The constructor reads only info.size bytes from the address of the 64-bit default: 258 is
    // stored as 02 01 00 and so on, and a size of 2 takes 02 01. An unsupported size throws here,
    // before anything is registered.
    SharedPtr<TypeDefinition> definition = makeSharedPtr<EnumTypeDefinition>(
        name, info.size, info.size, EnumTypeDefinition::makeTypeOperators(items, info), &defaultValue);
    return TypeDatabase::registerNativeType(definition, info.type);
}

} // namespace Detail
} // namespace Norix::DataObjects

// TypeKind is itself an enumeration type: type catalogues store kinds by its
// item names. Queued with the library's own types.

#include "NorixLib/model/dataObjects/types/EnumTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"

namespace Norix::DataObjects {
namespace {

bool registerTypeKind() {
    static const GenericEnumItem items[] = {
        {int64_t(TypeKind::Value), StringView(u"opaque")},
        {int64_t(TypeKind::Enumeration), StringView(u"enum")},
        {int64_t(TypeKind::EntityReference), StringView(u"entity_reference")},
        {int64_t(TypeKind::Object), StringView(u"object")},
        {int64_t(TypeKind::List), StringView(u"generated")},
        {int64_t(TypeKind::Group), StringView(u"group")},
    };
    return Detail::registerEnum(EnumTypeInfo{TypeIndex::of<TypeKind>(), sizeof(TypeKind), 0},
                                ArrayView<const GenericEnumItem>(items));
}

[[maybe_unused]] const uint32_t g_typeKindRegistration = TypeDatabase::addRegistrationCallback(
    TypeDatabase::RegistrationKind::ValueType, &registerTypeKind, TypeIndex::of<TypeKind>());

} // namespace
} // namespace Norix::DataObjects

#pragma once
// The registration of a native list type whose elements are one of the
// library's value types: a declaration of a property of the list type
// registers the list over the element's registered definition.
//
//   struct MeshTriangleList { DataObjects::ListObject list; };
//   template <> struct DataObjects::DeclaredTypeRegistration<MeshTriangleList>
//       : DataObjects::ValueListRegistration<MeshTriangleList, MeshTriangle> {};

#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "NorixLib/utility/TypeIndex.h"
#include "Tintwork/Export.h"

namespace Norix::DataObjects {

namespace Detail {
/// Registers the list type over the element's registered value type
/// (defined with the geometry objects).
TINTWORK_API bool registerValueList(TypeIndex element, TypeIndex list);
} // namespace Detail

template <class List, class Element>
struct ValueListRegistration {
    static bool registerType() { return Detail::registerValueList(TypeIndex::of<Element>(), TypeIndex::of<List>()); }
    static constexpr TypeRegistrationFunction function = &registerType;
};

} // namespace Norix::DataObjects

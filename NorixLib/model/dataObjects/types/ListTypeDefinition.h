#pragma once
// The type of a list value: a ListObject whose elements all have one element
// type. makeListType hands out the one live list type of an element type
// (by definition identity) while anybody holds it, and makes a new one
// otherwise; the cache never keeps a list type alive.

#include "NorixLib/base/Export.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"

namespace Norix::DataObjects {

class NORIX_API ListTypeDefinition : public NontrivialTypeDefinition {
public:
    /// Named "list<" + the element's name + ">".
    explicit ListTypeDefinition(SharedPtr<TypeDefinition> element);
    ~ListTypeDefinition() override;

    /// Null for a null element.
    static SharedPtr<ListTypeDefinition> makeListType(SharedPtr<TypeDefinition> element);

    const SharedPtr<TypeDefinition>& getElementType() const noexcept { return m_elementType; }
    TypeKind getKind() const override { return TypeKind::List; }

private:
    Flags<VisitableType> determineVisitableTypes() const override { return m_elementType->getVisitableTypes(); }

    SharedPtr<TypeDefinition> m_elementType;
};

} // namespace Norix::DataObjects

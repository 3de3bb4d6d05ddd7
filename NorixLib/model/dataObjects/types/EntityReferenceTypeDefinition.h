#pragma once
// Entity-reference types: values that refer to an entity of a given class,
// strongly (EntityHolder<Entity>) or weakly (WeakEntityHolder<Entity>).
// Copying a reference between two different reference types of one kind
// checks that the entity is of the receiving type's class.

#include <cstdint>
#include <utility>

#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/model/EntityClassInfo.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"
#include "NorixLib/model/EntityReferenceSerialization.h"

namespace Norix::DataObjects {

class NORIX_API EntityReferenceTypeDefinition : public NontrivialTypeDefinition {
public:
    class NORIX_API ITypeOperators : public NontrivialTypeDefinition::ITypeOperators {
    public:
        virtual const EntityReferenceTypeInfo& getTypeInfo() const = 0;
    };

    EntityReferenceTypeDefinition(const String& name, uint64_t size, uint64_t alignment,
                                  AutoPtr<ITypeOperators> operators);
    ~EntityReferenceTypeDefinition() override;

    const EntityReferenceTypeInfo& getTypeInfo() const;
    const EntityClassInfo& getEntityClass() const { return getTypeInfo().entityClass; }
    bool isWeakReference() const { return getTypeInfo().kind == EntityReferenceTypeInfo::Weak; }

    static std::pair<uint64_t, uint64_t> getSizeAndAlignment(const EntityReferenceTypeInfo& info);
    static AutoPtr<ITypeOperators> makeTypeOperators(const EntityReferenceTypeInfo& info);

    TypeKind getKind() const override { return TypeKind::EntityReference; }
    /// This definition, or a reference of the same kind to this class or to
    /// the root entity class.
    bool canCastTo(const SharedPtr<TypeDefinition>& target) const override;
    bool loadValue(void* destination, const SourceVariableReference& source) const override;
    void storeValue(const void* value, const TargetVariableReference& target) const override;

private:
    Flags<VisitableType> determineVisitableTypes() const override { return VisitableType::EntityReference; }
};

namespace Detail {
/// The holder index of reference types rebuilt from stored descriptions: no
/// native holder type stands behind them, so it is never registered.
struct RebuiltEntityReference {};

/// Registers the holder type (unless it is registered: then true at once),
/// its read-only form as an alias and its canonical name; false for the
/// stand-in of rebuilt types.
NORIX_API bool registerEntityReference(const EntityReferenceTypeInfo& info);
} // namespace Detail

} // namespace Norix::DataObjects

#pragma once
// Entity references in serialized data: the description of a reference type
// and the serializer decorators that save and resolve references. The entity
// model supplies the savers and loaders (model/entities/: the reference
// savers and loaders of model containers, visitors and mutators).

#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/io/Serialization.h"
#include "NorixLib/model/EntityClassInfo.h"
#include "NorixLib/model/EntityHolder.h"
#include "NorixLib/string/String.h"
#include "NorixLib/utility/TypeIndex.h"

namespace Norix {

/// Describes an entity-reference type; passed through unchanged to inspectors.
struct NORIX_API EntityReferenceTypeInfo {
    enum Kind : int32_t { Strong = 0, Weak = 1 };

    TypeIndex holderType;      ///< EntityHolder<C> or WeakEntityHolder<C>
    TypeIndex constHolderType; ///< the read-only form of that holder
    EntityClassInfo entityClass;
    int32_t kind;

    /// The description of the holders of class C of the given kind.
    template <class C>
    static EntityReferenceTypeInfo of(Kind kind, EntityClassInfo entityClass) {
        if (kind == Weak) {
            return {TypeIndex::of<WeakEntityHolder<C>>(), TypeIndex::of<WeakEntityHolder<const C>>(),
                    std::move(entityClass), kind};
        }
        return {TypeIndex::of<EntityHolder<C>>(), TypeIndex::of<EntityHolder<const C>>(), std::move(entityClass),
                kind};
    }
    /// "weak_" for a weak reference, then "entity", then, unless the class
    /// is the root entity class, "<", the class name (the info is completed
    /// from the class database) and ">".
    String generateTypeName() const;
};

/// Serializer decorator that takes over writing entity references.
class IEntityReferenceSaver : public Polymorphic {
public:
    virtual void serializeEntityReference(ISerializer& serializer, const EntityHolder<const Entity>& entity,
                                          const EntityReferenceTypeInfo& info) const = 0;
};

/// Deserializer decorator that resolves stored entity references.
class IEntityReferenceLoader : public Polymorphic {
public:
    virtual EntityHolder<Entity> deserializeEntityReference(IDeserializer& deserializer,
                                                            const EntityReferenceTypeInfo& info) const = 0;
};

namespace Detail {

/// Hands the reference to the serializer's IEntityReferenceSaver; without
/// one writes a group "entity" or "weak_entity" holding "id" (the instance
/// number) and "class" of a non-null reference (a form for display and
/// comparison; nothing reads it).
NORIX_API void serializeEntityReference(ISerializer& serializer, const EntityHolder<const Entity>& entity,
                                        const EntityReferenceTypeInfo& info);
/// What the deserializer's IEntityReferenceLoader reads; throws Exception
/// without a loader, and when the entity read is not of the info's class.
NORIX_API EntityHolder<Entity> deserializeEntityReference(IDeserializer& deserializer,
                                                          const EntityReferenceTypeInfo& info);

/// Throws "Entity "C" cannot be referenced as "R"." for an entity of class C
/// met where the reference type holds class R.
[[noreturn]] NORIX_API void throwEntityClassMismatch(const Entity& entity, const EntityClassInfo& required);

} // namespace Detail
} // namespace Norix

#pragma once
// The library's entity-reference decorators. EntityReferenceSaver writes a
// reference as class name and id (the entity's instance number) and keeps
// the strongly referenced entities for the entity data stream, which it then
// writes (serializeReferencedEntities); EntityReferenceLoader resolves ids
// back to entities, creating each on its first reference, and fills them
// from that stream (deserializeReferencedEntities). The inline pair writes an
// entity's data at its first strong reference instead.
//
// Each is one serialization context answering for its interface: add it to
// a serializer's or deserializer's context list (attach or addContext). A
// saver or loader serves one write or one read, on one thread; the
// entities a loader creates live at least as long as the loader.

#include <cstdint>

#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/io/SerializationContext.h"
#include "NorixLib/model/EntityReferenceSerialization.h"
#include "NorixLib/string/String.h"
#include "NorixLib/utility/TaskProgress.h"

namespace Norix {

/// The record written for every reference and every entity record: "class"
/// (an object type: an XML attribute, elsewhere a named string), then, with
/// a class, the named uint64 "id".
struct EntityReferenceData {
    String className;
    uint64_t id = 0;
};

namespace Detail {
class EntityReferenceSaverImpl;
class EntityReferenceLoaderImpl;
} // namespace Detail

/// Makes the entity for a class name read from a file (an empty holder
/// makes the reference null); empty: the entity class database.
using EntityFactory = Function<EntityHolder<Entity>(StringView className)>;
/// The entity written in place of a referenced one (itself, another, or an
/// empty holder for a null reference); empty: the entity itself.
using EntityMapping = Function<EntityHolder<const Entity>(const EntityHolder<const Entity>&)>;

class NORIX_API EntityReferenceSaver final : public DecoratorWrapperContext<IEntityReferenceSaver>,
                                             public IEntityReferenceSaver {
public:
    explicit EntityReferenceSaver(EntityMapping mapping = {});
    ~EntityReferenceSaver() override;

    void serializeEntityReference(ISerializer& serializer, const EntityHolder<const Entity>& entity,
                                  const EntityReferenceTypeInfo& info) const override;
    /// The entity data stream: version 20211214, then one record per entity
    /// reached by the strong references written so far (closed over the
    /// references inside those entities). The serializer must carry this
    /// saver as its IEntityReferenceSaver.
    void serializeReferencedEntities(ISerializer& serializer, TaskProgress progress) const;

private:
    AutoPtr<Detail::EntityReferenceSaverImpl> m_impl;
};

class NORIX_API EntityReferenceLoader final : public DecoratorWrapperContext<IEntityReferenceLoader>,
                                              public IEntityReferenceLoader {
public:
    explicit EntityReferenceLoader(EntityFactory factory = {});
    ~EntityReferenceLoader() override;

    EntityHolder<Entity> deserializeEntityReference(IDeserializer& deserializer,
                                                    const EntityReferenceTypeInfo& info) const override;
    /// Reads the entity data stream and fills the referenced entities;
    /// throws when a strongly referenced entity has no record. The
    /// deserializer must carry this loader as its IEntityReferenceLoader.
    void deserializeReferencedEntities(IDeserializer& deserializer, TaskProgress progress);

private:
    AutoPtr<Detail::EntityReferenceLoaderImpl> m_impl;
};

class NORIX_API InlineEntityReferenceSaver final : public DecoratorWrapperContext<IEntityReferenceSaver>,
                                                   public IEntityReferenceSaver {
public:
    explicit InlineEntityReferenceSaver(EntityMapping mapping = {});
    ~InlineEntityReferenceSaver() override;

    void serializeEntityReference(ISerializer& serializer, const EntityHolder<const Entity>& entity,
                                  const EntityReferenceTypeInfo& info) const override;

private:
    AutoPtr<Detail::EntityReferenceSaverImpl> m_impl;
};

class NORIX_API InlineEntityReferenceLoader final : public DecoratorWrapperContext<IEntityReferenceLoader>,
                                                    public IEntityReferenceLoader {
public:
    explicit InlineEntityReferenceLoader(EntityFactory factory = {});
    ~InlineEntityReferenceLoader() override;

    EntityHolder<Entity> deserializeEntityReference(IDeserializer& deserializer,
                                                    const EntityReferenceTypeInfo& info) const override;

private:
    AutoPtr<Detail::EntityReferenceLoaderImpl> m_impl;
};

} // namespace Norix

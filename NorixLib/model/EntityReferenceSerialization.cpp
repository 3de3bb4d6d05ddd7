/*
 * Writes, reads and names references to entities. Both directions look for a decorator in the
 * serializer's contexts and leave the actual work to it; only writing has a fallback, a small
 * descriptive group, while reading without a loader throws. The type description passed along
 * supplies the strong or weak kind and the entity class, against which a loaded entity is checked.
 */
#include "NorixLib/model/EntityReferenceSerialization.h"

#include "NorixLib/base/StopException.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/io/NullSerializer.h"
#include "NorixLib/model/Entity.h"

namespace Norix {

String EntityReferenceTypeInfo::generateTypeName() const {
    // kind is a plain int32_t, so values outside the enum are possible and stop here. Weak with a
    // class registered as Foo gives weak_entity<Foo>; Strong with the root class gives just
    // entity.
    if (kind != Strong && kind != Weak) {
        Detail::throwStopException("NorixLib/model/entities/EntitySerialization", __LINE__);
    }
    String name(kind == Weak ? u"weak_entity" : u"entity");
    if (!entityClass.isRoot()) {
        name << u'<' << entityClass.getClassName() << u'>';
    }
    return name;
}

namespace Detail {

void serializeEntityReference(ISerializer& serializer, const EntityHolder<const Entity>& entity,
                              const EntityReferenceTypeInfo& info) {
    if (IEntityReferenceSaver* saver = serializer.contexts().getDecorator<IEntityReferenceSaver>()) {
        saver->serializeEntityReference(serializer, entity, info);
        return;
    }
    if (dynamic_cast<NullSerializer*>(&serializer) != nullptr) {
        return;
    }
    const char* group = info.kind == EntityReferenceTypeInfo::Strong ? "entity" : "weak_entity";
    serializer.enterGroup(group);
    // A null reference is written as an empty group; for others the serializer may still decline
    // id or class separately.
    if (entity) {
        const uint64_t id = entity->getInstanceNumber();
        if (serializer.accepts(TypeIndex::of<uint64_t>(), "id", &id)) {
            serializer.enterGroup("id");
            serializer.serializeUInt(id, 8);
            serializer.exitGroup("id", SerializerBase::GroupType::Group);
        }
        const StringView className = entity->getClassName();
        if (serializer.accepts(TypeIndex::of<StringView>(), "class", &className)) {
            serializer.enterGroup("class");
            serializer.serializeString(className.data(), className.size());
            serializer.exitGroup("class", SerializerBase::GroupType::Group);
        }
    }
    serializer.exitGroup(group, SerializerBase::GroupType::Group);
}

EntityHolder<Entity> deserializeEntityReference(IDeserializer& deserializer, const EntityReferenceTypeInfo& info) {
    IEntityReferenceLoader* loader = deserializer.contexts().getDecorator<IEntityReferenceLoader>();
    if (loader == nullptr) {
        throw Exception(u"The deserializer is not decorated with IEntityReferenceLoader. The entity reference "
                        u"cannot be resolved!");
    }
    EntityHolder<Entity> entity = loader->deserializeEntityReference(deserializer, info);
    // An empty result passes through unchecked. Otherwise isBaseClassOf may first complete the
    // info from the registry, which throws if the class is not registered.
    if (entity && !info.entityClass.isBaseClassOf(entity.get())) {
        // An entity the reference type cannot hold reads as no reference.
        return {};
    }
    return entity;
}

void throwEntityClassMismatch(const Entity& entity, const EntityClassInfo& required) {
    // Naming the required class may need a registry lookup; if that class is unregistered, the
    // lookup's exception is thrown instead of this one.
    throw Exception(String(u"Entity ") << entity.getClassName().quoted() << u" cannot be referenced as "
                                       << required.getClassName().quoted() << u".");
}

} // namespace Detail
} // namespace Norix

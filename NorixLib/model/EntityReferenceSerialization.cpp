#include "NorixLib/model/EntityReferenceSerialization.h"

#include "NorixLib/base/StopException.h"
#include "NorixLib/common/Exception.h"

namespace Norix {

String EntityReferenceTypeInfo::generateTypeName() const {
    if (kind != Strong && kind != Weak) {
        NORIX_STOP();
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
    if (info.kind != EntityReferenceTypeInfo::Strong && info.kind != EntityReferenceTypeInfo::Weak) {
        NORIX_STOP();
    }
    const char16_t* name = info.kind == EntityReferenceTypeInfo::Weak ? u"weak_entity" : u"entity";
    serializer.enterGroup(name);
    serializer.serializePtr(entity.get());
    serializer.exitGroup(name, SerializerBase::GroupType::Group);
}

EntityHolder<Entity> deserializeEntityReference(IDeserializer& deserializer, const EntityReferenceTypeInfo& info) {
    IEntityReferenceLoader* loader = deserializer.contexts().getDecorator<IEntityReferenceLoader>();
    if (loader == nullptr) {
        throw Exception(u"The deserializer is not decorated with IEntityReferenceLoader. The entity reference "
                        u"cannot be resolved!");
    }
    EntityHolder<Entity> entity = loader->deserializeEntityReference(deserializer, info);
    if (entity && !info.entityClass.isBaseClassOf(entity.get())) {
        return EntityHolder<Entity>();
    }
    return entity;
}

} // namespace Detail
} // namespace Norix

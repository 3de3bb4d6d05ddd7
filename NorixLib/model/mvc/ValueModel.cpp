/*
 * Gives access to a data object, either directly or through the entity that holds it, by working
 * on the object's value in place. Name and user data come from the object's type, or for an entity
 * first from its class. A default is a newly constructed object of the same type, which
 * resetToDefault assigns over the current value.
 */
#include "NorixLib/model/mvc/ValueModel.h"

#include "NorixLib/common/Exception.h"
#include "NorixLib/model/EntityDatabase.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"

namespace Norix {

IValueModel::~IValueModel() = default;

const DataObjects::UserData& IValueModel::getUserData() const {
    // Allocated once and never deleted, so the returned reference stays valid even while other
    // statics are destroyed at exit.
    static const DataObjects::UserData* const empty = new DataObjects::UserData();
    return *empty;
}

String DataObjectValueModel::getName() const {
    const SharedPtr<DataObjects::TypeDefinition>& type = m_object.getValueObject().getType();
    return type ? type->getName() : String();
}

const DataObjects::UserData& DataObjectValueModel::getUserData() const {
    const SharedPtr<DataObjects::TypeDefinition>& type = m_object.getValueObject().getType();
    return type ? type->getUserData() : IValueModel::getUserData();
}

void DataObjectValueModel::resetToDefault() {
    m_object.throwIfInvalid();
    const Optional<GenericObject> value = getDefault();
    if (!value) {
        throw Exception(u"The object is not valid.");
    }
    // Assigns into the existing value object, so copies handed out by get(), which share it, see
    // the reset too.
    m_object.getValueObject().assignObject(value->getValueObject(), DataObjects::ValueObject::Slicing::Disallow);
}

Optional<GenericObject> DataObjectValueModel::get() const {
    return GenericObject(m_object);
}

void DataObjectValueModel::set(GenericObject value) {
    m_object.getValueObject().assignObject(value.getValueObject(), DataObjects::ValueObject::Slicing::Disallow);
}

Optional<GenericObject> DataObjectValueModel::getDefault() const {
    const SharedPtr<DataObjects::TypeDefinition>& type = m_object.getValueObject().getType();
    if (!type) {
        return NONE;
    }
    return GenericObject::construct(type);
}

namespace {

GenericObject& dataOf(const EntityHolder<Entity>& entity) {
    if (!entity || entity->getData() == nullptr) {
        throw Exception(u"The entity has no data object.");
    }
    return *entity->getData();
}

} // namespace

// The order matters: dataOf reads the parameter before it is moved from, and the class lookup uses
// m_entity, which is initialized by then. Holding the entity keeps the referenced data object's
// owner alive.
EntityDataValueModel::EntityDataValueModel(EntityHolder<Entity> entity)
    : DataObjectValueModel(dataOf(entity)), m_entity(std::move(entity)),
      m_classInfo(EntityDatabase::getEntityClassInfo(m_entity->getClassName())) {}

String EntityDataValueModel::getName() const {
    return String(m_entity->getClassName());
}

const DataObjects::UserData& EntityDataValueModel::getUserData() const {
    if (m_classInfo) {
        // The two sources are not merged. If the class has only a description, a name in the
        // type's user data is not seen, and a controller falls back to the class name.
        if (const DataObjects::UserData* data = EntityDatabase::getEntityUserData(*m_classInfo);
            data != nullptr && !data->isEmpty()) {
            return *data;
        }
    }
    return DataObjectValueModel::getUserData();
}

} // namespace Norix

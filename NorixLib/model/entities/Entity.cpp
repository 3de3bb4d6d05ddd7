// The members of Norix::Entity (declared in model/Entity.h): the data
// factories, the deferred destruction of data objects, observers, the data
// block and class registration.

#include "NorixLib/model/Entity.h"

#include "NorixLib/base/Stack.h"
#include "NorixLib/base/StopException.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/model/EntityDatabase.h"
#include "NorixLib/model/IUndoTracker.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/dataObjects/types/TypeNames.h"
#include "NorixLib/model/entities/EntityVisitor.h"
#include "NorixLib/model/entities/SerializationScopes.h"

namespace Norix {

using DataObjects::ValueObject;

namespace {

// The data factories pushed by the entity creators running on this thread.
Stack<Entity::DataFactory, HybridAllocator<Entity::DataFactory, 4>>& factoryStack() {
    thread_local Stack<Entity::DataFactory, HybridAllocator<Entity::DataFactory, 4>> factories;
    return factories;
}

// Data objects whose entities are gone, destroyed last in first out by the
// outermost entity destructor of this thread.
struct DeferredDestruction {
    bool busy = false;
    Stack<Entity::DataObjectPtr> pending;
};

DeferredDestruction& deferredDestruction() {
    thread_local DeferredDestruction record;
    return record;
}

} // namespace

// Entity::ConstructorContext

void Entity::ConstructorContext::pushConstructor(DataFactory factory) {
    factoryStack().push(std::move(factory));
}

void Entity::ConstructorContext::popConstructor() noexcept {
    factoryStack().pop();
}

Entity::DataObjectPtr Entity::ConstructorContext::constructData() {
    auto& factories = factoryStack();
    if (factories.isEmpty() || !factories.back()) {
        return {};
    }
    const DataFactory factory = std::move(factories.back());
    factories.back() = DataFactory();
    return factory();
}

// Entity

Entity::Entity() : m_instanceNumber(EntityDatabase::nextInstanceNumber()), m_data(ConstructorContext::constructData()) {
    if (m_data) {
        m_data->getValueObject().setOwningEntity(this);
    }
    EntityDatabase::entityCreated();
}

Entity::~Entity() {
    EntityDatabase::entityDestroyed();
    DataObjectPtr data = std::move(m_data);
    if (!data) {
        return;
    }
    // Destroying a data object may release the last reference to further
    // entities; their destructors only append their data here, and the
    // outermost destructor empties the list in a loop.
    DeferredDestruction& record = deferredDestruction();
    record.pending.push(std::move(data));
    if (record.busy) {
        return;
    }
    record.busy = true;
    while (!record.pending.isEmpty()) {
        DataObjectPtr next = record.pending.popValue();
        next.reset();
    }
    record.pending = Stack<DataObjectPtr>();
    record.busy = false;
}

ValueObject* Entity::getDataValue() noexcept {
    return m_data ? &m_data->getValueObject() : nullptr;
}

const ValueObject* Entity::getDataValue() const noexcept {
    return m_data ? &m_data->getValueObject() : nullptr;
}

CallbackLifetime Entity::addObserver(Function<void()> observer, Observe observe) {
    if (!m_data) {
        return {};
    }
    switch (observe) {
    case Observe::AllChanges:
        return m_data->getValueObject().addSimpleObserver(std::move(observer));
    case Observe::UserChanges:
        // The observer lives in this entity's data object, so it never
        // outlives the entity it points to.
        return m_data->getValueObject().addSimpleObserver([this, observer = std::move(observer)] {
            if (m_undoTracker == nullptr ||
                m_undoTracker->getInternalState() == IUndoTracker::InternalState::Recording) {
                observer();
            }
        });
    }
    Detail::throwStopException("NorixLib/model/Entity", __LINE__);
}

void Entity::copyStateFrom(const Entity& other) {
    if (other.m_data) {
        m_data->getValueObject().assignObject(other.m_data->getValueObject(), ValueObject::Slicing::Disallow);
    }
}

// An entity without data writes, and reads into, an empty value made only
// then. A visitor that reads data objects in place is handed the entity.
void Entity::saveInternalData(ISerializer& serializer) const {
    Detail::filteredGroup(serializer, TypeIndex::of<GenericObject>(), nullptr, m_data.get(), [&] {
        if (m_data) {
            if (const Function<void(const Entity&)>* reader = Detail::dataObjectReaderOf(serializer)) {
                (*reader)(*this);
            } else {
                m_data->getValueObject().serialize(serializer);
            }
        } else {
            ValueObject().serialize(serializer);
        }
    });
}

void Entity::loadInternalData(IDeserializer& deserializer) {
    Detail::filteredGroup(deserializer, TypeIndex::of<GenericObject>(), nullptr, m_data.get(), [&] {
        if (m_data) {
            m_data->getValueObject().deserialize(deserializer);
        } else {
            ValueObject().deserialize(deserializer);
        }
    });
}

bool Entity::isUndoReplaying() const {
    return m_undoTracker != nullptr && m_undoTracker->getInternalState() != IUndoTracker::InternalState::Recording;
}

void Entity::setupData(DataObjectPtr data) {
    m_data.reset();
    m_data = std::move(data);
    if (m_data) {
        m_data->getValueObject().makeTypeBound();
        m_data->getValueObject().setOwningEntity(this);
    }
}

StringView Entity::registerClass(const EntityClassInfo& info, Creator creator) {
    // An info without its class type is completed from the database first
    // (which refuses a class it does not know).
    const EntityClassInfo complete = info.isComplete() ? info : EntityDatabase::getCompleteClassInfo(info);
    const TypeIndex type(*complete.getClassType());
    const String name = DataObjects::Detail::getTypeNameFromTypeIndex(type, DataObjects::Detail::TypeNameFormat::Canonical);
    return EntityDatabase::registerClass(name, EntityDatabase::ClassKind::OwnName, complete, std::move(creator));
}

StringView Entity::registerAbstractClass(const EntityClassInfo& info) {
    return registerClass(info, Creator());
}

EntityHolder<Entity> Entity::makeEntityByClassNameImpl(StringView className, const EntityClassInfo& baseClass) {
    EntityHolder<Entity> entity = EntityDatabase::makeEntityByClassName(className);
    if (!baseClass.isBaseClassOf(entity.get())) {
        entity.reset();
        throw Exception(String(u"Unable to create entity instance -- class ")
                        << className.quoted() << u" is not based on " << baseClass.getClassName().quoted() << u".");
    }
    return entity;
}

void defineSerialization(SerializationVisitor& visitor, Entity& entity) {
    constexpr auto block = Detail::SerializerBase::GroupType::Block;
    if (ISerializer* serializer = visitor.serializer()) {
        serializer->enterBlock("data");
        try {
            entity.saveInternalData(*serializer);
        } catch (...) {
            serializer->leaveGroup("data", block);
            throw;
        }
        serializer->exitGroup("data", block);
        return;
    }
    IDeserializer& deserializer = *visitor.deserializer();
    deserializer.enterBlock("data");
    try {
        entity.loadInternalData(deserializer);
    } catch (...) {
        deserializer.leaveGroup("data", block);
        throw;
    }
    deserializer.exitGroup("data", block);
}

} // namespace Norix

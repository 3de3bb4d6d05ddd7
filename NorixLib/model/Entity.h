#pragma once
// The base class of every model object. An entity owns one data object (its
// class's declared structure, a GenericObject whose first part is the root
// ValueObject), is shared through EntityHolder references, carries a
// process-unique instance number and is registered by class with the entity
// class database.
//
// Entities are made only by their class's creator: Entity::create pushes the
// class's data factory on the thread's constructor stack, and the Entity
// constructor takes the data object from there. Destroying an entity hands
// its data object to a per-thread list that is emptied in a loop, so
// releasing the head of a long chain of entities does not recurse.
//
// This header sits below the data-object core so that entity references can
// be written and checked there; the members are defined with the entity
// model (model/entities/Entity.cpp). Code below that layer uses only the
// inline accessors and the virtual operations.

#include <cstdint>
#include <type_traits>

#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Object.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/model/EntityHolder.h"
#include "NorixLib/string/StringView.h"
#include "NorixLib/utility/CallbackList.h"

namespace Norix {

class EntityClassInfo;
class EntityGraphTracker;
class GenericObject;
class IDeserializer;
class ISerializer;
class IUndoTracker;
class SerializationVisitor;

namespace DataObjects {
class ValueObject;
} // namespace DataObjects

namespace Detail {
class EntityGraphCopier;
} // namespace Detail

class NORIX_API Entity : public Polymorphic, public Noncopyable {
public:
    /// The owned data object of an entity.
    using DataObjectPtr = AutoPtr<GenericObject>;
    /// Makes the data object of a new entity (may return null: no data).
    using DataFactory = Function<DataObjectPtr()>;
    using Creator = Function<EntityHolder<Entity>()>;

    enum class Observe : int32_t {
        AllChanges = 0,  ///< every change of the entity's data
        UserChanges = 1, ///< changes while untracked or while the tracker records
    };

    /// The per-thread stack of data factories; lives only in an entity
    /// creator, which pushes the class's factory for the constructor.
    class NORIX_API ConstructorContext : public Noncopyable {
    public:
        explicit ConstructorContext(DataFactory factory) { pushConstructor(std::move(factory)); }
        ~ConstructorContext() { popConstructor(); }
        /// Calls the top factory once and clears its entry (it stays until
        /// popped); null when no factory is pushed or the entry is empty.
        static DataObjectPtr constructData();

    private:
        static void pushConstructor(DataFactory factory);
        static void popConstructor() noexcept;
    };

    /// Valid only inside an entity creator (see ConstructorContext).
    Entity();
    ~Entity() override;

    /// The name the class's registration gave it.
    virtual StringView getClassName() const = 0;
    /// The undo tracker descends into the entity's references only when true.
    virtual bool shouldTrackChildren() const { return true; }
    /// A new default instance of the same class.
    virtual EntityHolder<Entity> makeNewInstance() const = 0;

protected:
    /// Assigns the other's data object to this one's (no slicing); nothing
    /// when the other has no data object.
    virtual void copyStateFrom(const Entity& other);
    /// The data object as a group without name (filter type GenericObject).
    virtual void saveInternalData(ISerializer& serializer) const;
    virtual void loadInternalData(IDeserializer& deserializer);

public:
    /// What a class keeps outside its data object; the entity data stream
    /// calls these for every entity it writes or reads, possibly on several
    /// threads at once for different entities.
    virtual void saveExternalData(ISerializer&) {}
    virtual void loadExternalData(IDeserializer&) {}

    uint64_t getInstanceNumber() const noexcept { return m_instanceNumber; }
    GenericObject* getData() noexcept { return m_data.get(); }
    const GenericObject* getData() const noexcept { return m_data.get(); }
    /// The root value of the data object; null without one.
    DataObjects::ValueObject* getDataValue() noexcept;
    const DataObjects::ValueObject* getDataValue() const noexcept;
    /// A shared reference to this entity; empty while it is being destroyed.
    EntityHolder<Entity> getHolder() noexcept { return EntityHolder<Entity>(m_weakSelf.lock()); }
    EntityHolder<const Entity> getHolder() const noexcept {
        return EntityHolder<const Entity>(SharedPtr<const Entity>(m_weakSelf.lock()));
    }
    IUndoTracker* getUndoTracker() const noexcept { return m_undoTracker; }

    /// Called after changes of the data, as `observe` selects; empty when the
    /// entity has no data object.
    CallbackLifetime addObserver(Function<void()> observer, Observe observe);

    /// A new entity of the named class (database errors pass through); throws
    /// when it is not of class C.
    template <class C>
    static EntityHolder<C> makeEntityByClassName(StringView className);
    /// The typed form, for any required base class.
    static EntityHolder<Entity> makeEntityByClassNameImpl(StringView className, const EntityClassInfo& baseClass);

    /// The creator of class C: one block for the entity and its control
    /// block, the data object from the factory.
    template <class C, class... Args>
    static EntityHolder<C> create(DataFactory factory, Args&&... args) {
        static_assert(std::is_base_of_v<Entity, C>);
        ConstructorContext context(std::move(factory));
        SharedPtr<C> entity = makeSharedPtr<C>(std::forward<Args>(args)...);
        static_cast<Entity&>(*entity).m_weakSelf = SharedPtr<Entity>(entity);
        return EntityHolder<C>(std::move(entity));
    }

    friend NORIX_API void defineSerialization(SerializationVisitor& visitor, Entity& entity);

protected:
    /// True when tracked and the tracker does not record.
    bool isUndoReplaying() const;
    /// Replaces the data object at once (not deferred); the new one becomes
    /// type-bound and owned by this entity.
    void setupData(DataObjectPtr data);

    /// Registers class C under the canonical name of its type; the returned
    /// name lives as long as the process (keep it for getClassName).
    template <class C>
    static StringView registerClass(EntityHolder<C> (*creator)());
    template <class C>
    static StringView registerAbstractClass();

private:
    friend class IUndoTracker;
    friend class Detail::EntityGraphCopier;
    friend class EntityGraphTracker;

    static StringView registerClass(const EntityClassInfo& info, Creator creator);
    static StringView registerAbstractClass(const EntityClassInfo& info);
    void adoptData(DataObjectPtr data) noexcept;

    uint64_t m_instanceNumber;
    DataObjectPtr m_data;
    WeakPtr<Entity> m_weakSelf;
    IUndoTracker* m_undoTracker = nullptr;
};

/// The block "data" with the entity's internal data, for both directions.
NORIX_API void defineSerialization(SerializationVisitor& visitor, Entity& entity);

} // namespace Norix

#include "NorixLib/model/EntityClassInfo.h"

namespace Norix {

template <class C>
EntityHolder<C> Entity::makeEntityByClassName(StringView className) {
    EntityHolder<Entity> entity = makeEntityByClassNameImpl(className, EntityClassInfo::of<C>());
    return EntityHolder<C>(SharedPtr<C>(entity.sharedPtr(), static_cast<C*>(entity.get())));
}

template <class C>
StringView Entity::registerClass(EntityHolder<C> (*creator)()) {
    return registerClass(EntityClassInfo::of<C>(), Creator([creator] { return EntityHolder<Entity>(creator()); }));
}

template <class C>
StringView Entity::registerAbstractClass() {
    return registerAbstractClass(EntityClassInfo::of<C>());
}

} // namespace Norix

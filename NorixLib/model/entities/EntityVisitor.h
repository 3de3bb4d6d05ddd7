#pragma once
// Walks over the strong entity references in serialized data. A visitor is
// a serializer that writes nothing and reports every strong reference
// written through it; a mutator records everything written through it, lets
// its callback replace each strong reference, and, when one was replaced,
// offers a deserializer that plays the record back into the same object
// (the same data read the same way), so that only the references change.
// Weak references are never reported; the mutator plays them back as they
// were. The holders handed to the callbacks come from the entities' weak
// self references: a null reference, or an entity being destroyed, is an
// empty holder.
//
// Both answer, during a walk, for IEntityVisitor / IEntityMutator among the
// serializer's decorators, so serialization code can include values it
// otherwise leaves out. One thread at a time; no lock.

#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Object.h"
#include "NorixLib/io/Serialization.h"
#include "NorixLib/model/Entity.h"
#include "NorixLib/model/EntityHolder.h"

namespace Norix {

namespace Detail {
class EntityVisitorImpl;
class EntityMutatorImpl;
} // namespace Detail

class NORIX_API IEntityVisitor : public Polymorphic, public Noncopyable {
public:
    IEntityVisitor();
    ~IEntityVisitor() override;
    /// Called for each strong reference met (an empty holder for a null one).
    virtual void visitEntity(const EntityHolder<Entity>& entity) = 0;
    /// The serializer to write the data to walk through; reusable.
    ISerializer& getSerializer();
    /// While set, an entity whose data object Entity's own saveInternalData
    /// writes through this visitor's serializer hands the entity to `reader`
    /// instead, which must report the same strong references in the same
    /// order (reading them in place, say). Empty: written as always.
    void setDataObjectReader(Function<void(const Entity&)> reader);

private:
    AutoPtr<Detail::EntityVisitorImpl> m_impl;
};

class NORIX_API IEntityMutator : public Polymorphic, public Noncopyable {
public:
    IEntityMutator();
    ~IEntityMutator() override;
    /// Called for each strong reference met; may assign another entity (or
    /// an empty holder).
    virtual void mutateEntity(EntityHolder<Entity>& entity) = 0;
    /// Starts a new walk (the previous record is dropped) and returns the
    /// recording serializer.
    ISerializer& getSerializer();
    /// The playback deserializer when a reference was replaced, else null.
    IDeserializer* getDeserializer();

private:
    AutoPtr<Detail::EntityMutatorImpl> m_impl;
};

class NORIX_API EntityVisitor final : public IEntityVisitor {
public:
    explicit EntityVisitor(Function<void(const EntityHolder<Entity>&)> function) : m_function(std::move(function)) {}
    void visitEntity(const EntityHolder<Entity>& entity) override { m_function(entity); }

private:
    Function<void(const EntityHolder<Entity>&)> m_function;
};

class NORIX_API EntityMutator final : public IEntityMutator {
public:
    explicit EntityMutator(Function<void(EntityHolder<Entity>&)> function) : m_function(std::move(function)) {}
    void mutateEntity(EntityHolder<Entity>& entity) override { m_function(entity); }

private:
    Function<void(EntityHolder<Entity>&)> m_function;
};

namespace Detail {
/// The data-object reader of the visitor whose serializer this is, or null
/// (another serializer, or a visitor without one).
NORIX_API const Function<void(const Entity&)>* dataObjectReaderOf(ISerializer& serializer) noexcept;
} // namespace Detail

/// Writes the entity (its block "data") through the serializer as a value
/// without name (filter type Entity); the common first step of every walk
/// over whole entities.
NORIX_API void serializeEntityValue(ISerializer& serializer, Entity& entity);
/// The reading counterpart.
NORIX_API void deserializeEntityValue(IDeserializer& deserializer, Entity& entity);

} // namespace Norix

#pragma once
// Shared and weak references to an entity: the entity pointer and its
// reference-count block with atomic strong and weak counts (the library's
// shared-pointer block). EntityHolder<Entity> is the value of a strong
// entity-reference type, EntityHolder<const Entity> its read-only form,
// WeakEntityHolder<Entity> the value of a weak one.

#include <type_traits>
#include <utility>

#include "NorixLib/base/SharedPtr.h"

namespace Norix {

class Entity;

template <class T>
class WeakEntityHolder;

template <class T>
class EntityHolder {
public:
    EntityHolder() noexcept = default;
    template <class U>
        requires std::is_convertible_v<U*, T*>
    EntityHolder(SharedPtr<U> entity) noexcept : m_entity(std::move(entity)) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    EntityHolder(const EntityHolder<U>& other) noexcept : m_entity(other.sharedPtr()) {}

    T* get() const noexcept { return m_entity.get(); }
    T* operator->() const noexcept { return m_entity.get(); }
    T& operator*() const noexcept { return *m_entity; }
    explicit operator bool() const noexcept { return m_entity != nullptr; }
    void reset() noexcept { m_entity.reset(); }
    const SharedPtr<T>& sharedPtr() const noexcept { return m_entity; }

private:
    SharedPtr<T> m_entity;
};

template <class T>
class WeakEntityHolder {
public:
    WeakEntityHolder() noexcept = default;
    template <class U>
        requires std::is_convertible_v<U*, T*>
    WeakEntityHolder(const EntityHolder<U>& strong) noexcept : m_entity(strong.sharedPtr()) {}

    /// A strong reference while the entity lives, else an empty one.
    EntityHolder<T> lock() const noexcept { return EntityHolder<T>(m_entity.lock()); }
    bool expired() const noexcept { return m_entity.expired(); }
    void reset() noexcept { m_entity.reset(); }

private:
    WeakPtr<T> m_entity;
};

} // namespace Norix

// The entity class itself, for every user of its holders (it includes this
// header first: the holder templates above are complete by then).
#include "NorixLib/model/Entity.h"

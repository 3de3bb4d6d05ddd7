#pragma once
// Description of an entity class: its native type, a test whether an entity
// belongs to the class or to a class derived from it, and its registered
// name. The entity class database hands these out; `of` builds one directly.

#include <type_traits>

#include "NorixLib/base/Export.h"
#include "NorixLib/model/Entity.h"
#include "NorixLib/string/String.h"
#include "NorixLib/utility/TypeIndex.h"

namespace Norix {

class NORIX_API EntityClassInfo {
public:
    template <class C>
    static EntityClassInfo of(String className) {
        static_assert(std::is_base_of_v<Entity, C>);
        return EntityClassInfo(TypeIndex::of<C>(), &isInstance<C>, std::move(className));
    }
    /// The root class `Norix::Entity`, built from its native type.
    static EntityClassInfo root() { return of<Entity>(String(u"Entity")); }

    /// Same native class and same registration data.
    bool operator==(const EntityClassInfo& other) const noexcept {
        return m_type == other.m_type && m_className == other.m_className;
    }
    /// The entity is of this class or of a class derived from it (null: false).
    bool isBaseClassOf(const Entity* entity) const { return entity != nullptr && m_isInstance(entity); }
    StringView getClassName() const noexcept { return m_className; }
    TypeIndex getNativeType() const noexcept { return m_type; }
    bool isRoot() const noexcept { return m_type == TypeIndex::of<Entity>(); }

private:
    using InstanceTest = bool (*)(const Entity*);
    EntityClassInfo(TypeIndex type, InstanceTest test, String className)
        : m_type(type), m_isInstance(test), m_className(std::move(className)) {}
    template <class C>
    static bool isInstance(const Entity* entity) {
        return dynamic_cast<const C*>(entity) != nullptr;
    }

    TypeIndex m_type;
    InstanceTest m_isInstance;
    String m_className;
};

} // namespace Norix

#pragma once
// Registration of value types. A static TypeRegistration<T> queues, while
// its module loads, a value-type callback with the type database that
// registers T's definition (over TypeOperators<T>) when the module registers
// its types; its destructor removes the callback. The library's own types
// run from the start-up item "Register data types"; a client library runs
// its module's with TypeDatabase::registerModuleTypes from its own start-up.

#include <type_traits>
#include <utility>

#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/model/dataObjects/native/builtin/TypeOperators.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeNames.h"
#include "NorixLib/string/String.h"
#include "NorixLib/utility/TypeIndex.h"

namespace Norix::DataObjects {

namespace Detail {

/// T's definition over TypeOperators<T> (trivial or not as
/// ValueOperations<T> says) with the default value, or the type's own
/// default when it fills a missing one; not registered.
template <class T>
SharedPtr<TypeDefinition> makeValueTypeDefinition(const String& name, const T* defaultValue = nullptr) {
    using Ops = ValueOperations<T>;
    Optional<T> filled;
    if (defaultValue == nullptr && Ops::kFillsDefault) {
        defaultValue = &filled.emplace(Ops::makeDefault());
    }
    if constexpr (Ops::kTrivial) {
        return makeSharedPtr<TrivialTypeDefinition>(name, sizeof(T), alignof(T), makeAutoPtr<TypeOperators<T>>(),
                                                    defaultValue);
    } else {
        return makeSharedPtr<NontrivialTypeDefinition>(name, sizeof(T), alignof(T),
                                                       makeAutoPtr<TypeOperators<T>>(), defaultValue);
    }
}

/// Registers T's definition for T's TypeIndex under its name; false when
/// the database refuses the definition or the name.
template <class T>
bool registerValueType(const String& name, const T* defaultValue) {
    const SharedPtr<TypeDefinition> definition = makeValueTypeDefinition<T>(name, defaultValue);
    const TypeIndex type = TypeIndex::of<T>();
    if (!TypeDatabase::registerNativeType(definition, type)) {
        return false;
    }
    if (!TypeDatabase::registerCanonicalTypeName(type, definition->getName())) {
        return false;
    }
    return registerTypeInternalDependencies(*definition);
}

/// T under its canonical name, without a default value.
template <class T>
bool registerValueTypeByCanonicalName() {
    return registerValueType<T>(getTypeNameFromTypeIndex(TypeIndex::of<T>(), TypeNameFormat::Canonical), nullptr);
}

/// A group of types registered under their canonical names, queued in this
/// order; the destructor (at unload) removes them, the last first, and a
/// failure while queuing removes what was queued.
template <class... T>
class CanonicalNameRegistrations {
public:
    CanonicalNameRegistrations() {
        try {
            (queue<T>(), ...);
        } catch (...) {
            removeAll();
            throw;
        }
    }
    CanonicalNameRegistrations(const CanonicalNameRegistrations&) = delete;
    CanonicalNameRegistrations& operator=(const CanonicalNameRegistrations&) = delete;
    ~CanonicalNameRegistrations() { removeAll(); }

private:
    template <class U>
    void queue() {
        m_ids[m_count] = TypeDatabase::addRegistrationCallback(TypeDatabase::RegistrationKind::ValueType,
                                                               &registerValueTypeByCanonicalName<U>,
                                                               TypeIndex::of<U>());
        ++m_count;
    }
    void removeAll() noexcept {
        while (m_count > 0) {
            TypeDatabase::removeRegistrationCallback(m_ids[--m_count]);
        }
    }

    uint32_t m_ids[sizeof...(T)] = {};
    int32_t m_count = 0;
};

} // namespace Detail

template <class T>
class TypeRegistration {
public:
    /// T under `name`, without a default value.
    explicit TypeRegistration(String name)
        : m_id(TypeDatabase::addRegistrationCallback(
              TypeDatabase::RegistrationKind::ValueType,
              Function<bool()>([name = std::move(name)] { return Detail::registerValueType<T>(name, nullptr); }),
              TypeIndex::of<T>())) {}
    /// T under `name` with that default value.
    TypeRegistration(String name, T defaultValue)
        : m_id(TypeDatabase::addRegistrationCallback(
              TypeDatabase::RegistrationKind::ValueType,
              Function<bool()>([name = std::move(name), value = std::move(defaultValue)] {
                  return Detail::registerValueType<T>(name, &value);
              }),
              TypeIndex::of<T>())) {}
    /// T under its canonical name (computed when the callback runs) with
    /// that default value (not for String, whose value would read as a name).
    explicit TypeRegistration(T defaultValue)
        requires(!std::is_same_v<T, String>)
        : m_id(TypeDatabase::addRegistrationCallback(
              TypeDatabase::RegistrationKind::ValueType,
              Function<bool()>([value = std::move(defaultValue)] {
                  return Detail::registerValueType<T>(
                      Detail::getTypeNameFromTypeIndex(TypeIndex::of<T>(), Detail::TypeNameFormat::Canonical), &value);
              }),
              TypeIndex::of<T>())) {}
    TypeRegistration(const TypeRegistration&) = delete;
    TypeRegistration& operator=(const TypeRegistration&) = delete;
    ~TypeRegistration() { TypeDatabase::removeRegistrationCallback(m_id); }

private:
    uint32_t m_id;
};

} // namespace Norix::DataObjects

// What a token of the evaluation network stands for, as text: the names
// the debugger labels its nodes with.

#include <typeinfo>

#include "NorixLib/model/Entity.h"
#include "NorixLib/model/EntityHolder.h"
#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"
#include "NorixLib/model/dataObjects/types/PropertyPath.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeNames.h"
#include "NorixLib/model/dataObjects/values/EvaluationNetwork.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"

namespace Norix {

namespace {

using TraceData = EvaluationNetwork::TraceData;
using DataObjects::TypeDefinition;

// A strong reference to the entity while it lives (empty once its
// destruction has begun).
EntityHolder<const Entity> holderOf(const Entity* entity) {
    return entity != nullptr ? entity->getHolder() : EntityHolder<const Entity>();
}

String readableName(const std::type_info& type) {
    return DataObjects::Detail::getTypeNameFromTypeIndex(TypeIndex(type), DataObjects::Detail::TypeNameFormat::Canonical);
}

} // namespace

// The three untyped fields hold the type definition, the value and the path code. The pointers are
// borrowed, so both objects must still exist when the trace is read. Without a type all fields
// stay zero, and the accessors return empty results.
EvaluationNetwork::TraceData::TraceData(const DataObjects::ValueObject& value, uint64_t code) noexcept
    : m_kind(value.getType() ? Kind::Value : Kind::None),
      m_first(value.getType() ? value.getType().get() : nullptr),
      m_second(value.getType() ? &value : nullptr),
      m_third(value.getType() ? code : 0) {}

// Here the same fields hold the std::type_info, the name and the object's address as an integer.
// The address is taken from a Polymorphic pointer and must be cast back to exactly that type,
// since a derived class may place that base at another offset.
EvaluationNetwork::TraceData::TraceData(TypeIndex type, const char* name, const Polymorphic* object) noexcept
    : m_kind(Kind::Object), m_first(&type.getTypeInfo()), m_second(name), m_third(reinterpret_cast<uintptr_t>(object)) {}

String EvaluationNetwork::TraceData::getName() const {
    switch (m_kind) {
    case Kind::Value: {
        // The code has meaning only relative to the type definition it was made for, which is why
        // both are stored.
        const auto path = DataObjects::PropertyPath::decode(*static_cast<const TypeDefinition*>(m_first), m_third);
        return path ? DataObjects::PropertyPath::toString(path.value()) : String();
    }
    case Kind::Object:
        return m_second != nullptr ? String::fromAscii(static_cast<const char*>(m_second)) : String();
    case Kind::None:
        break;
    }
    return {};
}

String EvaluationNetwork::TraceData::getObjectTypeName() const {
    switch (m_kind) {
    case Kind::Value:
        return static_cast<const TypeDefinition*>(m_first)->getName();
    case Kind::Object: {
        const auto* object = reinterpret_cast<const Polymorphic*>(uintptr_t(m_third));
        // Applying typeid to a dereferenced null pointer would throw std::bad_typeid.
        if (object == nullptr) {
            return {};
        }
        // Entities are tested first because they report a class name of their own; other objects
        // fall back to their runtime type.
        if (const auto* entity = dynamic_cast<const Entity*>(object)) {
            return String(entity->getClassName());
        }
        // Dereferencing makes typeid yield the dynamic type, whereas getTypeName reports the type
        // given at construction.
        return readableName(typeid(*object));
    }
    case Kind::None:
        break;
    }
    return {};
}

String EvaluationNetwork::TraceData::getTypeName() const {
    switch (m_kind) {
    case Kind::Value: {
        const auto path = DataObjects::PropertyPath::decode(*static_cast<const TypeDefinition*>(m_first), m_third);
        if (!path) {
            return {};
        }
        // An empty path denotes the value itself. It must be handled before the index below, where
        // size() - 1 would be out of range.
        if (path.value().isEmpty()) {
            return getObjectTypeName();
        }
        // For a path of two properties this reads index 1, the innermost one.
        return path.value()[path.value().size() - 1]->getType()->getName();
    }
    case Kind::Object:
        return readableName(*static_cast<const std::type_info*>(m_first));
    case Kind::None:
        break;
    }
    return {};
}

const void* EvaluationNetwork::TraceData::getObject() const noexcept {
    switch (m_kind) {
    case Kind::Value:
        return m_second;
    case Kind::Object:
        // Only converts the stored address, so the object is not accessed here.
        return reinterpret_cast<const void*>(uintptr_t(m_third));
    case Kind::None:
        break;
    }
    return nullptr;
}

EntityHolder<const Entity> EvaluationNetwork::TraceData::getEntity() const {
    switch (m_kind) {
    case Kind::Value:
        return holderOf(static_cast<const DataObjects::ValueObject*>(m_second)->getOwningEntity());
    case Kind::Object:
        // A dynamic_cast of null, or of an object that is not an entity, gives null, which
        // holderOf turns into an empty holder.
        return holderOf(dynamic_cast<const Entity*>(reinterpret_cast<const Polymorphic*>(uintptr_t(m_third))));
    case Kind::None:
        break;
    }
    return {};
}

} // namespace Norix

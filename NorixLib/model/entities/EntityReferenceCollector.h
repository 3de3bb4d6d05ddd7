#pragma once
// Inside the graph walks: how the strong references of one entity are
// collected, read in place from plain values where the data allows it and
// through an entity visitor otherwise, and how the memory a collection reads
// is asked for ahead. Included by EntityGraphUtils.cpp only.

#include <cstdint>
#include <typeinfo>
#include <unordered_map>

#include "NorixLib/base/Optional.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/model/EntityHolder.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/dataObjects/types/EntityReferenceTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"
#include "NorixLib/model/dataObjects/values/ListObject.h"
#include "NorixLib/model/dataObjects/values/ObjectValueHolder.h"
#include "NorixLib/model/dataObjects/values/SimpleValueHolder.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "NorixLib/model/entities/EntityVisitor.h"

namespace Norix::Detail::GraphReferences {

using Holder = EntityHolder<Entity>;
using DataObjects::IValueHolder;
using DataObjects::PropertyDefinition;
using DataObjects::TypeDefinition;

// What the walks need to know of the type of a data object: whether it may
// hold entity references at all, whether it is an object type, and the
// properties that can hold a strong reference, in layout order, with what
// the plain walk does with each. Computed once per type and walk; the entry
// keeps its type (and so the layout, which never changes once the type
// exists) alive.
class ReferenceTypes {
public:
    enum class Kind : int32_t { Strong, List, Other };
    struct Property {
        int32_t valueIndex;
        Kind kind;
        const PropertyDefinition* definition;
    };
    struct Type {
        SharedPtr<TypeDefinition> type;
        bool visitable = false;
        bool object = false;
        Stack<Property> properties;
        // The strong references and lists among them, last first (the node
        // walk reads them in that order).
        Stack<Property> strongLastFirst;
    };

    const Type& of(const SharedPtr<TypeDefinition>& type) {
        return type.get() == m_lastType ? *m_last : lookUp(type);
    }

private:
    const Type& lookUp(const SharedPtr<TypeDefinition>& type) {
        auto found = m_types.find(type.get());
        if (found == m_types.end()) {
            found = m_types.emplace(type.get(), compute(type)).first;
        }
        m_lastType = type.get();
        m_last = &found->second;
        return *m_last;
    }

    static bool isReference(const TypeDefinition& type) {
        return type.getKind() == DataObjects::TypeKind::EntityReference;
    }

    static Type compute(const SharedPtr<TypeDefinition>& type) {
        Type info;
        info.type = type;
        info.visitable = type->getVisitableTypes().has(TypeDefinition::VisitableType::EntityReference);
        info.object = type->getKind() == DataObjects::TypeKind::Object;
        if (!info.visitable || !info.object) {
            return info;
        }
        for (const SharedPtr<PropertyDefinition>& property :
             static_cast<const DataObjects::ObjectDefinition&>(*type).getLayout().getAllProperties()) {
            const TypeDefinition& propertyType = *property->getType();
            if (!propertyType.getVisitableTypes().has(TypeDefinition::VisitableType::EntityReference)) {
                continue;
            }
            Kind kind = Kind::Other;
            if (isReference(propertyType)) {
                // A weak reference is never reported, whatever holds it: its
                // holder is not even looked at.
                if (static_cast<const DataObjects::EntityReferenceTypeDefinition&>(propertyType).isWeakReference()) {
                    continue;
                }
                kind = Kind::Strong;
            } else if (propertyType.getKind() == DataObjects::TypeKind::List) {
                kind = Kind::List;
            }
            info.properties.push(Property{property->getValueIndex(), kind, property.get()});
        }
        for (int32_t i = info.properties.size(); i-- > 0;) {
            if (info.properties[i].kind == Kind::Strong || info.properties[i].kind == Kind::List) {
                info.strongLastFirst.push(info.properties[i]);
            }
        }
        return info;
    }

    std::unordered_map<const TypeDefinition*, Type> m_types;
    const TypeDefinition* m_lastType = nullptr;
    const Type* m_last = nullptr;
};

// Collects the strong references of entities through one visitor, made
// when first needed and reused for every entity of a walk. The sink hears
// each reference in order: `inPlace` for one read where it lives, inside a
// property holder that `keep` was handed first (the holder keeps it alive,
// and a shared holder is never changed in place: writers replace it);
// `owned` for one the visitor made.
class ReferenceCollector {
public:
    ReferenceCollector() = default;
    ReferenceCollector(const ReferenceCollector&) = delete;
    ReferenceCollector& operator=(const ReferenceCollector&) = delete;

    template <class Sink>
    void collect(const Entity& entity, Sink& sink) {
        const DataObjects::ValueObject* found = nullptr;
        const ReferenceTypes::Type* visitable = visitableTypeOf(entity, found);
        if (visitable == nullptr) {
            return;
        }
        const DataObjects::ValueObject& value = *found;
        const ReferenceTypes::Type& type = *visitable;
        m_sink = &sink;
        m_owned = [](void* to, const Holder& reference) {
            if (reference) {
                static_cast<Sink*>(to)->owned(reference);
            }
        };
        if (type.object && collectPlain(value, type.properties, sink)) {
            return;
        }
        ISerializer& serializer = visitorSerializer();
        serializer.enterGroup(nullptr);
        value.serialize(serializer);
        serializer.exitGroup(nullptr, ISerializer::GroupType::Group);
    }

    /// How the references of an entity are read: it has none to read, they
    /// all lie in plain values where the node walk reads them itself, or
    /// `collect` is needed.
    enum class Form { None, Direct, Other };
    /// For the direct form: the entity's object holder, whose reference
    /// properties are all in simple holders, each a strong reference or a
    /// list of strong references, and those properties, last first.
    struct DirectReferences {
        const DataObjects::ObjectValueHolder* object = nullptr;
        const Stack<ReferenceTypes::Property>* strongLastFirst = nullptr;
    };

    /// The form of the entity's references. Reads only what the entity holds
    /// at this moment and changes nothing.
    Form formOf(const Entity& entity, DirectReferences& direct) {
        const DataObjects::ValueObject* value = nullptr;
        const ReferenceTypes::Type* visitable = visitableTypeOf(entity, value);
        if (visitable == nullptr) {
            return Form::None;
        }
        const ReferenceTypes::Type& type = *visitable;
        const auto* object = exactly<DataObjects::ObjectValueHolder>(value->getHolder().get());
        if (!type.object || object == nullptr) {
            return Form::Other;
        }
        for (const ReferenceTypes::Property& property : type.properties) {
            const auto* propertyHolder =
                exactly<DataObjects::SimpleValueHolder>(object->getPropertyHolder(property.valueIndex).get());
            if (property.kind == Kind::Other || propertyHolder == nullptr) {
                return Form::Other;
            }
            if (property.kind == Kind::List &&
                !isStrongElementType(
                    static_cast<const DataObjects::ListObject*>(propertyHolder->getData())->getElementType())) {
                return Form::Other;
            }
        }
        direct.object = object;
        direct.strongLastFirst = &type.strongLastFirst;
        return Form::Direct;
    }

    /// How far the memory of an entity's references has been asked for,
    /// one stage a turn, each stage following one pointer that the stage
    /// before asked for, so that no stage waits on memory wherever the
    /// allocator put the pieces: 1 the entity; 2 its data object; 3 the
    /// object holder; 4 the holders of its strong references and lists; 5
    /// the lists (or the entities of single references); 6 the first
    /// elements of the lists; 7 their entities.
    static constexpr int32_t kLastStage = 7;

    /// Asks for the memory of the stage. Reads only what the entity holds at
    /// this moment and changes nothing.
    void prefetch(const Entity& entity, int32_t stage) {
        if (stage <= 1) {
            prefetchObject(&entity);
            return;
        }
        const GenericObject* data = entity.getData();
        if (data == nullptr) {
            return;
        }
        const DataObjects::ValueObject& value = data->getValueObject();
        if (stage == 2) {
            prefetchObject(&value);
            return;
        }
        const IValueHolder* holder = value.getHolder().get();
        if (holder == nullptr) {
            return;
        }
        if (stage == 3) {
            prefetchLines(holder, sizeof(DataObjects::ObjectValueHolder));
            return;
        }
        const auto* object = exactly<DataObjects::ObjectValueHolder>(holder);
        if (object == nullptr || !value.isValid()) {
            return;
        }
        for (const ReferenceTypes::Property& property : m_types.of(value.getType()).strongLastFirst) {
            if (property.valueIndex >= object->getPropertyCount()) {
                continue;
            }
            const IValueHolder* propertyHolder = object->getPropertyHolder(property.valueIndex).get();
            if (propertyHolder == nullptr) {
                continue;
            }
            if (stage == 4) {
                prefetchLines(propertyHolder, sizeof(DataObjects::SimpleValueHolder));
                continue;
            }
            const auto* simple = exactly<DataObjects::SimpleValueHolder>(propertyHolder);
            if (simple == nullptr) {
                continue;
            }
            const void* stored = simple->getData();
            if (property.kind == Kind::Strong) {
                if (stage == 5) {
                    if (const Entity* target = static_cast<const Holder*>(stored)->get()) {
                        prefetchObject(target);
                    }
                }
                continue;
            }
            if (stage == 5) {
                prefetchLines(stored, sizeof(DataObjects::ListObject));
                continue;
            }
            const auto& list = *static_cast<const DataObjects::ListObject*>(stored);
            const int64_t count = list.getCount() < kPrefetchReferences ? list.getCount() : kPrefetchReferences;
            if (count > 0 && stage == 6) {
                prefetchLines(list.getData(), uint64_t(list.getStride() * count));
            } else if (stage == 7 && isStrongElementType(list.getElementType())) {
                for (int64_t i = 0; i < count; ++i) {
                    if (const Entity* target = static_cast<const Holder*>(list.getElement(i))->get()) {
                        prefetchObject(target);
                    }
                }
            }
        }
    }

private:
    using Kind = ReferenceTypes::Kind;

    // The holder as a T when it is exactly one (told by its type, which is
    // much cheaper than a cast), or null.
    template <class T>
    static const T* exactly(const IValueHolder* holder) noexcept {
        return holder != nullptr && typeid(*holder) == typeid(T) ? static_cast<const T*>(holder) : nullptr;
    }

    // The entity's data value and what the walks know of its type, when it
    // is valid and of a type that may hold entity references; null else.
    const ReferenceTypes::Type* visitableTypeOf(const Entity& entity, const DataObjects::ValueObject*& value) {
        const GenericObject* data = entity.getData();
        if (data == nullptr || !data->getValueObject().isValid()) {
            return nullptr;
        }
        value = &data->getValueObject();
        const ReferenceTypes::Type& type = m_types.of(value->getType());
        return type.visitable ? &type : nullptr;
    }

    // How many references of a list the last stages ask for.
    static constexpr int64_t kPrefetchReferences = 8;

    static void prefetchLines(const void* at, uint64_t bytes) {
        const auto* first = static_cast<const char*>(at);
        __builtin_prefetch(first);
        __builtin_prefetch(first + bytes - 1);
    }
    template <class T>
    static void prefetchObject(const T* object) {
        prefetchLines(object, sizeof(T));
    }

    // The element type of a list is compared with the last strong one met,
    // which is kept so that no other type can take its address.
    bool isStrongElementType(const SharedPtr<TypeDefinition>& type) {
        if (type.get() == m_strongElementType.get()) {
            return type != nullptr;
        }
        if (!type || !isStrongReference(*type)) {
            return false;
        }
        m_strongElementType = type;
        return true;
    }

    static bool isStrongReference(const TypeDefinition& type) {
        return type.getKind() == DataObjects::TypeKind::EntityReference &&
               !static_cast<const DataObjects::EntityReferenceTypeDefinition&>(type).isWeakReference();
    }

    // The walk of an object value whose reference-capable properties all
    // hold plain values (no controllers, no nested holders): the references
    // are read from the values in place, and the properties holding
    // references some other way are written through the visitor as the full
    // pass writes them, so the references come in the same order.
    // Properties whose type cannot hold a strong reference are not looked
    // at, not even their holders: whatever holds their value (a controller
    // too) writes values of that type, which carry no reported reference.
    // False, having collected nothing, for every other value (the full pass
    // walks it).
    template <class Sink>
    bool collectPlain(const DataObjects::ValueObject& value, const Stack<ReferenceTypes::Property>& properties,
                      Sink& sink) {
        const auto* object = exactly<DataObjects::ObjectValueHolder>(value.getHolder().get());
        if (object == nullptr) {
            return false;
        }
        for (const ReferenceTypes::Property& property : properties) {
            if (DataObjects::Detail::asSimpleHolder(object->getPropertyHolder(property.valueIndex).get()) == nullptr) {
                return false;
            }
        }
        for (const ReferenceTypes::Property& property : properties) {
            const SharedPtr<IValueHolder>& propertyHolder = object->getPropertyHolder(property.valueIndex);
            const void* data = static_cast<const DataObjects::SimpleValueHolder&>(*propertyHolder).getData();
            if (property.kind == Kind::Strong) {
                const Holder& reference = *static_cast<const Holder*>(data);
                if (reference) {
                    sink.keep(propertyHolder);
                    sink.inPlace(reference);
                }
                continue;
            }
            if (property.kind == Kind::List) {
                const auto& list = *static_cast<const DataObjects::ListObject*>(data);
                if (isStrongElementType(list.getElementType())) {
                    if (list.getCount() > 0) {
                        sink.keep(propertyHolder);
                    }
                    for (int64_t i = 0; i < list.getCount(); ++i) {
                        const Holder& reference = *static_cast<const Holder*>(list.getElement(i));
                        if (reference) {
                            sink.inPlace(reference);
                        }
                    }
                    continue;
                }
            }
            const char* name = property.definition->getNameUtf8();
            ISerializer& serializer = visitorSerializer();
            serializer.enterGroup(name);
            property.definition->getType()->serializeValue(data, serializer);
            serializer.exitGroup(name, ISerializer::GroupType::Group);
        }
        return true;
    }

    ISerializer& visitorSerializer() {
        if (!m_visitor) {
            m_visitor.emplace([this](const Holder& entity) { m_owned(m_sink, entity); });
        }
        return m_visitor->getSerializer();
    }

    void* m_sink = nullptr;
    void (*m_owned)(void*, const Holder&) = nullptr;
    ReferenceTypes m_types;
    SharedPtr<TypeDefinition> m_strongElementType;
    Optional<EntityVisitor> m_visitor;
};

// A sink that appends copies of the references to a stack.
class HolderSink {
public:
    explicit HolderSink(Stack<Holder>& out) : m_out(out) {}
    void keep(const SharedPtr<IValueHolder>&) {}
    void inPlace(const Holder& reference) { m_out.push(reference); }
    void owned(const Holder& reference) { m_out.push(reference); }

private:
    Stack<Holder>& m_out;
};

} // namespace Norix::Detail::GraphReferences

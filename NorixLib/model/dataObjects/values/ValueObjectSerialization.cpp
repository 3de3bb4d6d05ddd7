// The stored form of value objects: a type header through the serializer's
// type-definition saver, then the data through the holders, with the
// controllers when a controller saver is present, and the conversion of
// data written for another type when reading.

#include <new>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/NullSerializer.h"
#include "NorixLib/io/SimpleTextSerialization.h"
#include "NorixLib/model/dataObjects/types/ITypeDefinitionLoader.h"
#include "NorixLib/model/dataObjects/types/ITypeDefinitionSaver.h"
#include "NorixLib/model/dataObjects/types/IValueObjectConverter.h"
#include "NorixLib/model/dataObjects/values/ControllerSerialization.h"
#include "NorixLib/model/dataObjects/values/ObjectValueHolder.h"
#include "NorixLib/model/dataObjects/values/SimpleValueHolder.h"
#include "NorixLib/model/dataObjects/values/ValueObjectReading.h"
#include "NorixLib/model/dataObjects/values/ValueObjectScopes.h"

namespace Norix::DataObjects {

namespace {

using GroupType = Norix::Detail::SerializerBase::GroupType;

const ControllerContext* contextOf(const Norix::Detail::SerializationContextList& serializer) {
    return serializer.getDecorator<ControllerContext>();
}

// An invalid value has a stored form only in the simple text form; a
// serializer that writes nothing takes it as nothing.
void serializeInvalid(ISerializer& serializer) {
    if (dynamic_cast<NullSerializer*>(&serializer) != nullptr) {
        return;
    }
    if (dynamic_cast<SimpleTextSerializer*>(&serializer) == nullptr) {
        throw Exception(u"Invalid value objects cannot be serialized without the ITypeDefinitionSaver decorator.");
    }
    if (!serializer.accepts(TypeIndex::of<const char[5]>(), nullptr, "null")) {
        return;
    }
    serializer.enterGroup(nullptr);
    try {
        serializer.serializeNarrowString("null");
    } catch (...) {
        serializer.leaveGroup(nullptr, GroupType::Group);
        throw;
    }
    serializer.exitGroup(nullptr, GroupType::Group);
}

// A new holder of the type read from the stored data, for reads without a
// controller loader; nothing of it is left when the read fails.
SharedPtr<IValueHolder> deserializeHolder(const SharedPtr<TypeDefinition>& type, IDeserializer& deserializer) {
    SharedPtr<IValueHolder> holder;
    {
        ValueSetterContext top(nullptr, type, holder, {}, ValueObject::getDefaultControllerContext());
        if (type->getKind() == TypeKind::Object) {
            holder = ObjectValueHolder::deserializeNew(top, deserializer);
        } else {
            holder = makeValueHolder(type);
            holder->deserializeImpl(top, deserializer);
        }
    }
    return holder;
}

} // namespace

bool Detail::readsObjectValuesInPlace(const TypeDefinition& type,
                                      const Norix::Detail::SerializationContextList& deserializer) {
    return type.getKind() == TypeKind::Object && type.getUnderlyingValueKind() == UnderlyingValueKind::ValueObject &&
           deserializer.getDecorator<IControllerLoader>() == nullptr;
}

void Detail::constructDeserializedObject(const SharedPtr<TypeDefinition>& type, void* address,
                                         IDeserializer& deserializer) {
    // What a default value's deserialize(OmitType) ends with: the stored
    // value in a holder of its own.
    SharedPtr<IValueHolder> holder = deserializeHolder(type, deserializer);
    (::new (address) ValueObject(type, std::move(holder)))->makeTypeBound();
}

void ValueObject::serialize(ISerializer& serializer, Flags<SerializationFlag> flags) const {
    const auto* saver =
        flags.has(SerializationFlag::OmitType) ? nullptr : serializer.contexts().getDecorator<ITypeDefinitionSaver>();
    if (saver != nullptr) {
        saver->serializeTypeDefinition(serializer, m_type);
        if (!isValid()) {
            return;
        }
    } else if (!isValid()) {
        serializeInvalid(serializer);
        return;
    }
    if (const auto* controllers = serializer.contexts().getDecorator<IControllerSaver>()) {
        serializeObject(serializer, *controllers);
    } else {
        serializeValue(serializer, {}, contextOf(serializer));
    }
}

void ValueObject::serializeObject(ISerializer& serializer, const IControllerSaver& saver) const {
    const bool controlled = m_holder && m_holder->isControlled();
    saver.serializeControllerTag(serializer, controlled);
    if (!m_holder) {
        return;
    }
    runReader(0, {}, nullptr, [&](ValueGetterContext& top) {
        if (controlled) {
            top.controllerSaver = &saver;
            saver.serializeController(serializer, Detail::asValueController(top.holderSlot));
        }
        top.setFlag(ContextFlag::Read);
        top.holderSlot->serializeImpl(top, serializer);
    });
}

void ValueObject::serializeValue(ISerializer& serializer, Path path, const ControllerContext* context) const {
    if (path.size() == 0 && m_holder && !m_holder->isControlled()) {
        // A value without controllers is its own evaluation: it is written
        // from its holder, as its evaluated copy would be.
        runReader(ContextFlag::Read, {}, nullptr,
                  [&](ValueGetterContext& top) { top.holderSlot->serializeImpl(top, serializer); });
        return;
    }
    const ValueObject evaluated = getValue(path, context);
    if (!evaluated.m_holder) {
        return;
    }
    evaluated.runReader(ContextFlag::Read, {}, nullptr,
                        [&](ValueGetterContext& top) { top.holderSlot->serializeImpl(top, serializer); });
}

void ValueObject::deserialize(IDeserializer& deserializer, Flags<SerializationFlag> flags) {
    const bool inspecting = deserializer.contexts().getDecorator<ITypeInspector>() != nullptr;
    if (inspecting && m_typeBound) {
        deserializeValue(deserializer);
        return;
    }
    SharedPtr<TypeDefinition> loaded = m_type;
    auto* typeLoader =
        flags.has(SerializationFlag::OmitType) ? nullptr : deserializer.contexts().getDecorator<ITypeDefinitionLoader>();
    if (typeLoader != nullptr) {
        loaded = typeLoader->deserializeTypeDefinition(deserializer);
        if (inspecting) {
            return;
        }
    } else if (!isValid()) {
        throw Exception(u"Invalid value objects cannot be deserialized without the ITypeDefinitionLoader decorator.");
    }

    const auto* controllers = deserializer.contexts().getDecorator<IControllerLoader>();
    ValueObject temporary;
    if (loaded && controllers == nullptr && (loaded != m_type || !isControlled())) {
        // No controller of the target takes the data: the stored value is
        // built in a holder of its own, which then enters in one write.
        SharedPtr<IValueHolder> fresh = deserializeHolder(loaded, deserializer);
        if (loaded == m_type) {
            runWriter(false, {}, nullptr, [&](ValueSetterContext& top) {
                top.setFlag(ContextFlag::Read);
                if (!top.holderSlot->areValuesEqualImpl(top, fresh)) {
                    top.replaceHolder(std::move(fresh));
                }
            });
            return;
        }
        temporary.assignObject(ValueObject(loaded, std::move(fresh)), Slicing::Disallow);
    } else if (loaded) {
        temporary.assignObject(loaded == m_type ? ValueObject(m_type, m_holder) : ValueObject(loaded),
                               Slicing::Disallow);
        if (controllers != nullptr) {
            temporary.readObject(deserializer, controllers, controllers->deserializeControllerTag(deserializer));
        } else {
            temporary.deserializeValue(deserializer, {}, contextOf(deserializer));
        }
    }
    const auto* converter = temporary.m_type != m_type && m_typeBound && !flags.has(SerializationFlag::NoConversion)
                                ? deserializer.contexts().getDecorator<IValueObjectConverter>()
                                : nullptr;
    if (converter != nullptr) {
        temporary.assignObject(converter->convertObject(temporary, m_type), Slicing::Disallow);
        if (!temporary.isValid()) {
            const StringView name = m_type->getName().view();
            if (!loaded) {
                throw Exception(String(u"The data of type ") + name.quoted() + u" is missing.");
            }
            if (loaded->getName() == m_type->getName()) {
                throw Exception(String(u"The data of type ") + name.quoted() +
                                u" cannot be read due to a different object layout.");
            }
            throw Exception(String(u"The data of type ") + loaded->getName().view().quoted() +
                            u" cannot be read into object of type " + name.quoted() + u".");
        }
    }
    assignObject(temporary, Slicing::Disallow);
}

void ValueObject::deserializeObject(IDeserializer& deserializer, const IControllerLoader& loader) {
    readObject(deserializer, &loader, loader.deserializeControllerTag(deserializer));
}

void ValueObject::readObject(IDeserializer& deserializer, const IControllerLoader* loader, bool controlled) {
    runWriter(false, {}, nullptr, [&](ValueSetterContext& top) {
        if (controlled) {
            top.controllerLoader = loader;
        }
        SharedPtr<IValueHolder> fresh;
        if (top.controllerLoader != nullptr) {
            fresh = Detail::asValueHolder(top.controllerLoader->deserializeController(deserializer));
        }
        if (!fresh) {
            fresh = makeValueHolder(top.valueType);
        }
        top.replaceHolder(fresh);
        top.holderSlot->deserializeImpl(top, deserializer);
    });
}

void ValueObject::deserializeValue(IDeserializer& deserializer, Path path, const ControllerContext* context) {
    if (!m_holder) {
        throw Exception(u"Invalid value objects cannot be deserialized without the ITypeDefinitionLoader decorator.");
    }
    if (Network::isActive()) {
        // The property is read as it stands first: a dependency of the
        // evaluation in progress.
        (void)getValue(path, context);
    }
    // The data goes into a fresh holder of the property's type, which then
    // enters as a whole value written at the path; a failed read leaves
    // the value as it was.
    const Function<void(ValueSetterContext&)> leaf = [&](ValueSetterContext& at) {
        SharedPtr<IValueHolder> fresh;
        if (at.valueType->getKind() != TypeKind::Object) {
            // A plain value needs no scope of its own to be read.
            SharedPtr<SimpleValueHolder> simple = makeSharedPtr<SimpleValueHolder>(*at.valueType, nullptr);
            at.valueType->deserializeValue(simple->getMutableData(), deserializer);
            fresh = std::move(simple);
        } else {
            fresh = makeValueHolder(at.valueType);
            ValueSetterContext reading(nullptr, at.valueType, fresh, {}, getDefaultControllerContext());
            fresh->deserializeImpl(reading, deserializer);
        }
        if (at.parent != nullptr && at.holderSlot->isControlled()) {
            at.makeHolderUnique();
        }
        at.holderSlot->setValueImpl(at, ValueObject(at.valueType, std::move(fresh)));
    };
    runWriter(true, path, context, [&](ValueSetterContext& top) {
        path.size() != 0 ? top.holderSlot->mutatePropertyImpl(top, leaf) : leaf(top);
    });
}

} // namespace Norix::DataObjects

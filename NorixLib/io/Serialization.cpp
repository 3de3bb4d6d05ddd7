#include "NorixLib/io/Serialization.h"

namespace Norix {

namespace Detail {

void SerializationContextList::addContext(const SharedPtr<ISerializationContext>& context) {
    m_decorators.add(Entry{TypeIndex::of<void>(), nullptr, context});
}

void SerializationContextList::removeContext(const SharedPtr<ISerializationContext>& context) {
    for (int32_t i = 0; i < m_decorators.size(); ++i) {
        if (m_decorators[i].context.get() != nullptr && m_decorators[i].context.get() == context.get()) {
            m_decorators.removeAt(i);
            return;
        }
    }
}

void* SerializationContextList::getDecoratorImpl(TypeIndex type) const noexcept {
    for (const Entry& entry : m_decorators) {
        if (entry.context.get() != nullptr) {
            if (void* found = entry.context->getDecorator(type)) {
                return found;
            }
        } else if (entry.type == type) {
            return entry.decorator;
        }
    }
    return nullptr;
}

} // namespace Detail

void defineSerialization(SerializationVisitor& visitor, String& value) {
    using GroupType = Detail::SerializerBase::GroupType;
    if (ISerializer* serializer = visitor.serializer()) {
        const char16_t* text = value.text();
        if (!serializer->accepts(TypeIndex::of<const char16_t*>(), nullptr, &text)) {
            return;
        }
        serializer->enterGroup(nullptr);
        serializer->serializeString(text, -1);
        serializer->exitGroup(nullptr, GroupType::Plain);
        return;
    }
    IDeserializer* deserializer = visitor.deserializer();
    if (!deserializer->accepts(TypeIndex::of<String>(), nullptr, &value)) {
        return;
    }
    deserializer->enterGroup(nullptr);
    deserializer->deserializeString(value);
    deserializer->exitGroup(nullptr, GroupType::Plain);
}

void defineSerialization(SerializationVisitor& visitor, bool& value) {
    if (ISerializer* serializer = visitor.serializer()) {
        serializer->serializeBool(value);
    } else {
        value = visitor.deserializer()->deserializeBool();
    }
}

void defineSerialization(SerializationVisitor& visitor, int32_t& value) {
    if (ISerializer* serializer = visitor.serializer()) {
        serializer->serializeInt(value, 4);
    } else {
        value = static_cast<int32_t>(visitor.deserializer()->deserializeInt(4));
    }
}

void defineSerialization(SerializationVisitor& visitor, float& value) {
    if (ISerializer* serializer = visitor.serializer()) {
        serializer->serializeFloat(value, 4);
    } else {
        value = static_cast<float>(visitor.deserializer()->deserializeFloat(4));
    }
}

} // namespace Norix

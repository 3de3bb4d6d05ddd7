#include "NorixLib/io/Serialization.h"

namespace Norix {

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

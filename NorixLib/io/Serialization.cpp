/*
 * Defines how strings and the basic value types are written and read, with one function per type
 * serving both directions. Both branches must agree on width and grouping, or the reader loses its
 * place. Only the String overload asks the property filter itself; the others leave that to their
 * caller.
 */
#include "NorixLib/io/Serialization.h"

namespace Norix {

void ISerializer::serializeNarrowString(const char* text) {
    const String value = text != nullptr ? String::fromAscii(text) : String();
    serializeString(value.text(), value.length());
}

void defineSerialization(SerializationVisitor& visitor, String& value) {
    using GroupType = Detail::SerializerBase::GroupType;
    if (ISerializer* serializer = visitor.serializer()) {
        const char16_t* text = value.text();
        // The filter is given a pointer to the text pointer here, but the String itself when
        // reading, so it must go by the type passed with the value.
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
    deserializer->enterGroupInline(nullptr);
    deserializer->deserializeStringInline(value);
    deserializer->exitGroupInline(nullptr, GroupType::Plain);
}

void defineSerialization(SerializationVisitor& visitor, bool& value) {
    if (ISerializer* serializer = visitor.serializer()) {
        serializer->serializeBool(value);
    } else {
        value = visitor.deserializer()->deserializeBoolInline();
    }
}

void defineSerialization(SerializationVisitor& visitor, int32_t& value) {
    if (ISerializer* serializer = visitor.serializer()) {
        serializer->serializeInt(value, 4);
    } else {
        // The read sign-extends from four bytes, so the cast loses nothing: stored FFFFFFFE comes
        // back as the 64-bit value -2, then as int32_t -2.
        value = static_cast<int32_t>(visitor.deserializer()->deserializeIntInline(4));
    }
}

void defineSerialization(SerializationVisitor& visitor, float& value) {
    if (ISerializer* serializer = visitor.serializer()) {
        serializer->serializeFloat(value, 4);
    } else {
        value = static_cast<float>(visitor.deserializer()->deserializeFloatInline(4));
    }
}

} // namespace Norix

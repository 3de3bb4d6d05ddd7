#pragma once
// Helpers of the stored forms that the type catalogue and user data write by
// hand: groups closed with exitGroup on success and with leaveGroup while an
// exception passes, and single values in a group of their name, written and
// read only when the side's property filter accepts them.

#include <cstdint>

#include "NorixLib/io/Serialization.h"
#include "NorixLib/string/String.h"
#include "NorixLib/utility/TypeIndex.h"

namespace Norix::DataObjects::Detail {

using GroupType = Norix::Detail::SerializerBase::GroupType;

/// An entered group of either side; close() it when its content is done.
template <class Side>
using GroupScope = Norix::Detail::SerializerBase::GroupScope<Side>;

inline GroupScope<ISerializer> enterGroup(ISerializer& serializer, const char* name) {
    serializer.enterGroup(name);
    return {serializer, name, GroupType::Group};
}
inline GroupScope<ISerializer> enterBlock(ISerializer& serializer, const char* name) {
    serializer.enterBlock(name);
    return {serializer, name, GroupType::Block};
}
inline GroupScope<ISerializer> enterList(ISerializer& serializer, const char* name, int64_t count) {
    serializer.enterList(name, count);
    return {serializer, name, GroupType::List};
}
inline GroupScope<IDeserializer> enterGroup(IDeserializer& deserializer, const char* name) {
    deserializer.enterGroup(name);
    return {deserializer, name, GroupType::Group};
}
inline GroupScope<IDeserializer> enterBlock(IDeserializer& deserializer, const char* name) {
    deserializer.enterBlock(name);
    return {deserializer, name, GroupType::Block};
}

/// Runs `write` inside the group `name` when the filter accepts a T there.
template <class T, class Side, class Action>
bool namedValue(Side& side, const char* name, const void* value, Action&& action) {
    if (!side.accepts(TypeIndex::of<T>(), name, value)) {
        return false;
    }
    GroupScope<Side> group = enterGroup(side, name);
    action();
    group.close();
    return true;
}

inline void writeString(ISerializer& serializer, const char* name, StringView text) {
    namedValue<String>(serializer, name, &text, [&] { serializer.serializeString(text.data(), text.length()); });
}
inline void writeBool(ISerializer& serializer, const char* name, bool value) {
    namedValue<bool>(serializer, name, &value, [&] { serializer.serializeBool(value); });
}
inline void writeInt(ISerializer& serializer, const char* name, int64_t value, int32_t width) {
    namedValue<int64_t>(serializer, name, &value, [&] { serializer.serializeInt(value, width); });
}
inline void writeUInt(ISerializer& serializer, const char* name, uint64_t value, int32_t width) {
    namedValue<uint64_t>(serializer, name, &value, [&] { serializer.serializeUInt(value, width); });
}

/// Empty text, false or 0 when the filter skips the value.
inline String readString(IDeserializer& deserializer, const char* name) {
    String text;
    namedValue<String>(deserializer, name, &text, [&] { deserializer.deserializeString(text); });
    return text;
}
inline bool readBool(IDeserializer& deserializer, const char* name) {
    bool value = false;
    namedValue<bool>(deserializer, name, &value, [&] { value = deserializer.deserializeBool(); });
    return value;
}
inline int64_t readInt(IDeserializer& deserializer, const char* name, int32_t width) {
    int64_t value = 0;
    namedValue<int64_t>(deserializer, name, &value, [&] { value = deserializer.deserializeInt(width); });
    return value;
}
inline uint64_t readUInt(IDeserializer& deserializer, const char* name, int32_t width) {
    uint64_t value = 0;
    namedValue<uint64_t>(deserializer, name, &value, [&] { value = deserializer.deserializeUInt(width); });
    return value;
}

/// Calls `element` for each element of the entered list: while the index is
/// below a stored count, or until the end of the group when none is stored.
/// Nothing is reserved from the stored count: each element is read from the
/// bytes really present, so a damaged count ends at the stream's end.
template <class Element>
void forEachElement(IDeserializer& deserializer, const char* name, int32_t count, Element&& element) {
    for (int32_t index = 0; count >= 0 ? index < count : !deserializer.isEndOfGroup(name); ++index) {
        element(index);
    }
}

} // namespace Norix::DataObjects::Detail

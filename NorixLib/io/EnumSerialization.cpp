/*
 * Converts enumeration values to and from text names or fixed-width integers. The name functions
 * first offer the whole call to a saver or loader decorator and otherwise look the value up in the
 * item table. The numeric functions pick an integer type from size and signedness, ask whether it
 * is accepted, and pass the value through widen, so that one int64_t can carry each supported
 * width.
 */
#include "NorixLib/io/EnumSerialization.h"

#include "NorixLib/common/Exception.h"
#include "NorixLib/string/StringBuilder.h"

namespace Norix::Detail {
namespace {

// Doubles as the size check: both numeric functions call it first, so widen only sees 1, 2, 4 or 8
// bytes.
TypeIndex integerType(const EnumTypeInfo& info) {
    switch (info.size) {
    case 1: return info.isUnsigned ? TypeIndex::of<uint8_t>() : TypeIndex::of<int8_t>();
    case 2: return info.isUnsigned ? TypeIndex::of<uint16_t>() : TypeIndex::of<int16_t>();
    case 4: return info.isUnsigned ? TypeIndex::of<uint32_t>() : TypeIndex::of<int32_t>();
    case 8: return info.isUnsigned ? TypeIndex::of<uint64_t>() : TypeIndex::of<int64_t>();
    default: throw Exception(u"Unsupported enum size.");
    }
}

/// Sign- or zero-extends the low `size` bytes.
int64_t widen(uint64_t raw, const EnumTypeInfo& info) {
    const int bits = info.size * 8;
    // A shift by 64 would be undefined, and a full-width value needs no extension.
    if (bits == 64) {
        return static_cast<int64_t>(raw);
    }
    const uint64_t mask = (uint64_t(1) << bits) - 1;
    raw &= mask;
    // With one byte, 0xFF has bit 7 set: signed, it gains the upper ones and becomes -1; unsigned,
    // it stays 255.
    if (!info.isUnsigned && (raw >> (bits - 1)) != 0) {
        raw |= ~mask;
    }
    return static_cast<int64_t>(raw);
}

} // namespace

void serializeEnum(ISerializer& serializer, int64_t value, ArrayView<const GenericEnumItem> items,
                   const EnumTypeInfo& info) {
    // The decorator gets the raw value before any lookup, so it also sees values that have no
    // name.
    if (IEnumSaver* saver = serializer.contexts().getDecorator<IEnumSaver>()) {
        saver->saveEnum(serializer, value, items, info);
        return;
    }
    const Optional<StringView> name = toString(value, items);
    if (!name) {
        throw Exception(StringBuilder()
                            .append(u"Unknown name for value ")
                            .append(value)
                            .append(u" of enumerated type ")
                            .append(StringView(info.type.getName()).quoted())
                            .append(u'.')
                            .str());
    }
    const String text(*name);
    // A refused value is skipped without an error, yet one with no name has already thrown above.
    if (serializer.accepts(TypeIndex::of<String>(), nullptr, &text)) {
        serializer.serializeString(text.text(), text.length());
    }
}

int64_t deserializeEnum(IDeserializer& deserializer, ArrayView<const GenericEnumItem> items,
                        const EnumTypeInfo& info) {
    if (IEnumLoader* loader = deserializer.contexts().getDecorator<IEnumLoader>()) {
        return loader->deserializeEnum(deserializer, items, info);
    }
    String text;
    if (deserializer.accepts(TypeIndex::of<String>(), nullptr, &text)) {
        deserializer.deserializeString(text);
    }
    const Optional<int64_t> value = fromString(text, items);
    if (!value) {
        throw Exception(StringBuilder()
                            .append(u"Unknown value for name ")
                            .append(text.view().quoted())
                            .append(u" of enumerated type ")
                            .append(StringView(info.type.getName()).quoted())
                            .append(u'.')
                            .str());
    }
    return *value;
}

void serializeNumericEnumValue(ISerializer& serializer, int64_t value, const EnumTypeInfo& info) {
    const TypeIndex type = integerType(info);
    if (!serializer.accepts(type, nullptr, &value)) {
        return;
    }
    // Only the low bytes count: 300 in an unsigned byte is written as 44. An unsigned 64-bit value
    // above INT64_MAX arrives as a negative int64_t, and the cast restores it.
    if (info.isUnsigned) {
        serializer.serializeUInt(static_cast<uint64_t>(widen(uint64_t(value), EnumTypeInfo{type, info.size, 1})),
                                 info.size);
    } else {
        serializer.serializeInt(widen(uint64_t(value), info), info.size);
    }
}

int64_t deserializeNumericEnumValue(IDeserializer& deserializer, const EnumTypeInfo& info) {
    const TypeIndex type = integerType(info);
    int64_t value = 0;
    if (!deserializer.accepts(type, nullptr, &value)) {
        // A refused value reads as 0, which the caller cannot tell from a stored 0.
        return 0;
    }
    if (info.isUnsigned) {
        return widen(deserializer.deserializeUInt(info.size), info);
    }
    return widen(uint64_t(deserializer.deserializeInt(info.size)), info);
}

} // namespace Norix::Detail

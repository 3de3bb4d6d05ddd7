#pragma once
// What the data-object value fuzz targets share: the library's types by
// name, the "Inner" object type their outer types hold, and the input's
// first byte, which picks how the rest is read.

#include <cstddef>
#include <cstdint>

#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/XmlSerialization.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/testing/ObjectTypeBuilder.h"

namespace NorixFuzz {

inline Norix::SharedPtr<Norix::DataObjects::TypeDefinition> named(const char16_t* name) {
    return Norix::DataObjects::TypeDatabase::lookupTypeDefinition(Norix::String(name));
}

/// An object type "Inner" with an int32 "a" and a string "s".
inline auto makeInnerType() {
    using Norix::String;
    return NorixTest::makeObjectType(String(u"Inner"), {{String(u"a"), named(u"int32")}, {String(u"s"), named(u"string")}});
}

/// Takes the mode byte off an input of 1 byte to 64 KiB; false for any
/// other size (the input is passed over).
inline bool takeMode(const uint8_t*& data, size_t& size, uint8_t& mode) {
    if (size < 1 || size > 1 << 16) {
        return false;
    }
    mode = data[0];
    ++data;
    --size;
    return true;
}

/// Calls `read` with a deserializer over the bytes: XML or binary.
template <class Read>
void readAs(bool xml, const uint8_t* data, size_t size, Read&& read) {
    Norix::Io::MemoryInputStream in(data, int64_t(size));
    if (xml) {
        Norix::XmlDeserializer deserializer(in);
        read(deserializer);
    } else {
        Norix::BinaryDeserializer deserializer(in, int64_t(size));
        read(deserializer);
    }
}

} // namespace NorixFuzz

/*
 * Converts buffers to and from their stored form, builds them from raw memory and registers their
 * type. defineSerialization picks the direction, then write or read asks the serializer's contexts
 * for a raw byte decorator; without one the bytes travel as Base64 text. Both halves must make
 * that choice alike, or a stream written in one form would be read as the other.
 */
#include "NorixLib/model/dataObjects/native/builtin/MemoryDataSourceBuffer.h"

#include <cstring>
#include <limits>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/string/String.h"
#include "NorixLib/utility/Base64.h"

namespace Norix {
namespace {

// Parentheses are outside the Base64 alphabet, so encoded bytes cannot be mistaken for this
// marker.
constexpr char16_t kNullText[] = u"(null)";

void write(ISerializer& serializer, const MemoryDataSourceBuffer& value) {
    if (IBinaryDataSaver* raw = serializer.contexts().getDecorator<IBinaryDataSaver>()) {
        if (value.isNull()) {
            // A negative size keeps null apart from an array of zero bytes, which is written as
            // size 0.
            raw->serializeSize(-1);
            return;
        }
        raw->serializeSize(value.getSize());
        raw->serializeData(value.getData(), value.getSize());
        return;
    }
    String text = value.isNull() ? String(kNullText) : Base64::encode(value.getData(), value.getSize());
    SerializationVisitor visitor(serializer);
    visitor.namedValue(nullptr, text); // unless the filter refuses the text
}

void read(IDeserializer& deserializer, MemoryDataSourceBuffer& value) {
    if (IBinaryDataLoader* raw = deserializer.contexts().getDecorator<IBinaryDataLoader>()) {
        const int64_t size = raw->deserializeSize();
        if (size < 0) {
            value = MemoryDataSourceBuffer();
            return;
        }
        // Both checks come before the allocation, and the second keeps the cast below exact:
        // 2147483648 does not fit in int32_t.
        raw->sanitizeSize(size);
        if (size > std::numeric_limits<int32_t>::max()) {
            throw Exception(String(u"The binary stream is corrupted."));
        }
        SharedPtr<MemoryDataSourceBuffer::Bytes> bytes = makeSharedPtr<MemoryDataSourceBuffer::Bytes>(int32_t(size));
        raw->deserializeData(bytes->data(), size);
        // Assigned last, so a throw while loading leaves the old buffer in place.
        value = MemoryDataSourceBuffer(std::move(bytes));
        return;
    }
    String text;
    SerializationVisitor visitor(deserializer);
    visitor.namedValue(nullptr, text); // a refused value reads nothing: the empty text
    if (text.view() == StringView(kNullText)) {
        value = MemoryDataSourceBuffer();
        return;
    }
    SharedPtr<MemoryDataSourceBuffer::Bytes> bytes = makeSharedPtr<MemoryDataSourceBuffer::Bytes>();
    if (!Base64::decode(text.view(), *bytes)) {
        throw Exception(String(u"Base64-encoded data is corrupted."));
    }
    value = MemoryDataSourceBuffer(std::move(bytes));
}

} // namespace

MemoryDataSourceBuffer MemoryDataSourceBuffer::copyOf(const void* bytes, int32_t size) {
    // A size of zero or less gives a buffer that is not null but holds an empty array. The copy is
    // then skipped, so the source pointer may be null.
    SharedPtr<Bytes> copy = makeSharedPtr<Bytes>(size > 0 ? size : 0);
    if (size > 0) {
        std::memcpy(copy->data(), bytes, size_t(size));
    }
    return MemoryDataSourceBuffer(std::move(copy));
}

void defineSerialization(SerializationVisitor& visitor, MemoryDataSourceBuffer& value) {
    if (visitor.isWriting()) {
        write(*visitor.serializer(), value);
    } else {
        read(*visitor.deserializer(), value);
    }
}

namespace DataObjects::Detail {

template <>
NORIX_API bool registerValueTypeByCanonicalName<MemoryDataSourceBuffer>() {
    return registerValueType<MemoryDataSourceBuffer>(
        getCanonicalTypeNameFromNativeTypeName(String(u"Norix::MemoryDataSource::Buffer")), nullptr);
}

} // namespace DataObjects::Detail
} // namespace Norix

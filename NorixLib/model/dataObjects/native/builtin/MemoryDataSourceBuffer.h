#pragma once
// The bytes of an in-memory data source: a shared reference to an
// immutable byte array. Copies share the array; two buffers are equal only
// when they share it (or both are null); the default is null, which means
// "no data", while a non-null array may hold zero bytes.
//
// The data source entity names this type MemoryDataSource::Buffer; it is
// registered under the canonical name of that spelling,
// "Norix::MemoryDataSource::Buffer" ("Pellam.MemoryDataSource.Buffer").
//
// Stored form: through a serializer's IBinaryDataSaver the size and the
// bytes (size -1 for null); otherwise one unnamed String element, "(null)"
// or the Base64 text of the bytes. Reading takes the bytes from an
// IBinaryDataLoader, bounded by the bytes present, or decodes the text:
// malformed text throws "Base64-encoded data is corrupted." and leaves the
// buffer as it was.

#include <cstddef>
#include <cstdint>

#include "NorixLib/base/Array.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/io/Serialization.h"
#include "NorixLib/model/dataObjects/native/builtin/TypeOperators.h"
#include "NorixLib/model/dataObjects/native/builtin/TypeRegistration.h"

namespace Norix {

class NORIX_API MemoryDataSourceBuffer {
public:
    using Bytes = Array<std::byte>;

    /// The null buffer.
    MemoryDataSourceBuffer() noexcept = default;
    /// The array is never changed once it is in a buffer.
    explicit MemoryDataSourceBuffer(SharedPtr<Bytes> bytes) noexcept : m_bytes(std::move(bytes)) {}
    /// A new array holding a copy of the bytes.
    static MemoryDataSourceBuffer copyOf(const void* bytes, int32_t size);

    bool isNull() const noexcept { return !m_bytes; }
    /// 0 for the null buffer.
    int32_t getSize() const noexcept { return m_bytes ? m_bytes->size() : 0; }
    /// Null for the null buffer and for zero bytes.
    const std::byte* getData() const noexcept { return m_bytes ? m_bytes->data() : nullptr; }
    const SharedPtr<Bytes>& getBytes() const noexcept { return m_bytes; }

    /// Identity of the arrays, not their content.
    bool operator==(const MemoryDataSourceBuffer& other) const noexcept { return m_bytes.get() == other.m_bytes.get(); }

private:
    SharedPtr<Bytes> m_bytes;
};

NORIX_API void defineSerialization(SerializationVisitor& visitor, MemoryDataSourceBuffer& value);

namespace DataObjects {

/// No operations; written and read by defineSerialization (no group of its
/// own around the raw bytes).
template <>
struct ValueOperations<MemoryDataSourceBuffer> : DefaultValueOperations<MemoryDataSourceBuffer> {
    static void serialize(ISerializer& serializer, const MemoryDataSourceBuffer& value) {
        SerializationVisitor visitor(serializer);
        defineSerialization(visitor, const_cast<MemoryDataSourceBuffer&>(value)); // writing leaves it unchanged
    }
    static void deserialize(IDeserializer& deserializer, MemoryDataSourceBuffer& value) {
        SerializationVisitor visitor(deserializer);
        defineSerialization(visitor, value);
    }
};

namespace Detail {
/// Registers the buffer under the canonical name of the data source's
/// nested type, which the buffer's own spelling does not give. Exported: the
/// group that queues it is compiled apart from this definition in the fuzzers.
template <>
NORIX_API bool registerValueTypeByCanonicalName<MemoryDataSourceBuffer>();
} // namespace Detail

} // namespace DataObjects
} // namespace Norix

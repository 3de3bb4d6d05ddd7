// A memory data source read from the text form of its data object, and its
// buffer alone from a text: "(null)", Base64 or anything else.

#include <cstddef>
#include <cstdint>
#include <exception>

#include "NorixLib/common/Lib.h"
#include "NorixLib/io/SimpleTextSerialization.h"
#include "NorixLib/model/io/MemoryDataSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Norix;
    static const bool started = (Lib::startup(), true);
    (void)started;
    const String text = String::fromUtf8(reinterpret_cast<const char*>(data), int(size), '?');
    try {
        MemoryDataSource::Buffer buffer;
        SimpleTextDeserializer deserializer(text);
        SerializationVisitor visitor(deserializer);
        defineSerialization(visitor, buffer);
        if (!buffer.isNull() && buffer.getSize() > 0) {
            volatile std::byte first = buffer.getData()[0];
            (void)first;
        }
    } catch (const std::exception&) {
    }
    try {
        const EntityHolder<MemoryDataSource> source = MemoryDataSource::create();
        SimpleTextDeserializer deserializer(text);
        SerializationVisitor visitor(deserializer);
        defineSerialization(visitor, *source);
        (void)source->getCacheKey();
        (void)source->getSize();
    } catch (const std::exception&) {
    }
    return 0;
}

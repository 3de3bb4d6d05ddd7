// Arbitrary text (UTF-8) as the simple text form of one built-in value (the
// first byte picks the type), as the probe's type-op reads it. A clear
// Exception is the expected answer to bad text; a crash, a hang, a huge
// allocation or a sanitizer report is a finding. What reads is written again
// and read back.

#include <cstddef>
#include <cstdint>

#include "BuiltInFuzzTypes.h"
#include "NorixLib/io/SimpleTextSerialization.h"

using namespace Norix;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    NorixFuzz::startUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 14) {
        return 0;
    }
    const DataObjects::TypeDefinition& type = NorixFuzz::pickType(data[0]);
    const String text = String::fromUtf8(reinterpret_cast<const char*>(data + 1), int(size - 1), '?');
    NorixFuzz::readAndRewrite(
        type,
        [&](void* value) {
            SimpleTextDeserializer deserializer(text);
            type.deserializeValue(value, deserializer);
        },
        [&](void* value) {
            SimpleTextSerializer serializer;
            type.serializeValue(value, serializer);
            void* back = type.allocValue(nullptr);
            SimpleTextDeserializer deserializer(serializer.getResult());
            type.deserializeValue(back, deserializer);
            type.disposeValue(back);
        });
    return 0;
}

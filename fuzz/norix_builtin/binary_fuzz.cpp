// Arbitrary bytes as the binary stored form of one built-in value (the first
// byte picks the type). A clear Exception is the expected answer to bad
// data; a crash, a hang, a huge allocation or a sanitizer report is a
// finding. What reads is written again and read back.

#include <cstddef>
#include <cstdint>

#include "BuiltInFuzzTypes.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"

using namespace Norix;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    NorixFuzz::startUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 16) {
        return 0;
    }
    const DataObjects::TypeDefinition& type = NorixFuzz::pickType(data[0]);
    ++data;
    --size;
    NorixFuzz::readAndRewrite(
        type,
        [&](void* value) {
            Io::MemoryInputStream in(data, int64_t(size));
            BinaryDeserializer deserializer(in, int64_t(size));
            type.deserializeValue(value, deserializer);
        },
        [&](void* value) {
            Io::ArrayOutputStream out;
            {
                BinarySerializer serializer(out);
                type.serializeValue(value, serializer);
            }
            void* back = type.allocValue(nullptr);
            Io::MemoryInputStream in(out.data().data(), int64_t(out.data().size()));
            BinaryDeserializer deserializer(in, int64_t(out.data().size()));
            type.deserializeValue(back, deserializer);
            type.disposeValue(back);
        });
    return 0;
}

// Arbitrary bytes as the stored form of an animated value (the first byte
// picks one of the six kinds), read by the binary or the simple-text
// deserializer. A clear Exception is the expected answer to bad data; a
// crash, a hang, a huge allocation or a sanitizer report is a finding. What
// reads is written again and read back, and must give the same key count.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "NorixLib/common/Exception.h"

#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/SimpleTextSerialization.h"
#include "Tintwork/AnimatedType.h"

using namespace Norix;

namespace {

template <class T>
void readStored(AnimatedType<T>& value, const uint8_t* data, size_t size) {
#if defined(TINTWORK_FUZZ_FORM_text)
    const String text = String::fromAscii(std::string(reinterpret_cast<const char*>(data), size).c_str());
    SimpleTextDeserializer deserializer(text);
    SerializationVisitor visitor(deserializer);
    defineSerialization(visitor, value);
#else
    Io::MemoryInputStream in(data, int64_t(size));
    BinaryDeserializer deserializer(in, int64_t(size));
    SerializationVisitor visitor(deserializer);
    defineSerialization(visitor, value);
#endif
}

template <class T>
void writeAndReadBack(AnimatedType<T>& value) {
    AnimatedType<T> back;
#if defined(TINTWORK_FUZZ_FORM_text)
    SimpleTextSerializer serializer;
    {
        SerializationVisitor visitor(serializer);
        defineSerialization(visitor, value);
    }
    const std::string text = serializer.getResult().toUtf8('?').text();
    readStored(back, reinterpret_cast<const uint8_t*>(text.data()), text.size());
#else
    Io::ArrayOutputStream out;
    {
        BinarySerializer serializer(out);
        SerializationVisitor visitor(serializer);
        defineSerialization(visitor, value);
    }
    readStored(back, reinterpret_cast<const uint8_t*>(out.data().data()), size_t(out.data().size()));
#endif
    if (back.getKeyCount() != value.getKeyCount()) {
        std::abort();
    }
}

template <class T>
void run(const uint8_t* data, size_t size) {
    AnimatedType<T> value;
    try {
        readStored(value, data, size);
    } catch (const Exception&) {
        return;
    }
    // Non-finite keys need not survive the text form; finite ones must.
    if (isReal(value)) {
        writeAndReadBack(value);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 16) {
        return 0;
    }
    const uint8_t kind = data[0] % 6;
    ++data;
    --size;
    switch (kind) {
    case 0: run<float>(data, size); break;
    case 1: run<Dir>(data, size); break;
    case 2: run<Pos>(data, size); break;
    case 3: run<Matrix33>(data, size); break;
    case 4: run<AffineTm>(data, size); break;
    default: run<PosRotScaleTm>(data, size); break;
    }
    return 0;
}

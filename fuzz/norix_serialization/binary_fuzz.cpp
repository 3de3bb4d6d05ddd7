// Arbitrary bytes through the binary deserializer: a value tree of lists,
// blocks, strings and numbers chosen by the bytes themselves. Errors are
// fine; a crash, a hang, a huge allocation or a sanitizer report is a finding.

#include <cstddef>
#include <cstdint>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"

using namespace Norix;

namespace {

void readTree(BinaryDeserializer& in, int depth) {
    using GroupType = Detail::SerializerBase::GroupType;
    while (!in.isEndOfGroup(nullptr)) {
        switch (in.deserializeUInt(1) % 7) {
        case 0: {
            const int32_t n = in.enterList("l");
            for (int32_t i = 0; i < n && depth < 16 && !in.isEndOfGroup(nullptr); ++i) readTree(in, depth + 1);
            in.exitGroup("l", GroupType::List);
            break;
        }
        case 1:
            in.enterBlock("b");
            if (depth < 16) readTree(in, depth + 1);
            in.exitGroup("b", GroupType::Block);
            break;
        case 2: {
            String s;
            in.deserializeString(s);
            break;
        }
        case 3: in.deserializeFloat(8); break;
        case 4: in.deserializeChar(2); break;
        case 5: in.deserializeSize(); break;
        default: return;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Io::MemoryInputStream stream(data, int64_t(size));
    BinaryDeserializer in(stream, size % 2 == 0 ? int64_t(size) : INT64_MAX / 2);
    try {
        readTree(in, 0);
    } catch (const Exception&) {
    }
    return 0;
}

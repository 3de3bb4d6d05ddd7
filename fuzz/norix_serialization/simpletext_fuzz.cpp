// Arbitrary text through the simple text deserializer, each value kind in
// turn chosen by the first byte. Errors are fine; a crash, a hang or a
// sanitizer report is a finding.

#include <cstddef>
#include <cstdint>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/SimpleTextSerialization.h"

using namespace Norix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 16) return 0;
    const String text = String::fromUtf8(reinterpret_cast<const char*>(data + 1), int(size - 1), '?');
    SimpleTextDeserializer in(text);
    for (int step = 0; step < 256 && in.hasMoreData(); ++step) {
        try {
            switch ((data[0] + step) % 9) {
            case 0: in.deserializeBool(); break;
            case 1: in.deserializeInt(1 << (step % 4)); break;
            case 2: in.deserializeUInt(1 << (step % 4)); break;
            case 3: in.deserializeFloat(8); break;
            case 4: in.deserializeChar(1 + step % 2); break;
            case 5: {
                String s;
                in.deserializeString(s);
                break;
            }
            case 6: in.deserializePtr(); break;
            case 7: in.enterList(nullptr); break;
            default:
                if (in.isEndOfGroup(nullptr)) in.exitGroup(nullptr, Detail::SerializerBase::GroupType::List);
                break;
            }
        } catch (const Exception&) {
            (void)in.getRemainingData();
        }
    }
    return 0;
}

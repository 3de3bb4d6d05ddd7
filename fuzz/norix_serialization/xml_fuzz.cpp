// Arbitrary bytes as an XML document: every element entered and read as
// text, recursively, through the XML deserializer. Errors are fine; a crash,
// a hang or a sanitizer report is a finding.

#include <cstddef>
#include <cstdint>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/XmlSerialization.h"

using namespace Norix;

namespace {

void readChildren(XmlDeserializer& in, int depth) {
    XmlElementReader reader;
    reader.setUnhandledElementCallback(
        [depth](XmlDeserializer& child, const String&) {
            (void)child.getAttributeValue(u"version");
            if (depth < 64) readChildren(child, depth + 1);
        },
        XmlElementReader::ElementHandlingPolicy::SkipUnread);
    reader.setCharacterDataCallback([](const String&) {});
    reader.process(in);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 18) return 0;
    Io::MemoryInputStream stream(data, int64_t(size));
    try {
        XmlDeserializer in(stream);
        readChildren(in, 0);
        in.finalize();
    } catch (const Exception&) {
    }
    return 0;
}

// Arbitrary bytes as the stored data of an object value (binary or XML,
// chosen by the first byte) and as property-path text and codes. A clear
// Exception is the expected answer to bad data, and the value must then be
// left as it was; a crash, a hang, a huge allocation or a sanitizer report
// is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "NorixLib/common/Lib.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/XmlSerialization.h"
#include "NorixLib/model/dataObjects/types/ListTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "NorixLib/testing/ObjectTypeBuilder.h"
#include "ValuesFuzzSupport.h"

using namespace Norix;
using namespace Norix::DataObjects;

namespace {

SharedPtr<ObjectDefinition> g_outer;

using NorixFuzz::named;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Lib::startup();
    const auto inner = NorixFuzz::makeInnerType();
    g_outer = NorixTest::makeObjectType(
        String(u"Outer"), {{String(u"n"), named(u"int32")},
                           {String(u"f"), named(u"flt64")},
                           {String(u"in"), inner},
                           {String(u"l"), ListTypeDefinition::makeListType(named(u"int32"))},
                           {String(u"objects"), ListTypeDefinition::makeListType(inner)}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t mode = 0;
    if (!NorixFuzz::takeMode(data, size, mode)) {
        return 0;
    }
    ValueObject value(g_outer);
    const SharedPtr<IValueHolder> before = value.getHolder();
    try {
        Io::MemoryInputStream in(data, int64_t(size));
        if (mode % 3 == 0) {
            BinaryDeserializer deserializer(in, int64_t(size));
            value.deserializeValue(deserializer);
        } else if (mode % 3 == 1) {
            XmlDeserializer deserializer(in);
            value.deserializeValue(deserializer);
        } else {
            const String text = String::fromUtf8(reinterpret_cast<const char*>(data), int(size), 0);
            (void)PropertyPath::fromString(*g_outer, text);
            uint64_t code = 0;
            std::memcpy(&code, data, size < sizeof(code) ? size : sizeof(code));
            (void)PropertyPath::decode(*g_outer, code);
            return 0;
        }
    } catch (const std::exception&) {
        if (value.getHolder() != before) {
            std::abort(); // a failed read changed the value
        }
    }
    return 0;
}

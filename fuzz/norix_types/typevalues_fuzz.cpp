// Arbitrary bytes read as list and enumeration values: the first byte picks
// the form (binary or simple text) and the type (a list of lists of int32, a
// list of strings, an enumeration, a list of that enumeration). Errors are
// fine; a crash, a hang, a huge allocation or a sanitizer report is a finding.

#include <cstddef>
#include <cstdint>

#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Lib.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/SimpleTextSerialization.h"
#include "NorixLib/model/dataObjects/types/EnumTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/ListTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"

using namespace Norix;
using namespace Norix::DataObjects;

namespace {

enum class Fuzzed : uint8_t { A = 0, B = 200 };
const GenericEnumItem kItems[] = {{0, StringView(u"A")}, {200, StringView(u"B")}, {7, StringView(u"seven")}};

SharedPtr<TypeDefinition> g_types[4];

void readValue(const TypeDefinition& type, IDeserializer& in) {
    void* value = type.allocValue(nullptr);
    try {
        type.deserializeValue(value, in);
        // What was read must be written again without failing.
        SimpleTextSerializer out;
        type.serializeValue(value, out);
    } catch (const Exception&) {
    } catch (const BadAlloc&) {
        type.disposeValue(value);
        throw;
    }
    type.disposeValue(value);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Lib::startup();
    const EnumTypeInfo info{TypeIndex::of<Fuzzed>(), 1, 1};
    DataObjects::Detail::registerEnum(info, kItems);
    const SharedPtr<TypeDefinition> enumeration = TypeDatabase::lookupNativeTypeDefinition(info.type);
    const SharedPtr<TypeDefinition> int32 = TypeDatabase::lookupTypeDefinition(String(u"int32"));
    const SharedPtr<TypeDefinition> string = TypeDatabase::lookupTypeDefinition(String(u"string"));
    g_types[0] = ListTypeDefinition::makeListType(ListTypeDefinition::makeListType(int32));
    g_types[1] = ListTypeDefinition::makeListType(string);
    g_types[2] = enumeration;
    g_types[3] = ListTypeDefinition::makeListType(enumeration);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 16) {
        return 0;
    }
    const TypeDefinition& type = *g_types[data[0] & 3];
    const bool text = (data[0] & 4) != 0;
    ++data;
    --size;
    if (text) {
        SimpleTextDeserializer in(String::fromUtf8(reinterpret_cast<const char*>(data), int(size), 0));
        readValue(type, in);
    } else {
        Io::MemoryInputStream stream(data, int64_t(size));
        BinaryDeserializer in(stream, int64_t(size));
        readValue(type, in);
    }
    return 0;
}

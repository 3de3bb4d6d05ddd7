// Arbitrary input to the generic property accessor: the first byte picks a
// property of one object (scalars, text, paths, vectors, curves, optionals,
// lists, a nested object, a memory buffer), the second the write: text
// (the rest as UTF-8, through setTextValue) or a number (eight bytes as a
// double, through setNumericValue). A clear Exception or an error answer
// is the expected reply to bad input; a crash, a hang, a huge allocation or
// a sanitizer report is a finding. The rest of the input is also decoded as
// Base64: what decodes must encode and decode to the same bytes, and a
// buffer's own text must read back to the same text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Lib.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/dataObjects/native/GenericPropertyAccessor.h"
#include "NorixLib/model/dataObjects/native/builtin/MemoryDataSourceBuffer.h"
#include "NorixLib/model/dataObjects/types/ListTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/testing/ObjectTypeBuilder.h"
#include "NorixLib/utility/Base64.h"

using namespace Norix;
using namespace Norix::DataObjects;

namespace {

struct Fixture {
    SharedPtr<ObjectDefinition> type;
    std::vector<PropertyPath> paths;
    int32_t bufferIndex = -1;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

SharedPtr<TypeDefinition> named(const char16_t* name) {
    SharedPtr<TypeDefinition> type = TypeDatabase::lookupTypeDefinition(String(name));
    if (!type) {
        std::abort(); // the fixture is wrong, not the input
    }
    return type;
}

void setUp() {
    Lib::startup();
    Fixture& f = fixture();
    const char16_t* scalars[] = {u"bool",   u"int8",   u"int16",  u"int32",     u"int64",     u"uint8",
                                 u"uint16", u"uint32", u"uint64", u"flt32",     u"flt64",     u"string",
                                 u"path",   u"pos4",   u"vec2",   u"affine_tm", u"Pellam.Curve", u"optional<int32>",
                                 u"optional<string>", u"content_type", u"Pellam.MemoryDataSource.Buffer"};
    ObjectLayout layout;
    layout.beginLayout(nullptr);
    int32_t index = 0;
    for (const char16_t* name : scalars) {
        if (std::u16string_view(name) == u"Pellam.MemoryDataSource.Buffer") {
            f.bufferIndex = index;
        }
        layout.addProperty(makeSharedPtr<PropertyDefinition>(String(u"p") << String::fromAscii(std::to_string(index).c_str()),
                                                             named(name)));
        ++index;
    }
    const SharedPtr<ObjectDefinition> pair =
        NorixTest::makeObjectType(String(u"Pair"), {{String(u"a"), named(u"int32")}, {String(u"b"), named(u"string")}});
    layout.addProperty(makeSharedPtr<PropertyDefinition>(String(u"ints"), ListTypeDefinition::makeListType(named(u"int32"))));
    layout.addProperty(makeSharedPtr<PropertyDefinition>(String(u"texts"), ListTypeDefinition::makeListType(named(u"string"))));
    layout.addProperty(makeSharedPtr<PropertyDefinition>(String(u"pair"), pair));
    layout.endLayout();
    f.type = makeSharedPtr<ObjectDefinition>(String(u"Fuzzed"), 1, std::move(layout));
    PropertyPath::enumeratePaths(*f.type, Function<bool(const PropertyPath&)>([&](const PropertyPath& path) {
                                     f.paths.push_back(path);
                                     return true;
                                 }),
                                 PropertyPath::Enumerate::Children);
}

void checkBase64(const String& text) {
    Array<std::byte> bytes;
    if (!Base64::decode(text.view(), bytes)) {
        return;
    }
    const String again = Base64::encode(bytes.data(), bytes.size());
    Array<std::byte> back;
    if (!Base64::decode(again.view(), back) || back.size() != bytes.size() ||
        (bytes.size() > 0 && std::memcmp(back.data(), bytes.data(), size_t(bytes.size())) != 0)) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 1 << 14) {
        return 0;
    }
    Fixture& f = fixture();
    const size_t pick = data[0] % f.paths.size();
    const bool numeric = (data[1] & 1) != 0;
    const String text = String::fromUtf8(reinterpret_cast<const char*>(data + 2), int(size - 2), '?');
    checkBase64(text);

    GenericObject object = GenericObject::construct(f.type);
    GenericPropertyAccessor accessor(object, f.paths[pick], nullptr);
    try {
        if (numeric) {
            double value = 0;
            std::memcpy(&value, data + 2, size - 2 < sizeof value ? size - 2 : sizeof value);
            (void)accessor.setNumericValue(value);
            (void)accessor.getNumericValue();
        } else {
            (void)accessor.setTextValue(text);
        }
    } catch (const std::exception&) {
        return 0;
    }
    const String stored = accessor.getTextValue();
    (void)accessor.getListValue();
    (void)accessor.getObjectValue();
    if (int32_t(pick) == f.bufferIndex) {
        // The buffer's own text reads back whole to the same text.
        GenericObject other = GenericObject::construct(f.type);
        GenericPropertyAccessor again(other, f.paths[pick], nullptr);
        if (!again.setTextValue(stored) || again.getTextValue() != stored) {
            std::abort();
        }
    }
    return 0;
}

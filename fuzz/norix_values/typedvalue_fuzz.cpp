// Arbitrary bytes as a stored value object that carries its type: optionally
// a definitions stream first (its length in the two bytes after the mode
// byte), then the value read through a type-definition loader over the
// catalogue (with controller tags, as norix_probe's value-write stores them),
// into an invalid value and into a value of a fixed type. A clear
// Exception is the expected answer to bad data, and the typed value must
// then be left as it was; a crash, a hang, a huge allocation or a sanitizer
// report is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Lib.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/XmlSerialization.h"
#include "NorixLib/model/dataObjects/types/ListTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeCatalog.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/types/TypeDefinitionSaver.h"
#include "NorixLib/model/dataObjects/values/ControllerSerialization.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "NorixLib/testing/ObjectTypeBuilder.h"
#include "ValuesFuzzSupport.h"

using namespace Norix;
using namespace Norix::DataObjects;

namespace {

SharedPtr<ObjectDefinition> g_outer;

// Reads the "controlled" tag; a stored controller is refused.
struct TagLoader : IControllerLoader {
    bool deserializeControllerTag(IDeserializer& deserializer) const override {
        deserializer.enterGroup("controlled");
        const bool controlled = deserializer.deserializeBool();
        deserializer.exitGroup("controlled", Norix::Detail::SerializerBase::GroupType::Group);
        return controlled;
    }
    SharedPtr<IValueController> deserializeController(IDeserializer&) const override {
        throw Exception(u"No controllers here.");
    }
} g_tags;

using NorixFuzz::named;
using NorixFuzz::readAs;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Lib::startup();
    const auto inner = NorixFuzz::makeInnerType();
    g_outer = NorixTest::makeObjectType(
        String(u"Outer"), {{String(u"n"), named(u"int32")},
                           {String(u"in"), inner},
                           {String(u"l"), ListTypeDefinition::makeListType(named(u"flt64"))},
                           {String(u"objects"), ListTypeDefinition::makeListType(inner)}});
    TypeDatabase::registerForeignType(inner);
    TypeDatabase::registerForeignType(g_outer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t mode = 0;
    if (!NorixFuzz::takeMode(data, size, mode)) {
        return 0;
    }
    const bool xml = (mode & 1) != 0;
    auto catalog = makeSharedPtr<TypeCatalog>();
    catalog->insertTypeDefinition(g_outer);
    if ((mode & 2) != 0) {
        if (size < 2) {
            return 0;
        }
        const size_t length = std::min<size_t>(size - 2, size_t(data[0]) | size_t(data[1]) << 8);
        try {
            readAs(xml, data + 2, length, [&](IDeserializer& d) { catalog->deserializeDefinitions(d, TaskProgress()); });
        } catch (const std::exception&) {
        }
        data += 2 + length;
        size -= 2 + length;
    }
    const auto loader = makeSharedPtr<TypeDefinitionLoader>(catalog);
    ValueObject untyped;
    try {
        readAs(xml, data, size, [&](IDeserializer& d) {
            d.contexts().addContext(loader);
            d.contexts().attach<IControllerLoader>(&g_tags);
            untyped.deserialize(d);
        });
    } catch (const std::exception&) {
    }
    ValueObject typed(g_outer);
    const SharedPtr<IValueHolder> before = typed.getHolder();
    try {
        readAs(xml, data, size, [&](IDeserializer& d) {
            d.contexts().addContext(loader);
            d.contexts().attach<IControllerLoader>(&g_tags);
            typed.deserialize(d);
        });
    } catch (const std::exception&) {
        if (typed.getHolder() != before || typed.getType().get() != g_outer.get()) {
            std::abort(); // a failed read changed the value
        }
    }
    return 0;
}

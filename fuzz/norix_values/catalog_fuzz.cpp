// Arbitrary bytes as a type catalogue's definitions or metadata stream
// (binary or XML, and which stream, chosen by the first byte). A clear
// Exception is the expected answer to bad data; afterwards every definition
// the catalogue holds must resolve by its name, and the catalogue must
// write itself again. A crash, a hang, a huge allocation or a sanitizer
// report is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "NorixLib/common/Lib.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/XmlSerialization.h"
#include "NorixLib/model/dataObjects/types/ListTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeCatalog.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/types/TypeDefinitionSaver.h"
#include "NorixLib/testing/ObjectTypeBuilder.h"
#include "ValuesFuzzSupport.h"

using namespace Norix;
using namespace Norix::DataObjects;

namespace {

SharedPtr<ObjectDefinition> g_light;

using NorixFuzz::named;

void checkConsistent(const TypeCatalog& catalog) {
    for (const SharedPtr<TypeDefinition>& definition : catalog.getTypeDefinitions()) {
        const Optional<StringView> name = catalog.lookupTypeDefinitionName(definition);
        if (!name || catalog.lookupTypeDefinition(*name).get() != definition.get()) {
            std::abort(); // a definition without a name that resolves to it
        }
    }
    Io::ArrayOutputStream out;
    BinarySerializer serializer(out);
    catalog.serializeDefinitions(serializer, TaskProgress());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Lib::startup();
    g_light = NorixTest::makeObjectType(String(u"Light"),
                                        {{String(u"intensity"), named(u"flt32")},
                                         {String(u"tags"), ListTypeDefinition::makeListType(named(u"string"))}});
    TypeDatabase::registerForeignType(g_light);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t mode = 0;
    if (!NorixFuzz::takeMode(data, size, mode)) {
        return 0;
    }
    auto catalog = makeSharedPtr<TypeCatalog>();
    catalog->insertTypeDefinition(g_light);
    const bool metadata = (mode & 2) != 0;
    try {
        Io::MemoryInputStream in(data, int64_t(size));
        const auto read = [&](IDeserializer& deserializer) {
            deserializer.contexts().addContext(makeSharedPtr<TypeDefinitionLoader>(catalog));
            metadata ? catalog->deserializeMetadata(deserializer, TaskProgress())
                     : catalog->deserializeDefinitions(deserializer, TaskProgress());
        };
        if ((mode & 1) == 0) {
            BinaryDeserializer deserializer(in, int64_t(size));
            read(deserializer);
        } else {
            XmlDeserializer deserializer(in);
            read(deserializer);
        }
    } catch (const std::exception&) {
    }
    checkConsistent(*catalog);
    return 0;
}

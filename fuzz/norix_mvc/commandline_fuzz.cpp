// parseCommandLine of the example options type over an argument list: the
// input split at zero bytes, each piece one UTF-8 argument (at most 64).

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "NorixLib/common/Lib.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/mvc/CommandLineParser.h"
#include "NorixLib/testing/CommandLineOptions.h"

namespace {

using namespace Norix;

class Parser : public CommandLineParserBase {
public:
    explicit Parser(GenericObject options) : CommandLineParserBase(getArgumentsFromDataObject(std::move(options))) {}
    using CommandLineParserBase::parseCommandLine;
};

struct Fixture {
    Fixture() {
        Lib::startup();
        type = NorixTest::makeCommandLineOptionsType();
        parser = std::make_unique<Parser>(GenericObject::construct(type));
        parser->ignoredPrefixes.push(String(u"-psn_"));
    }
    SharedPtr<DataObjects::ObjectDefinition> type;
    std::unique_ptr<Parser> parser;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture fixture;
    Stack<String> strings;
    size_t start = 0;
    for (size_t i = 0; i <= size && strings.size() < 64; ++i) {
        if (i == size || data[i] == 0) {
            const std::string piece(reinterpret_cast<const char*>(data) + start, i - start);
            strings.push(String::fromUtf8(piece.c_str(), int(piece.size()), '\xFD'));
            start = i + 1;
        }
    }
    GenericObject options = GenericObject::construct(fixture.type);
    try {
        (void)fixture.parser->parseCommandLine(options, ArrayView<const String>(strings.data(), strings.size()));
    } catch (const std::exception&) {
        // Only argument errors are results; nothing else may come out for
        // this type, but the fuzzer looks for crashes, not for these.
    }
    return 0;
}

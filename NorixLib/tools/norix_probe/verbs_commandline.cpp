// Verbs of the command-line parser and the data sources: cli (parses its
// arguments with the example options type and prints the values, the help,
// the info or the error) and memory-source (a memory data source's text
// form of its bytes, both ways).

#include <cstdio>
#include <string>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Lib.h"
#include "NorixLib/io/SimpleTextSerialization.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/io/MemoryDataSource.h"
#include "NorixLib/model/mvc/CommandLineParser.h"
#include "NorixLib/testing/CommandLineOptions.h"
#include "NorixLib/testing/CommandLineOptionsText.h"
#include "ProbeOutput.h"
#include "Verbs.h"

namespace NorixProbe {
namespace {

using Norix::GenericObject;
using Norix::String;

// Ties shutdown to scope exit, so it also runs on early returns and after a caught exception.
// Copying is deleted because a second object would shut the library down twice for one startup.
class Library {
public:
    Library() { Norix::Lib::startup(); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ~Library() { Norix::Lib::shutdown(); }
};

// The accepted arguments are derived from the properties of the options object, so there is no
// separate argument list to keep in step. The using declaration puts parseCommandLine in the
// public part, where runCli can call it.
class OptionsParser : public Norix::CommandLineParserBase {
public:
    explicit OptionsParser(GenericObject options)
        : CommandLineParserBase(getArgumentsFromDataObject(std::move(options))) {}
    using CommandLineParserBase::parseCommandLine;
};

// Runs the parser over the example options. The outcomes are tested in a fixed order: a parse
// error first (status 1), then help, then info, and only then the option values.
int runCli(std::span<char* const> args) {
    GenericObject options = GenericObject::construct(NorixTest::makeCommandLineOptionsType());
    OptionsParser parser(options);
    // The verb's arguments no longer include a program name, so one is put back in front to form a
    // full argv: "cli a b" becomes the three entries "norix_probe", "a", "b".
    std::vector<const char*> argv{"norix_probe"};
    argv.insert(argv.end(), args.begin(), args.end());
    const Norix::Stack<String> strings = Norix::prepareCommandLine(int(argv.size()), argv.data());
    // The view only points into strings, which therefore has to stay alive, unchanged, for the
    // whole call.
    const Norix::Expected<bool, String> parsed =
        parser.parseCommandLine(options, Norix::ArrayView<const String>(strings.data(), strings.size()));
    if (!parsed) {
        parser.printError(parsed.error().view());
        return 1;
    }
    // Tested before showVersion, so help wins when both are set; in either case the option values
    // are not printed.
    if (options.getValue<bool>(options.parseUnsafe(u"showHelp"))) {
        parser.printHelp();
        return 0;
    }
    if (options.getValue<bool>(options.parseUnsafe(u"showVersion"))) {
        parser.printInfo();
        return 0;
    }
    for (const std::string& line : NorixTest::optionLines(options)) std::printf("%s\n", line.c_str());
    return 0;
}

// The work sits in runCli so that the options, parser and strings are destroyed when it returns or
// throws, while this function's library is still running.
int cliVerb(std::span<char* const> args) {
    Library library;
    try {
        return runCli(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", Norix::exceptionToString(e).toStdString().c_str());
        return 1;
    }
}

// Reads pairs of hexadecimal digits in either case, without separators or prefix. Empty text is
// valid and gives zero bytes. On false the contents of bytes must not be used: an odd length
// leaves the array as it was, while a bad digit leaves it resized and only partly filled.
bool parseHex(const char* text, Norix::Array<std::byte>& bytes) {
    const std::string hex(text);
    if (hex.size() % 2 != 0) return false;
    bytes = Norix::Array<std::byte>(int32_t(hex.size() / 2));
    for (size_t i = 0; i < hex.size(); i += 2) {
        int value = 0;
        for (size_t k = i; k < i + 2; ++k) {
            const char c = hex[k];
            const int digit = c >= '0' && c <= '9' ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) return false;
            // The first digit ends up as the high half: "3f" gives 3, then 3 * 16 + 15 = 63.
            value = value * 16 + digit;
        }
        bytes[int32_t(i / 2)] = std::byte(value);
    }
    return true;
}

// The text of the source's "data" property, as its data object writes it.
String dataText(const Norix::MemoryDataSource& source) {
    Norix::SimpleTextSerializer serializer;
    Norix::MemoryDataSource::Buffer buffer = source.getBuffer();
    Norix::SerializationVisitor visitor(serializer);
    // The same defineSerialization call serves both directions: with a serializer it writes the
    // buffer, with a deserializer, as in the decode branch below, it fills it. The two text forms
    // therefore cannot drift apart.
    defineSerialization(visitor, buffer);
    return serializer.getResult();
}

// Encode turns hexadecimal digits into the source's text form, decode turns that text back into
// digits, so the output of one can be fed to the other.
int memorySourceVerb(std::span<char* const> args) {
    constexpr const char* kUsage = "memory-source encode HEX | memory-source decode TEXT";
    if (args.size() != 2) return usageError(kUsage);
    const std::string mode = args[0];
    if (mode != "encode" && mode != "decode") return usageError(kUsage);
    Library library;
    try {
        if (mode == "encode") {
            Norix::Array<std::byte> bytes;
            if (!parseHex(args[1], bytes)) {
                return optionError("argument HEX: malformed value '%s' (expected pairs of hexadecimal digits)", args[1]);
            }
            const auto source = Norix::MemoryDataSource::create(std::move(bytes), Norix::NONE);
            printLine(dataText(*source));
            return 0;
        }
        const auto source = Norix::MemoryDataSource::create();
        // The empty text stands for zero bytes; the one-line text form has
        // no way to read an empty string back, so it is not asked.
        Norix::MemoryDataSource::Buffer buffer = Norix::MemoryDataSource::Buffer::copyOf(nullptr, 0);
        if (*args[1] != 0) {
            Norix::SimpleTextDeserializer deserializer(fromUtf8(args[1]));
            Norix::SerializationVisitor visitor(deserializer);
            defineSerialization(visitor, buffer);
        }
        // The bytes take the way through the source and back instead of being printed directly, so
        // the output shows what the source holds.
        source->setBuffer(buffer);
        const Norix::MemoryDataSource::Buffer read = source->getBuffer();
        // A null buffer is kept apart from an empty one: null prints "(null)", while zero bytes
        // print an empty line.
        if (read.isNull()) {
            std::printf("(null)\n");
            return 0;
        }
        std::string hex;
        for (int32_t i = 0; i < read.getSize(); ++i) {
            // Two digits and the terminating zero. The width in %02x keeps the leading zero, so
            // byte 10 prints as "0a" and the output stays valid input for encode, which refuses an
            // odd number of digits.
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02x", unsigned(read.getData()[i]));
            hex += digits;
        }
        std::printf("%s\n", hex.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", Norix::exceptionToString(e).toStdString().c_str());
        return 1;
    }
}

} // namespace

// main walks this list up to the null name, so new verbs go before the last entry.
const Verb kCommandLineVerbs[] = {
    {"cli", "ARG...", cliVerb},
    {"memory-source", "encode HEX | decode TEXT", memorySourceVerb},
    {nullptr, nullptr, nullptr},
};

} // namespace NorixProbe

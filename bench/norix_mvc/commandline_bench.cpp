// 20-argument command lines parsed into a fresh options object by the
// library's parser, against getopt_long filling a plain struct from the
// same arguments.

#include <benchmark/benchmark.h>
#include <getopt.h>

#include <string>
#include <vector>

#include "NorixLib/common/Lib.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/mvc/CommandLineParser.h"
#include "NorixLib/testing/CommandLineOptions.h"

namespace {

using namespace Norix;

// Mixes separate values, a value joined by an equals sign, repeated options and bare flags. In the
// getopt table below -l takes no value, so x, y and z are positional.
const char* const kArguments[] = {"-n", "job", "-i", "a.png", "-i", "b.png", "--in=c.png", "-o", "out.bin", "-s",
                                  "12", "--verbose", "--verbose", "-f", "-m", "hi", "-l", "x", "y", "z"};
static_assert(std::size(kArguments) == 20);

class Parser : public CommandLineParserBase {
public:
    // The object given here supplies the argument descriptions, while each parse fills another
    // one, so a single parser serves the whole loop.
    explicit Parser(GenericObject options) : CommandLineParserBase(getArgumentsFromDataObject(std::move(options))) {}
    using CommandLineParserBase::parseCommandLine;
};

void BM_NorixParseCommandLine(benchmark::State& state) {
    Lib::startup();
    {
        const auto type = NorixTest::makeCommandLineOptionsType();
        Parser parser(GenericObject::construct(type));
        Stack<String> strings;
        // Converted once before the loop, so the timing covers building the options object and
        // parsing, not the UTF-8 conversion.
        for (const char* argument : kArguments) strings.push(String::fromUtf8(argument, '?'));
        for (auto _ : state) {
            GenericObject options = GenericObject::construct(type);
            const auto result = parser.parseCommandLine(options, ArrayView<const String>(strings.data(), strings.size()));
            if (!result) state.SkipWithError(result.error().toStdString().c_str());
            benchmark::DoNotOptimize(options);
        }
    }
    // Runs after the inner scope has destroyed the type, parser and strings, which are library
    // objects.
    Lib::shutdown();
    state.SetItemsProcessed(int64_t(state.iterations()));
}

struct PlainOptions {
    std::string output, name, mode = "lo";
    int verbose = 0, size = 3, level = 0;
    bool force = false, help = false, version = false;
    std::vector<std::string> inputs, positional;
};

void BM_GetoptLong(benchmark::State& state) {
    // A null flag pointer makes getopt_long return the last column. The values v, F and V are
    // absent from the short option string, so those options have a long form only. The all-null
    // entry ends the table.
    static const option kLong[] = {
        {"output", required_argument, nullptr, 'o'}, {"verbose", no_argument, nullptr, 'v'},
        {"size", required_argument, nullptr, 's'},   {"mode", required_argument, nullptr, 'm'},
        {"fast", no_argument, nullptr, 'F'},         {"name", required_argument, nullptr, 'n'},
        {"in", required_argument, nullptr, 'i'},     {"level", no_argument, nullptr, 'l'},
        {"force", no_argument, nullptr, 'f'},        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},      {nullptr, 0, nullptr, 0}};
    std::vector<std::string> storage(std::begin(kArguments), std::end(kArguments));
    // Stands in for the program name, because scanning starts at index 1.
    storage.insert(storage.begin(), "bench");
    std::vector<char*> argv;
    for (auto _ : state) {
        argv.clear();
        // The pointers stay valid since storage no longer changes size.
        for (std::string& argument : storage) argv.push_back(argument.data());
        argv.push_back(nullptr);
        PlainOptions options;
        // getopt keeps its position in this global. Without the reset, the second iteration would
        // start at index 18, where x stopped the first one, and see no options.
        optind = 1;
        opterr = 0;
        // The leading plus stops at the first non-option instead of reordering argv. The argument
        // count leaves out the closing null pointer.
        for (int c; (c = getopt_long(int(argv.size() - 1), argv.data(), "+o:s:m:n:i:lfh", kLong, nullptr)) != -1;) {
            switch (c) {
            case 'o': options.output = optarg; break;
            case 'v': ++options.verbose; break;
            case 's': options.size = std::stoi(optarg); break;
            case 'm': options.mode = optarg; break;
            case 'F': options.mode = "hi"; break;
            case 'n': options.name = optarg; break;
            case 'i': options.inputs.emplace_back(optarg); break;
            // Saturates at 2: repeated flags give 1, 2, 2.
            case 'l': options.level = options.level < 2 ? options.level + 1 : 2; break;
            case 'f': options.force = true; break;
            case 'h': options.help = true; break;
            case 'V': options.version = true; break;
            default: break;
            }
        }
        // With these arguments optind is 18 and the count is 21, so indices 18 to 20 yield x, y
        // and z.
        for (int i = optind; i < int(argv.size() - 1); ++i) options.positional.emplace_back(argv[size_t(i)]);
        benchmark::DoNotOptimize(options);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

BENCHMARK(BM_NorixParseCommandLine)->Iterations(100000);
BENCHMARK(BM_GetoptLong)->Iterations(100000);

} // namespace

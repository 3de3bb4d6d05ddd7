// The XML reader on one element of N attributes (the argument): entering
// it, then asking for every attribute by name. Reports the document's size
// and the seconds of each step.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/XmlSerialization.h"

using namespace Norix;

namespace {

void BM_XmlElementOfManyAttributes(benchmark::State& state) {
    const int64_t count = state.range(0);
    std::string xml = "<root><a";
    for (int64_t i = 0; i < count; ++i) {
        // Names in an order other than the sorted one.
        xml += " n" + std::to_string((i * 7919) % count) + "=\"v\"";
    }
    xml += "/></root>";
    double enter = 0;
    double lookups = 0;
    for (auto _ : state) {
        Io::MemoryInputStream input(xml.data(), int64_t(xml.size()));
        const auto start = std::chrono::steady_clock::now();
        XmlDeserializer in(input);
        in.enterGroup("a");
        const auto entered = std::chrono::steady_clock::now();
        int64_t found = 0;
        for (int64_t i = 0; i < count; ++i) {
            found += in.getAttributeValue(String::fromAscii(("n" + std::to_string(i)).c_str())).hasValue() ? 1 : 0;
        }
        const auto looked = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(found);
        in.exitGroup("a", Detail::SerializerBase::GroupType::Group);
        in.finalize();
        enter += std::chrono::duration<double>(entered - start).count();
        lookups += std::chrono::duration<double>(looked - entered).count();
    }
    state.counters["document_MB"] = double(xml.size()) / 1e6;
    state.counters["enter_s"] = enter / double(state.iterations());
    state.counters["lookups_s"] = lookups / double(state.iterations());
}
BENCHMARK(BM_XmlElementOfManyAttributes)->Arg(30000)->Arg(300000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

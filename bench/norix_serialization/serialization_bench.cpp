// Binary and XML serialization of a large value tree (write and read MB/s,
// peak memory) and a deflated container stream against plain zlib on the
// same bytes. The tree size in MB is the benchmark argument. The read
// benchmarks read a tree written once beforehand (of 60 MB by default, see
// kReadTreeMb), beside memcpy and expat (parsing, building nothing; whole
// and in the reader's feeds) on the very same bytes.

#include <benchmark/benchmark.h>
#include <expat.h>
#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "NorixLib/io/BinaryContainer.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/XmlSerialization.h"

using namespace Norix;
using GroupType = Detail::SerializerBase::GroupType;

namespace {

double peakMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Records of an int, a double and a short string, in lists of 1000 inside blocks.
void writeTree(ISerializer& out, int64_t records) {
    SerializationVisitor visitor(out);
    out.enterList("records", int32_t((records + 999) / 1000));
    for (int64_t done = 0; done < records; done += 1000) {
        out.enterBlock("item");
        out.enterList("chunk", 1000);
        for (int i = 0; i < 1000; ++i) {
            out.enterGroup("item");
            out.serializeInt(done + i, 4);
            out.serializeFloat(double(i) * 0.5, 8);
            String name(u"name");
            visitor.namedValue("n", name);
            out.exitGroup("item", GroupType::Group);
        }
        out.exitGroup("chunk", GroupType::List);
        out.exitGroup("item", GroupType::Block);
    }
    out.exitGroup("records", GroupType::List);
}

// The value tree read back through the deserializer's inline reads (a
// binary deserializer takes values from its read window without a virtual
// call), or, with kVirtual, through the virtual operations alone.
template <bool kVirtual = false>
int64_t readTree(IDeserializer& in) {
    int64_t sum = 0;
    String name;
    SerializationVisitor visitor(in);
    in.enterList("records");
    while (!in.isEndOfGroup("records")) {
        in.enterBlock("item");
        in.enterList("chunk");
        if constexpr (kVirtual) {
            while (!in.isEndOfGroup("chunk")) {
                in.enterGroup("item");
                sum += in.deserializeInt(4);
                in.deserializeFloat(8);
                visitor.namedValue("n", name);
                in.exitGroup("item", GroupType::Group);
            }
        } else {
            while (!in.isEndOfGroupInline("chunk")) {
                in.enterGroupInline("item");
                sum += in.deserializeIntInline(4);
                in.deserializeFloatInline(8);
                visitor.namedValue("n", name);
                in.exitGroupInline("item", GroupType::Group);
            }
        }
        in.exitGroup("chunk", GroupType::List);
        in.exitGroup("item", GroupType::Block);
    }
    in.exitGroup("records", GroupType::List);
    return sum;
}

constexpr int64_t kBinaryRecordBytes = 4 + 8 + 5;

void BM_BinaryWriteRead(benchmark::State& state) {
    const int64_t records = state.range(0) * 1000000 / kBinaryRecordBytes;
    int64_t bytes = 0;
    double writeSeconds = 0, readSeconds = 0;
    for (auto _ : state) {
        Io::ArrayOutputStream stream;
        auto t0 = std::chrono::steady_clock::now();
        {
            BinarySerializer out(stream);
            writeTree(out, records);
        }
        auto t1 = std::chrono::steady_clock::now();
        bytes = stream.data().size();
        Io::MemoryInputStream input(stream.data().data(), bytes);
        BinaryDeserializer in(input, bytes);
        benchmark::DoNotOptimize(readTree(in));
        auto t2 = std::chrono::steady_clock::now();
        writeSeconds += std::chrono::duration<double>(t1 - t0).count();
        readSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double mb = double(bytes) * double(state.iterations()) / 1e6;
    state.counters["write_MBps"] = mb / writeSeconds;
    state.counters["read_MBps"] = mb / readSeconds;
    state.counters["peak_MB"] = peakMb();
}
BENCHMARK(BM_BinaryWriteRead)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_XmlWriteRead(benchmark::State& state) {
    const int64_t records = state.range(0) * 1000000 / 60; // about 60 bytes of XML per record
    int64_t bytes = 0;
    double writeSeconds = 0, readSeconds = 0;
    for (auto _ : state) {
        Io::ArrayOutputStream stream;
        auto t0 = std::chrono::steady_clock::now();
        {
            XmlSerializer out(stream, String(u"doc"));
            writeTree(out, records);
            out.finalize();
        }
        auto t1 = std::chrono::steady_clock::now();
        bytes = stream.data().size();
        Io::MemoryInputStream input(stream.data().data(), bytes);
        XmlDeserializer in(input);
        benchmark::DoNotOptimize(readTree(in));
        in.finalize();
        auto t2 = std::chrono::steady_clock::now();
        writeSeconds += std::chrono::duration<double>(t1 - t0).count();
        readSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double mb = double(bytes) * double(state.iterations()) / 1e6;
    state.counters["write_MBps"] = mb / writeSeconds;
    state.counters["read_MBps"] = mb / readSeconds;
    state.counters["peak_MB"] = peakMb();
}
BENCHMARK(BM_XmlWriteRead)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);

// Trees written once for the read benchmarks below: 60 MB, or the size in
// MB that NORIX_BENCH_READ_TREE_MB gives (a small tree keeps a run under
// callgrind short).
const int64_t kReadTreeMb = [] {
    const char* mb = std::getenv("NORIX_BENCH_READ_TREE_MB");
    const long value = mb != nullptr ? std::strtol(mb, nullptr, 10) : 0;
    return value > 0 ? int64_t(value) : int64_t(60);
}();

const Stack<std::byte>& binaryTree() {
    static const Stack<std::byte> bytes = [] {
        Io::ArrayOutputStream stream;
        {
            BinarySerializer out(stream);
            writeTree(out, kReadTreeMb * 1000000 / kBinaryRecordBytes);
        }
        return stream.takeData();
    }();
    return bytes;
}

const Stack<std::byte>& xmlTree() {
    static const Stack<std::byte> bytes = [] {
        Io::ArrayOutputStream stream;
        {
            XmlSerializer out(stream, String(u"doc"));
            writeTree(out, kReadTreeMb * 1000000 / 30); // about 35 bytes of XML per record
            out.finalize();
        }
        return stream.takeData();
    }();
    return bytes;
}

void setBytes(benchmark::State& state, int64_t bytes) {
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    state.counters["MB"] = double(bytes) / 1e6;
}

void BM_BinaryRead(benchmark::State& state) {
    const Stack<std::byte>& bytes = binaryTree();
    for (auto _ : state) {
        Io::MemoryInputStream input(bytes.begin(), bytes.size());
        BinaryDeserializer in(input, bytes.size());
        benchmark::DoNotOptimize(readTree(in));
    }
    setBytes(state, bytes.size());
}
BENCHMARK(BM_BinaryRead)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The same read through virtual calls only, as a caller that does not use
// the inline reads sees it.
void BM_BinaryReadVirtual(benchmark::State& state) {
    const Stack<std::byte>& bytes = binaryTree();
    for (auto _ : state) {
        Io::MemoryInputStream input(bytes.begin(), bytes.size());
        BinaryDeserializer in(input, bytes.size());
        benchmark::DoNotOptimize(readTree<true>(in));
    }
    setBytes(state, bytes.size());
}
BENCHMARK(BM_BinaryReadVirtual)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_MemcpySameBytes(benchmark::State& state) {
    const Stack<std::byte>& bytes = binaryTree();
    std::vector<std::byte> copy(size_t(bytes.size()));
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.begin(), size_t(bytes.size()));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, bytes.size());
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_XmlRead(benchmark::State& state) {
    const Stack<std::byte>& bytes = xmlTree();
    for (auto _ : state) {
        Io::MemoryInputStream input(bytes.begin(), bytes.size());
        XmlDeserializer in(input);
        benchmark::DoNotOptimize(readTree(in));
        in.finalize();
    }
    setBytes(state, bytes.size());
}
BENCHMARK(BM_XmlRead)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Expat over the same document in one buffer, with element and text
// handlers that build nothing.
void BM_ExpatSameBytes(benchmark::State& state) {
    const Stack<std::byte>& bytes = xmlTree();
    int64_t events = 0;
    for (auto _ : state) {
        XML_Parser parser = XML_ParserCreate("UTF-8");
        XML_SetUserData(parser, &events);
        XML_SetElementHandler(
            parser, [](void* user, const XML_Char*, const XML_Char**) { ++*static_cast<int64_t*>(user); },
            [](void*, const XML_Char*) {});
        XML_SetCharacterDataHandler(parser, [](void*, const XML_Char*, int) {});
        if (XML_Parse(parser, reinterpret_cast<const char*>(bytes.begin()), int(bytes.size()), 1) != XML_STATUS_OK)
            state.SkipWithError("expat refused the document");
        XML_ParserFree(parser);
    }
    benchmark::DoNotOptimize(events);
    setBytes(state, bytes.size());
}
BENCHMARK(BM_ExpatSameBytes)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Expat over the same document fed as the reader feeds it, 16384 bytes at
// a time: fed so, expat counts lines and columns over every byte at the end
// of each buffer, which a document parsed as one final buffer skips. Its
// speed is what a reader of this feed could reach with no work of its own.
void BM_ExpatSameBytesIn16KiBFeeds(benchmark::State& state) {
    const Stack<std::byte>& bytes = xmlTree();
    int64_t events = 0;
    for (auto _ : state) {
        XML_Parser parser = XML_ParserCreate("UTF-8");
        XML_SetUserData(parser, &events);
        XML_SetElementHandler(
            parser, [](void* user, const XML_Char*, const XML_Char**) { ++*static_cast<int64_t*>(user); },
            [](void*, const XML_Char*) {});
        XML_SetCharacterDataHandler(parser, [](void*, const XML_Char*, int) {});
        const auto* data = reinterpret_cast<const char*>(bytes.begin());
        const int64_t size = bytes.size();
        for (int64_t at = 0; at < size; at += 16384) {
            const int n = int(std::min<int64_t>(16384, size - at));
            if (XML_Parse(parser, data + at, n, at + n == size) != XML_STATUS_OK) {
                state.SkipWithError("expat refused the document");
                break;
            }
        }
        XML_ParserFree(parser);
    }
    benchmark::DoNotOptimize(events);
    setBytes(state, bytes.size());
}
BENCHMARK(BM_ExpatSameBytesIn16KiBFeeds)->Unit(benchmark::kMillisecond)->MinTime(1.0);

struct Forward final : Io::SeekableBinaryOutputStream {
    explicit Forward(Io::ArrayOutputStream& t) : to(t) {}
    void flush() override {}
    void writeImpl(const void* d, int64_t n) override { to.write(d, n); }
    int64_t tellp() const override { return to.tellp(); }
    void seekpImpl(int64_t o, Io::SeekOrigin origin) override { to.seekpImpl(o, origin); }
    Io::ArrayOutputStream& to;
};

// The same bytes through a deflated container stream and through zlib's compress2/uncompress.
void BM_ContainerStreamVsZlib(benchmark::State& state) {
    std::vector<uint8_t> data(size_t(state.range(0)) * 1000000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t((i * 2654435761u) >> 27);
    double containerSeconds = 0, zlibSeconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        Io::ArrayOutputStream file;
        BinaryContainer container(AutoPtr<Io::SeekableBinaryOutputStream>(new Forward(file)));
        auto stream = container.getDataStreamList().addStream(Io::Path(String(u"s")));
        stream->openForWriting(BinaryContainer::Compression::Deflate)->write(data.data(), int64_t(data.size()));
        container.finalize();
        Stack<std::byte> copy = file.takeData();
        BinaryContainer back(AutoPtr<Io::SeekableBinaryInputStream>(new Io::ArrayInputStream(std::move(copy))));
        auto in = back.getDataStreamList().getStream(1)->openForReading();
        std::vector<uint8_t> out(data.size());
        benchmark::DoNotOptimize(in->read(out.data(), int64_t(out.size())));
        auto t1 = std::chrono::steady_clock::now();
        uLongf packedSize = compressBound(uLong(data.size()));
        std::vector<uint8_t> packed(packedSize);
        compress2(packed.data(), &packedSize, data.data(), uLong(data.size()), Z_DEFAULT_COMPRESSION);
        uLongf plainSize = uLongf(out.size());
        uncompress(out.data(), &plainSize, packed.data(), packedSize);
        auto t2 = std::chrono::steady_clock::now();
        containerSeconds += std::chrono::duration<double>(t1 - t0).count();
        zlibSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double mb = double(data.size()) * double(state.iterations()) / 1e6;
    state.counters["container_MBps"] = mb / containerSeconds;
    state.counters["zlib_MBps"] = mb / zlibSeconds;
    state.counters["ratio"] = zlibSeconds / containerSeconds;
}
BENCHMARK(BM_ContainerStreamVsZlib)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

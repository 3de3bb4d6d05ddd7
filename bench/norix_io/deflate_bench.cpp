// Deflate and inflate throughput of the deflate streams at level 6 against a
// plain zlib loop and `pigz -p1 -6 -z` on the same 32 MB; the MB/s of each
// row and their ratio is the comparison (all run in one process).

#include <string>
#include <zlib.h>

#include "BenchFiles.h"
#include "NorixLib/io/DeflateStream.h"
#include "NorixLib/io/MemoryStream.h"

namespace {

// Measures compression and decompression of one sample held in memory, through the library's
// streams, through direct zlib calls and through an outside command. The in-process rows build
// their stream state anew in each iteration, so setup and teardown are timed. Every row counts
// kSize uncompressed bytes, in the inflate rows too, which keeps the rates comparable. 32 << 20 is
// 33554432 bytes.
constexpr size_t kSize = 32 << 20;

// Drops the data and keeps only its length, so neither a growing buffer nor a disk adds to the
// deflate time.
struct CountingSink : Norix::Io::BinaryOutputStream {
    int64_t bytes = 0;
    void flush() override {}
    void writeImpl(const void*, int64_t n) override { bytes += n; }
};

std::string zlibCompressed(const std::string& data) {
    // compressBound gives the worst-case length, so the buffer is large enough for any input of
    // this size. compress2 then replaces size with the length actually written, and the resize
    // trims to it.
    uLongf size = compressBound(uLong(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()), 6);
    out.resize(size);
    return out;
}

void DeflateStreams(benchmark::State& state) {
    const std::string& data = NorixBench::sample(kSize);
    for (auto _ : state) {
        Norix::Io::DeflateOutputStream out(Norix::AutoPtr<Norix::Io::BinaryOutputStream>(new CountingSink));
        out.write(data.data(), int64_t(data.size()));
        // Closing is inside the loop, so the work of ending the stream is timed as well.
        benchmark::DoNotOptimize(out.close());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kSize));
}

void DeflateZlibLoop(benchmark::State& state) {
    const std::string& data = NorixBench::sample(kSize);
    std::string out(131072, '\0');
    for (auto _ : state) {
        z_stream z{};
        deflateInit(&z, 6);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        z.avail_in = uInt(data.size());
        int result;
        // All input is offered at once with Z_FINISH. deflate returns Z_OK while it still needs
        // output room and Z_STREAM_END when done, which ends the loop. Each round overwrites the
        // same 128 KB buffer.
        do {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = uInt(out.size());
            result = deflate(&z, Z_FINISH);
        } while (result == Z_OK);
        deflateEnd(&z);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kSize));
}

void DeflatePigz(benchmark::State& state) {
    if (!NorixBench::haveTool("pigz")) return state.SkipWithError("pigz is not installed");
    const std::string& file = NorixBench::fileWith("deflate.in", kSize);
    NorixBench::timeCommand(state, "pigz -p1 -6 -z -c '" + file + "' > /dev/null", int64_t(kSize));
}

void InflateStreams(benchmark::State& state) {
    // Packed once and kept, since the benchmark function may be called several times; this happens
    // outside the timed loop.
    static const std::string packed = zlibCompressed(NorixBench::sample(kSize));
    std::string buffer(1 << 20, '\0');
    for (auto _ : state) {
        // The input stream is given the address of packed, which as a static outlives every stream
        // made here.
        Norix::Io::DeflateInputStream in(Norix::AutoPtr<Norix::Io::BinaryInputStream>(
            new Norix::Io::MemoryInputStream(packed.data(), int64_t(packed.size()))));
        // A result of zero or less ends the loop. With a 1 MB buffer, 32 MB takes at least 32
        // reads.
        while (in.read(buffer.data(), int64_t(buffer.size())) > 0) {
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kSize));
}

void InflateZlibLoop(benchmark::State& state) {
    static const std::string packed = zlibCompressed(NorixBench::sample(kSize));
    std::string out(1 << 20, '\0');
    for (auto _ : state) {
        z_stream z{};
        inflateInit(&z);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
        z.avail_in = uInt(packed.size());
        int result;
        do {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = uInt(out.size());
            result = inflate(&z, Z_NO_FLUSH);
        } while (result == Z_OK);
        inflateEnd(&z);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kSize));
}

void InflatePigz(benchmark::State& state) {
    if (!NorixBench::haveTool("pigz")) return state.SkipWithError("pigz is not installed");
    const std::string file = NorixBench::scratch("deflate.z");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // command reads it.
    std::ofstream(file, std::ios::binary) << zlibCompressed(NorixBench::sample(kSize));
    NorixBench::timeCommand(state, "pigz -p1 -d -z -c '" + file + "' > /dev/null", int64_t(kSize));
}

} // namespace

BENCHMARK(DeflateStreams)->Unit(benchmark::kMillisecond);
BENCHMARK(DeflateZlibLoop)->Unit(benchmark::kMillisecond);
// Manual time takes the wall clock measured by timeCommand, because the work happens in a child
// process. It includes starting that process.
BENCHMARK(DeflatePigz)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(InflateStreams)->Unit(benchmark::kMillisecond);
BENCHMARK(InflateZlibLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(InflatePigz)->Unit(benchmark::kMillisecond)->UseManualTime();

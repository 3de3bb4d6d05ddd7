// Reading hostile container directories: a deflated directory of N one-byte
// stream headers (the argument), the same in a container padded to N bytes,
// and one stream header of N records stored in descending id order. Reports the file's size, the time to read the
// directory (or to refuse it) and the growth of the peak resident memory.
// Run one benchmark per process (--benchmark_filter) for a clean peak.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/BinaryContainer.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"

using namespace Norix;
using Bytes = std::vector<uint8_t>;

namespace {

double peakMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void putVarint(Bytes& out, int64_t value) {
    uint8_t bytes[9];
    const int32_t n = Detail::encodeVarint(value, bytes);
    out.insert(out.end(), bytes, bytes + n);
}

void put64(Bytes& out, int64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(uint8_t(uint64_t(value) >> (8 * i)));
}

/// zlib stream of `prefix` followed by `zeros` zero bytes, deflated in chunks.
Bytes deflated(const Bytes& prefix, int64_t zeros) {
    z_stream z{};
    deflateInit(&z, 9);
    Bytes out;
    std::vector<uint8_t> chunk(1 << 20, 0);
    std::vector<uint8_t> buffer(1 << 16);
    const auto pump = [&](const uint8_t* data, size_t n, int flush) {
        z.next_in = const_cast<uint8_t*>(data);
        z.avail_in = unsigned(n);
        do {
            z.next_out = buffer.data();
            z.avail_out = unsigned(buffer.size());
            deflate(&z, flush);
            out.insert(out.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
        } while (z.avail_out == 0);
    };
    pump(prefix.data(), prefix.size(), Z_NO_FLUSH);
    for (int64_t left = zeros; left > 0; left -= int64_t(chunk.size())) {
        pump(chunk.data(), size_t(std::min<int64_t>(left, int64_t(chunk.size()))), Z_NO_FLUSH);
    }
    pump(nullptr, 0, Z_FINISH);
    deflateEnd(&z);
    return out;
}

/// A container whose directory content is `content` (deflated when asked,
/// declaring `inflated` bytes), after `padding` bytes of stream data.
Bytes container(const Bytes& content, bool deflate, int64_t inflated, int64_t padding = 0) {
    Bytes file = {'t', 'a', 'm', 's', 'o', 0x00, 0xFF, 0x00, 1, 0, 0, 0, 0, 0};
    file.resize(size_t(256 + padding), 0xFF);
    const int64_t directoryOffset = 256 + padding + int64_t(content.size());
    Bytes header = {deflate ? uint8_t(2) : uint8_t(1), 0x01, 0x00, 16};
    put64(header, 256 + padding);
    put64(header, int64_t(content.size()));
    if (deflate) {
        header.insert(header.end(), {0x02, 0x00, 9, 1});
        put64(header, inflated);
    }
    Bytes offsets;
    put64(offsets, directoryOffset);
    put64(offsets, int64_t(header.size()));
    put64(offsets, 0);
    put64(offsets, 0);
    std::memcpy(file.data() + 16, offsets.data(), offsets.size());
    file.insert(file.end(), content.begin(), content.end());
    file.insert(file.end(), header.begin(), header.end());
    return file;
}

/// A directory of `streams` stream headers without records, after `padding`
/// bytes of stream data.
Bytes emptyStreams(int64_t streams, int64_t padding = 0) {
    Bytes prefix;
    put64(prefix, 1);
    putVarint(prefix, streams);
    const int64_t inflated = int64_t(prefix.size()) + streams;
    return container(deflated(prefix, streams), true, inflated, padding);
}

/// Stream headers of 60,000 unknown records each (ids from 0xFFFF down), `records` in all, every
/// header in descending id order.
Bytes descendingRecords(int64_t records) {
    constexpr int64_t kPerStream = 60000;
    const int64_t streams = (records + kPerStream - 1) / kPerStream;
    Bytes content;
    put64(content, 1);
    putVarint(content, streams);
    for (int64_t s = 0; s < streams; ++s) {
        const int64_t n = std::min(kPerStream, records - s * kPerStream);
        putVarint(content, n);
        uint16_t id = 0xFFFF;
        for (int64_t i = 0; i < n; ++i, --id) {
            if (id == 0x8002 || id == 0x4001) {
                id -= id == 0x8002 ? 2 : 1; // past the known records
            }
            content.insert(content.end(), {uint8_t(id), uint8_t(id >> 8), 0x00});
        }
    }
    return container(content, false, 0);
}

void readDirectory(benchmark::State& state, const Bytes& file) {
    const double before = peakMb();
    double seconds = 0;
    bool refused = false;
    for (auto _ : state) {
        Stack<std::byte> copy;
        copy.resize(int32_t(file.size()));
        std::memcpy(copy.begin(), file.data(), file.size());
        const auto start = std::chrono::steady_clock::now();
        try {
            BinaryContainer c(AutoPtr<Io::SeekableBinaryInputStream>(new Io::ArrayInputStream(std::move(copy))));
            benchmark::DoNotOptimize(c.getDataStreamList().size());
        } catch (const Exception&) {
            refused = true;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["file_KB"] = double(file.size()) / 1024.0;
    state.counters["seconds"] = seconds / double(state.iterations());
    state.counters["peak_growth_MB"] = peakMb() - before;
    state.counters["refused"] = refused ? 1 : 0;
}

void BM_ContainerDirectoryOfEmptyStreams(benchmark::State& state) {
    readDirectory(state, emptyStreams(state.range(0)));
}
BENCHMARK(BM_ContainerDirectoryOfEmptyStreams)
    ->Arg(60000)
    ->Arg(10000000)
    ->Arg(100000000)
    ->Arg(2000000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// As many empty stream headers as the container has bytes, in a container
// padded to that size.
void BM_ContainerPaddedDirectoryOfEmptyStreams(benchmark::State& state) {
    readDirectory(state, emptyStreams(state.range(0), state.range(0)));
}
BENCHMARK(BM_ContainerPaddedDirectoryOfEmptyStreams)
    ->Arg(1 << 20)
    ->Arg(16 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The most empty stream headers the padded container is let hold (a stream
// counts 160 bytes of the 8 times the container's size its directory may take).
void BM_ContainerPaddedDirectoryAtItsLimit(benchmark::State& state) {
    readDirectory(state, emptyStreams(state.range(0) * 8 / 160 - 16, state.range(0)));
}
BENCHMARK(BM_ContainerPaddedDirectoryAtItsLimit)->Arg(16 << 20)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ContainerStreamHeaderDescending(benchmark::State& state) {
    readDirectory(state, descendingRecords(state.range(0)));
}
BENCHMARK(BM_ContainerStreamHeaderDescending)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

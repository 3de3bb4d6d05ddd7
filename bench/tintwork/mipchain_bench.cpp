// Level chains: an image's whole mip-map chain built by ImageTexture (grey
// scan, then every level filtered), in bytes of level 0 per second, on one
// and on two worker threads.
//
// The peer is OpenImageIO's oiiotool halving the same image level by level
// with a box filter, timed by its own statistics (no file I/O counted):
//   oiiotool --threads N --runstats in.tif --resize:filter=box 1024x1024
//       --resize:filter=box 512x512 ... --resize:filter=box 1x1 -o out.tif (one line)

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "NorixLib/thread/Scheduler.h"
#include "Tintwork/Startup.h"
#include "Tintwork/TextureMap/ImageTexture.h"

namespace {

using namespace Norix;

constexpr int32_t kSide = 2048;

void library() {
    static const bool started = [] {
        Tintwork::startup();
        return true;
    }();
    (void)started;
}

Scheduler& workers(int count) {
    static Scheduler one(String(u"bench.one"), SchedulerWorkerThreadPriority(0), 1);
    static Scheduler two(String(u"bench.two"), SchedulerWorkerThreadPriority(0), 2);
    return count == 1 ? one : two;
}

std::vector<uint8_t> pixels(size_t bytes) {
    std::vector<uint8_t> out(bytes);
    uint32_t seed = 1;
    for (uint8_t& b : out) {
        seed = seed * 1103515245u + 12345u;
        b = uint8_t(seed >> 16);
    }
    return out;
}

void chain(benchmark::State& state, Image::PixelFormat format) {
    library();
    Image::Descriptor descriptor;
    descriptor.size = {kSide, kSide};
    descriptor.pixelFormat = format;
    const std::vector<uint8_t> source = pixels(size_t(descriptor.requiredBufferSize()));
    Scheduler& scheduler = workers(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        ImageBuffer buffer = ImageBuffer::uninitialised(int64_t(source.size()));
        std::memcpy(buffer.data(), source.data(), source.size());
        state.ResumeTiming();
        const ImageTexture texture(Image(descriptor, std::move(buffer)), ColorSpaceId(String(u"raw")), scheduler);
        benchmark::DoNotOptimize(texture.levels().back().data.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

void ChainRgb8(benchmark::State& state) { chain(state, Image::PixelFormat::RgbByte); }
void ChainRgbaFloat(benchmark::State& state) { chain(state, Image::PixelFormat::RgbaFloat); }
BENCHMARK(ChainRgb8)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ChainRgbaFloat)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// Colour-mapping pipelines on a 4K RGBA float image, one thread each side:
// SimpleExposure -> WhiteBalance -> LinearToSrgb mapped in 64 x 64 buckets
// against an OpenColorIO CPU processor applying the same per-channel scale
// and 1/2.2 exponent to the packed image (target 1.5x); the default
// pipeline's cost per pixel on one thread and on all of them.

#include <OpenColorIO/OpenColorIO.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "NorixLib/utility/Spectral.h"
#include "Tintwork/Startup.h"
#include "Tintwork/colorMappingOperators/ColorMappingPipeline.h"
#include "Tintwork/colorMappingOperators/ExposureOperators.h"
#include "Tintwork/colorMappingOperators/GradingOperators.h"

namespace {

namespace OCIO = OCIO_NAMESPACE;
using namespace Norix;

// At these sizes the image splits into 60 columns and 34 rows of buckets; 2160 / 64 is 33.75, so
// the last row is 48 pixels high.
constexpr int kWidth = 3840, kHeight = 2160, kBucket = 64;
constexpr float kExposure = 0.5f, kTemperature = 5000.0f;

struct Library {
    Library() { Tintwork::startup(); }
    ~Library() { Tintwork::shutdown(); }
};
// The static is built on the first call and destroyed at program exit, so startup runs once
// however many cases call this.
void library() { static Library started; }

std::vector<Rgb> image() {
    std::vector<Rgb> pixels(size_t(kWidth) * kHeight);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // v climbs from 0 to 1 over 97 pixels. As 3840 % 97 is 57, a row starts 57 steps further
        // on than the row above it.
        const float v = float(i % 97) / 96.0f;
        pixels[i] = Rgb{v, 1.0f - v, v * 0.5f, 1.0f};
    }
    return pixels;
}

ColorMappingPipeline exposureBalanceEncode() {
    const ColorMappingPipeline exposure = makeOperator<SimpleExposureOperator>();
    DeclaredData::write(*exposure->getData(), u"simpleExposure", Overridable<float>{kExposure, kExposure, false});
    const ColorMappingPipeline balance = makeOperator<WhiteBalanceOperator>();
    DeclaredData::write(*balance->getData(), u"colorTemperature", kTemperature);
    const ColorMappingPipeline operators[] = {exposure, balance, makeOperator<LinearToSrgbOperator>()};
    // The array order is the order of linking: exposure, balance, then encoding. Preparation
    // follows linking, so callers receive a pipeline they can map with at once.
    ColorMappingPipeline pipeline = linkPipeline(ArrayView<const ColorMappingPipeline>(operators));
    pipeline->prepareForApplication({});
    return pipeline;
}

/// Buckets with index % stride == first.
void mapBuckets(const IColorMappingOperator& pipeline, std::vector<Rgb>& pixels, int first, int stride) {
    const int columns = (kWidth + kBucket - 1) / kBucket;
    const int rows = (kHeight + kBucket - 1) / kBucket;
    // Callers that share a stride and take the firsts 0 to stride - 1 divide the 2040 buckets
    // without overlap, so they write separate pixels and need no lock. A stride of 0 would never
    // end the loop.
    for (int index = first; index < columns * rows; index += stride) {
        const int x0 = (index % columns) * kBucket;
        const int y0 = (index / columns) * kBucket;
        const Bucket bucket{{x0, y0}, {std::min(x0 + kBucket, kWidth), std::min(y0 + kBucket, kHeight)}};
        // The view starts at the bucket's top-left pixel inside the full image and steps down by
        // kWidth, so mapping works in place.
        const BitmapView<Rgb> view{pixels.data() + size_t(y0) * kWidth + x0, bucket.to.x - x0, bucket.to.y - y0, kWidth};
        pipeline.map(bucket, Pixel{1, 1}, view);
    }
}

void PipelineBuckets(benchmark::State& state) {
    library();
    const ColorMappingPipeline pipeline = exposureBalanceEncode();
    std::vector<Rgb> pixels = image();
    for (auto _ : state) {
        mapBuckets(*pipeline, pixels, 0, 1);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(PipelineBuckets)->Unit(benchmark::kMillisecond);

void OcioScaleExponent(benchmark::State& state) {
    const Rgb balance = colorAdaptation(kTemperature, 6500.0f);
    // An exposure of 0.5 gives 2^0.5, about 1.414. Alpha is scaled by this factor alone, the
    // colours also by their balance.
    const double k = std::exp2(double(kExposure));
    const double scale[4] = {k * balance.r, k * balance.g, k * balance.b, k};
    auto matrix = OCIO::MatrixTransform::Create();
    double m44[16] = {};
    // i * 5 reaches elements 0, 5, 10 and 15, the diagonal of the 4 x 4 matrix.
    for (int i = 0; i < 4; ++i) m44[i * 5] = scale[i];
    matrix->setMatrix(m44);
    auto exponent = OCIO::ExponentTransform::Create();
    const double e = 1.0 / 2.2;
    const double exponents[4] = {e, e, e, e};
    exponent->setValue(exponents);
    exponent->setDirection(OCIO::TRANSFORM_DIR_FORWARD);
    auto group = OCIO::GroupTransform::Create();
    // Transforms apply in the order they are appended: the scale has to come before the exponent,
    // as (k * x)^e differs from k * x^e.
    group->appendTransform(matrix);
    group->appendTransform(exponent);
    auto config = OCIO::Config::CreateRaw();
    const OCIO::ConstCPUProcessorRcPtr processor = config->getProcessor(group)->getOptimizedCPUProcessor(
        OCIO::BIT_DEPTH_F32, OCIO::BIT_DEPTH_F32, OCIO::OPTIMIZATION_DEFAULT);
    std::vector<Rgb> pixels = image();
    // The description points into the vector without copying it, so the pixels must stay where
    // they are while it is in use.
    OCIO::PackedImageDesc desc(&pixels[0].r, kWidth, kHeight, 4);
    for (auto _ : state) {
        processor->apply(desc);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(OcioScaleExponent)->Unit(benchmark::kMillisecond);

/// The default pipeline, on state.range(0) threads (0: all of the machine's).
void DefaultPipeline(benchmark::State& state) {
    library();
    const ColorMappingPipeline pipeline = createDefaultPipeline();
    pipeline->prepareForApplication({});
    std::vector<Rgb> pixels = image();
    // hardware_concurrency may return 0 when the count is unknown; the floor of 1 keeps the stride
    // valid.
    const int threads = state.range(0) > 0 ? int(state.range(0)) : int(std::max(1u, std::thread::hardware_concurrency()));
    for (auto _ : state) {
        std::vector<std::thread> workers;
        // Workers start at share 1 because the calling thread maps share 0 itself; with one thread
        // none is created.
        for (int t = 1; t < threads; ++t) {
            workers.emplace_back([&, t] { mapBuckets(*pipeline, pixels, t, threads); });
        }
        mapBuckets(*pipeline, pixels, 0, threads);
        for (std::thread& worker : workers) worker.join();
        benchmark::DoNotOptimize(pixels.data());
    }
    // The rate is inverted to time per pixel: 8294400 pixels count as 0.0082944, so a 10 ms
    // iteration reports about 1.21 ns.
    state.counters["ns/pixel"] = benchmark::Counter(double(kWidth) * kHeight * 1e-9,
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
    state.counters["threads"] = threads;
}
BENCHMARK(DefaultPipeline)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The level chain: sizes, buffers and the rows of each level run on the
// scheduler (built with -ffp-contract=off, see MipLevelFilter.h).

#include <cmath>

#include "NorixLib/base/StopException.h"
#include "NorixLib/thread/ParallelFor.h"
#include "Tintwork/TextureMap/MipLevelFilter.h"
#include "Tintwork/TextureMap/MipMap.h"

namespace Norix::Detail {
namespace {

using Format = Image::PixelFormat;

template <class Codec>
void buildChain(Stack<MipMap>& levels, const Image::Descriptor& descriptor, Scheduler& scheduler) {
    using Worker = MipLevelGenerationWorker<Codec>;
    Pixel size = descriptor.size;
    if (size.x < 1 || size.y < 1 || levels.isEmpty()) {
        return;
    }
    levels.reserve(int32_t(std::log2(float(std::max(size.x, size.y)))) + 1);
    for (int32_t step = 1; !(size.x == 1 && size.y == 1); ++step) {
        const Pixel next = nextMipLevelSize(size, step);
        const int64_t bytes = descriptor.requiredBufferSize(next);
        levels.emplace(MipMap{bytes >= 1 ? ImageBuffer::uninitialised(bytes) : ImageBuffer(), next, bytes});
        const MipMap& from = levels[levels.size() - 2];
        MipMap& to = levels.back();
        const Worker worker{next.x,
                            next.y,
                            size.x,
                            size.y,
                            from.data.data(),
                            to.data.data(),
                            size.x == 2 * next.x - 1,
                            size.x == 2 * next.x + 1,
                            size.y == 2 * next.y - 1,
                            size.y == 2 * next.y + 1};
        if (to.data.data() != nullptr && from.data.data() != nullptr) {
            if (next.y > 10) {
                parallelFor<int32_t>(0, next.y, 10, TaskPriority::Highest, scheduler, worker);
            } else {
                for (int32_t y = 0; y < next.y; ++y) {
                    const ExecutionStackEntry entry(parallelForTypeId<Worker>(), -2);
                    worker(y);
                }
            }
        }
        size = next;
    }
}

} // namespace

Pixel nextMipLevelSize(Pixel size, int32_t step) {
    auto half = [step](int32_t extent) {
        const float h = float(extent) * 0.5f;
        const float rounded = (step % 2 == 1) ? std::ceil(h) : std::floor(h);
        return std::max(int32_t(rounded), int32_t(1));
    };
    return Pixel{half(size.x), half(size.y)};
}

void generateMipLevels(Stack<MipMap>& levels, const Image::Descriptor& descriptor, Scheduler& scheduler) {
    switch (descriptor.pixelFormat) {
    case Format::RgbByte: return buildChain<IntegerCodec<uint8_t, 3, Rounding::HalfToEven>>(levels, descriptor, scheduler);
    case Format::RgbaByte: return buildChain<IntegerCodec<uint8_t, 4, Rounding::HalfToEven>>(levels, descriptor, scheduler);
    case Format::RgbFloat: return buildChain<FloatCodec<3, false>>(levels, descriptor, scheduler);
    case Format::RgbaFloat: return buildChain<FloatCodec<4, true>>(levels, descriptor, scheduler);
    case Format::MonoByte: return buildChain<IntegerCodec<uint8_t, 1, Rounding::HalfAwayFromZero>>(levels, descriptor, scheduler);
    case Format::MonoFloat: return buildChain<FloatCodec<1, false>>(levels, descriptor, scheduler);
    case Format::Rgbe: return buildChain<RgbeCodec>(levels, descriptor, scheduler);
    case Format::MonoWithAlphaByte:
        return buildChain<IntegerCodec<uint8_t, 2, Rounding::HalfAwayFromZero>>(levels, descriptor, scheduler);
    case Format::MonoWithAlphaFloat: return buildChain<FloatCodec<2, true>>(levels, descriptor, scheduler);
    case Format::MonoWithExp: return buildChain<MonoWithExpCodec>(levels, descriptor, scheduler);
    case Format::RgbShort: return buildChain<IntegerCodec<uint16_t, 3, Rounding::HalfToEven>>(levels, descriptor, scheduler);
    case Format::RgbaShort: return buildChain<IntegerCodec<uint16_t, 4, Rounding::HalfToEven>>(levels, descriptor, scheduler);
    case Format::MonoShort: return buildChain<IntegerCodec<uint16_t, 1, Rounding::HalfAwayFromZero>>(levels, descriptor, scheduler);
    case Format::MonoWithAlphaShort:
        return buildChain<IntegerCodec<uint16_t, 2, Rounding::HalfAwayFromZero>>(levels, descriptor, scheduler);
    default: break;
    }
    throwStopException("Tintwork/TextureMap/ImageTexture", 326);
}

} // namespace Norix::Detail

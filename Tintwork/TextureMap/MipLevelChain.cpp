// The level chain: sizes, buffers and the rows of each level run on the
// scheduler (built with -ffp-contract=off, see MipLevelFilter.h).

#include <cmath>

#include "NorixLib/base/StopException.h"
#include "NorixLib/thread/ParallelFor.h"
#include "Tintwork/TextureMap/MipLevelFilter.h"

namespace Norix {
namespace {

/// The chain's sizes for a level-0 size: each step halves in single
/// precision, rounding up on odd steps and down on even ones (at least 1).
Pixel nextMipLevelSize(Pixel size, int32_t step) {
    // Worked example for an extent of 5: step 1 gives ceil(2.5) = 3, step 2 gives floor(1.5) = 1.
    // The two directions alternate, so the error of halving odd extents does not build up one way.
    auto half = [step](int32_t extent) {
        const float h = float(extent) * 0.5f;
        const float rounded = (step % 2 == 1) ? std::ceil(h) : std::floor(h);
        // An extent already at 1 would fall to 0 on an even step; holding it at 1 lets the longer
        // axis go on shrinking alone.
        return std::max(int32_t(rounded), int32_t(1));
    };
    return Pixel{half(size.x), half(size.y)};
}

} // namespace

// Expects level 0 to be in m_levels already, with its data in memory, because each new level is
// filtered from the one before it.
template <class Codec>
void ImageTexture::generateMipLevels(Scheduler& scheduler) {
    using Worker = MipLevelGenerationWorker<Codec>;
    Stack<MipMap>& levels = m_levels;
    const Image::Descriptor& descriptor = m_descriptor;
    Pixel size = descriptor.size;
    if (size.x < 1 || size.y < 1) {
        return;
    }
    // A capacity estimate, not the level count: 1024 reserves 11, but a width of 3 runs 3, 2, 1
    // while 2 are reserved. An append may therefore move the list, which is why `from` and `to`
    // are taken after emplace.
    levels.reserve(int32_t(std::log2(float(std::max(size.x, size.y)))) + 1);
    for (int32_t step = 1; !(size.x == 1 && size.y == 1); ++step) {
        const Pixel next = nextMipLevelSize(size, step);
        const int64_t bytes = descriptor.requiredBufferSize(next);
        levels.emplace(MipMap{bytes >= 1 ? ImageBuffer::uninitialised(bytes) : ImageBuffer(), next, bytes});
        const MipMap& from = levels[levels.size() - 2];
        MipMap& to = levels.back();
        // The flags come from the sizes, per axis: 7 to 4 rounded up (7 = 2 * 4 - 1), 7 to 3
        // rounded down (7 = 2 * 3 + 1), and 8 to 4 sets neither. An axis resting at 1 counts as
        // rounded up and gives its centre tap the full weight.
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
        // A worker call writes just its own row, so rows may run in any order, but the whole level
        // has to be finished before it becomes the next source.
        if (next.y > 10) {
            parallelFor<int32_t>(0, next.y, 10, TaskPriority::Highest, scheduler, worker);
        } else {
            for (int32_t y = 0; y < next.y; ++y) {
                const Detail::ExecutionStackEntry entry(Detail::parallelForTypeId<Worker>(), -2);
                worker(y);
            }
        }
        size = next;
    }
}

// The fourteen members of the family, one per stored format.
template void ImageTexture::generateMipLevels<Detail::IntegerCodec<uint8_t, 3, Detail::Rounding::HalfToEven>>(Scheduler&);
// The template body lives in this source file, so a new codec needs its own instantiation here to
// link.
template void ImageTexture::generateMipLevels<Detail::IntegerCodec<uint8_t, 4, Detail::Rounding::HalfToEven>>(Scheduler&);
template void ImageTexture::generateMipLevels<Detail::FloatCodec<3, false>>(Scheduler&);
template void ImageTexture::generateMipLevels<Detail::FloatCodec<4, true>>(Scheduler&);
// Ties go away from zero for one and two integer components, to even for three and four: 2.5 is
// stored as 3 here, as 2 above.
template void ImageTexture::generateMipLevels<Detail::IntegerCodec<uint8_t, 1, Detail::Rounding::HalfAwayFromZero>>(Scheduler&);
template void ImageTexture::generateMipLevels<Detail::FloatCodec<1, false>>(Scheduler&);
template void ImageTexture::generateMipLevels<Detail::RgbeCodec>(Scheduler&);
template void ImageTexture::generateMipLevels<Detail::IntegerCodec<uint8_t, 2, Detail::Rounding::HalfAwayFromZero>>(Scheduler&);
template void ImageTexture::generateMipLevels<Detail::FloatCodec<2, true>>(Scheduler&);
template void ImageTexture::generateMipLevels<Detail::MonoWithExpCodec>(Scheduler&);
template void ImageTexture::generateMipLevels<Detail::IntegerCodec<uint16_t, 3, Detail::Rounding::HalfToEven>>(Scheduler&);
template void ImageTexture::generateMipLevels<Detail::IntegerCodec<uint16_t, 4, Detail::Rounding::HalfToEven>>(Scheduler&);
template void ImageTexture::generateMipLevels<Detail::IntegerCodec<uint16_t, 1, Detail::Rounding::HalfAwayFromZero>>(Scheduler&);
template void ImageTexture::generateMipLevels<Detail::IntegerCodec<uint16_t, 2, Detail::Rounding::HalfAwayFromZero>>(Scheduler&);

} // namespace Norix

// The moments of normal and bump maps (built with -ffp-contract=off, like
// the level filter and texel decoding) and their cache.

#include "Tintwork/TextureMap/FilteredNormalsCache.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "NorixLib/geometry/Float4.h"
#include "NorixLib/thread/ParallelFor.h"
#include "NorixLib/thread/Scheduler.h"
#include "Tintwork/ReclaimedAtUnload.h"
#include "Tintwork/Randomization.h"
#include "Tintwork/TextureMap/MipMapManager.h"

namespace Norix::FilteredNormalsCache {
namespace {

// The map holds weak pointers, so a record lives only as long as its users keep it. Dead entries
// stay until a sweep, which runs once the map has grown to sweepAt entries.
struct NormalsGlobals {
    std::mutex mutex;
    std::unordered_map<uint64_t, WeakPtr<CacheRecord>> records;
    size_t sweepAt = 64;
};

Tintwork::Detail::ReclaimedAtUnload<NormalsGlobals> g_globals;

NormalsGlobals& globals() { return g_globals.get(); }

// Zero and minus zero compare equal but differ in their bits, so both are hashed as 0.0; NaN is
// folded into the same value.
uint64_t floatHash(float value) {
    const float canonical = (value == 0.0f || std::isnan(value)) ? 0.0f : value;
    uint32_t bits;
    std::memcpy(&bits, &canonical, 4);
    return fxHash(uint64_t(bits));
}

// The shifts of the running seed make the result depend on the order of the calls.
void combine(uint64_t& seed, uint64_t h) { seed ^= h + 0x9e3779b9ull + (seed << 6) + (seed >> 2); }

/// One computation over level 0 of the source: rows write only their own texels.
class MomentRows {
public:
    // Both outputs need three floats per texel of level 0. The scales turn a height difference
    // between neighbouring texels into a slope over the whole texture width or height.
    MomentRows(const ImageTexture& source, const NormalsOptions& options, float* first, float* second)
        : m_level(source.levels()[0]), m_format(source.descriptor().pixelFormat),
          m_bytesPerPixel(Image::getPixelFormatBytes(m_format)), m_stored(source.texelGamma()), m_options(options),
          m_first(first), m_second(second), m_scaleX(options.strength * float(m_level.size.x)),
          m_scaleY(options.strength * float(m_level.size.y)) {}

    void operator()(int32_t row) const {
        const int32_t width = m_level.size.x;
        for (int32_t i = 0; i < width; ++i) {
            float sx, sy;
            if (m_options.flags & kNormalMap) {
                normalSlope(i, row, sx, sy);
            } else {
                bumpSlope(i, row, sx, sy);
            }
            // Widening to 64 bits before the multiplication keeps the texel offset from
            // overflowing on large images.
            float* f = m_first + (int64_t(row) * width + i) * 3;
            float* s = m_second + (int64_t(row) * width + i) * 3;
            f[0] = sx;
            f[1] = sy;
            f[2] = 0.0f;
            // The second moments are the squares of the two slopes and their product, the terms
            // from which a variance and covariance follow once both textures are averaged.
            s[0] = sx * sx;
            s[1] = sy * sy;
            s[2] = sy * sx;
        }
    }

private:
    RgbAlpha texel(int32_t x, int32_t y) const {
        const uint8_t* p = m_level.data.data() + (int64_t(y) * m_level.size.x + x) * m_bytesPerPixel;
        return decodeTexel(p, m_format, m_options.gamma, m_stored);
    }

    // Decodes a normal, scales its tilt and divides by z. A texel (1, 0.5, 1) with exponent 1 and
    // no flags becomes (0.707, 0, 0.707): strength 1 gives sx = 1, while strength 0.5 gives 0.354
    // / 0.854 = 0.414, because z is scaled too.
    void normalSlope(int32_t i, int32_t row, float& sx, float& sy) const {
        RgbAlpha c = texel(i, row);
        if (m_options.exponent != 1.0f) {
            const Float4 p = powApprox(Float4(c.r, c.g, c.b, c.a), Float4(m_options.exponent));
            c = RgbAlpha{p[0], p[1], p[2], p[3]};
        }
        float x = c.r, y = c.g;
        const float z = c.b;
        // Flips come before the swap, so kFlipX mirrors the red channel even when that value ends
        // up as y. Taking 1 - x here negates the component decoded below.
        if (m_options.flags & kFlipX) x = 1.0f - x;
        if (m_options.flags & kFlipY) y = 1.0f - y;
        if (m_options.flags & kSwapXY) std::swap(x, y);
        float n[3] = {2.0f * x - 1.0f, 2.0f * y - 1.0f, 2.0f * z - 1.0f};
        const float length2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
        // Written as a negation so that a NaN length also takes the flat branch.
        if (!(length2 > 0.0f)) {
            // A texel of (0.5, 0.5, 0.5) has no direction: read it as flat.
            n[0] = n[1] = 0.0f;
            n[2] = 1.0f;
        } else {
            const float inverse = 1.0f / std::sqrt(length2);
            for (float& v : n) v *= inverse;
        }
        n[0] = n[0] * m_options.strength;
        n[1] = n[1] * m_options.strength;
        // Moves z towards 1 as strength falls, so strength 0 yields exactly (0, 0, 1), a flat
        // surface.
        n[2] = (n[2] - 1.0f) * m_options.strength + 1.0f;
        // With z close to zero the division would blow up, so x and y are then used undivided.
        const float k = std::fabs(n[2]) > 1e-6f ? 1.0f / n[2] : 1.0f;
        sx = n[0] * k;
        sy = n[1] * k;
    }

    float height(int32_t x, int32_t y) const {
        constexpr float kThird = 1.0f / 3.0f;
        const RgbAlpha c = texel(x, y);
        return c.r * kThird + c.g * kThird + c.b * kThird;
    }

    // Forward differences, positive where the height falls towards larger coordinates. With
    // strength 1 and width 256, a drop from 0.50 to 0.49 gives 0.01 * 256 = 2.56. The last column
    // and row compare a texel with itself, so their slope in that direction is 0 rather than
    // wrapping round.
    void bumpSlope(int32_t i, int32_t row, float& sx, float& sy) const {
        const float e0 = height(i, row);
        const float ex = height(std::min(i + 1, m_level.size.x - 1), row);
        const float ey = height(i, std::min(row + 1, m_level.size.y - 1));
        sx = (e0 - ex) * m_scaleX;
        sy = (e0 - ey) * m_scaleY;
    }

    // A reference into the source's levels: the texture must stay alive and its level list
    // unchanged while rows run.
    const ImageTexture::MipMap& m_level;
    Image::PixelFormat m_format;
    int32_t m_bytesPerPixel;
    TexelGamma m_stored;
    NormalsOptions m_options;
    float* m_first;
    float* m_second;
    float m_scaleX, m_scaleY;
};

SharedPtr<CacheRecord> computeRecord(ImageTexture& texture, const NormalsOptions& options) {
    if (!texture.isValid()) {
        return nullptr;
    }
    // This must precede the construction of MomentRows, which binds to level 0 and reads its
    // pixels directly.
    if (texture.offloadedLevelCount() > 0) {
        Mutex::Guard guard(texture.mutex());
        MipMapManager::reloadLevels(texture, 0);
    }
    Image::Descriptor descriptor;
    descriptor.size = texture.levels()[0].size;
    descriptor.pixelFormat = Image::PixelFormat::RgbFloat;
    descriptor.gamma = options.gamma;
    // The buffers can start uninitialised because the rows write all three floats of each texel in
    // both.
    ImageBuffer first = ImageBuffer::uninitialised(descriptor.requiredBufferSize());
    ImageBuffer second = ImageBuffer::uninitialised(descriptor.requiredBufferSize());
    const MomentRows rows(texture, options, reinterpret_cast<float*>(first.data()),
                          reinterpret_cast<float*>(second.data()));
    Scheduler& scheduler = Scheduler::highPriorityInstance();
    // Images of up to 10 rows are computed on the calling thread.
    if (descriptor.size.y > 10) {
        Detail::parallelFor<int32_t>(0, descriptor.size.y, 10, TaskPriority::Normal, scheduler, rows);
    } else {
        for (int32_t y = 0; y < descriptor.size.y; ++y) rows(y);
    }
    const ColorSpaceId raw(String(u"raw"));
    auto record = makeSharedPtr<CacheRecord>();
    record->firstMoments = std::make_unique<ImageTexture>(Image(descriptor, std::move(first)), raw, scheduler);
    record->secondMoments = std::make_unique<ImageTexture>(Image(descriptor, std::move(second)), raw, scheduler);
    record->firstMoments->setGamma(options.gamma);
    record->secondMoments->setGamma(options.gamma);
    return record;
}

} // namespace

// Every option that affects the moments has to enter the key; one left out would let two settings
// share a record. The texture counts by its address, so equal pixels in two textures give separate
// records.
uint64_t recordKey(const ImageTexture* texture, const NormalsOptions& options) {
    uint64_t seed = fxHash(uint64_t(reinterpret_cast<uintptr_t>(texture)));
    combine(seed, floatHash(options.gamma));
    combine(seed, floatHash(options.strength));
    combine(seed, fxHash(uint64_t(options.flags)));
    combine(seed, floatHash(options.exponent));
    return seed;
}

SharedPtr<CacheRecord> getOrCreate(const SharedPtr<ImageTexture>& texture, const NormalsOptions& options) {
    if (!texture) {
        return nullptr;
    }
    const uint64_t key = recordKey(texture.get(), options);
    NormalsGlobals& g = globals();
    SharedPtr<CacheRecord> found;
    // Held through the computation, so a second caller with the same key waits and finds the
    // finished record; callers with other keys wait as well. A reload locks the texture's mutex
    // inside this one, which fixes the lock order.
    std::lock_guard lock(g.mutex);
    if (const auto entry = g.records.find(key); entry != g.records.end()) {
        found = entry->second.lock();
        if (found) {
            return found;
        }
    }
    SharedPtr<CacheRecord> record = computeRecord(*texture, options);
    // Replaces an expired entry under the same key. A null record from an invalid texture leaves
    // an entry that is already expired, so the next call tries again.
    g.records[key] = record;
    if (g.records.size() >= g.sweepAt) {
        for (auto it = g.records.begin(); it != g.records.end();) {
            it = it->second.expired() ? g.records.erase(it) : std::next(it);
        }
        // The next sweep waits until the map has doubled: 40 survivors set the limit to 80, 10
        // survivors leave it at 64. This keeps the cost of sweeping small per insertion.
        g.sweepAt = std::max<size_t>(64, 2 * g.records.size());
    }
    return record;
}

// Counts only records that somebody still holds; expired entries add nothing. It shares the mutex
// with getOrCreate and so waits for a computation in progress.
int64_t getMemoryUsage() {
    NormalsGlobals& g = globals();
    std::lock_guard lock(g.mutex);
    int64_t sum = 0;
    for (const auto& [key, weak] : g.records) {
        if (const SharedPtr<CacheRecord> record = weak.lock()) {
            sum += record->firstMoments->getMemoryUsage() + record->secondMoments->getMemoryUsage();
        }
    }
    return sum;
}

} // namespace Norix::FilteredNormalsCache

/*
 * Turns a tangent-space normal colour into a display colour, a bump offset and slope moments for
 * one shading point. evalColor and evalBump both start from decode, so gamma, flips and swap act
 * alike on them, while evalMono passes the slot's own value through. Slope moments take another
 * path, through an evaluator that filtering() makes on demand and whose options carry the same
 * flag word. That evaluator, its factory and its flag are the only state that changes after
 * construction.
 */
#include "Tintwork/maps/NormalMap.h"

#include <bit>
#include <cmath>
#include <utility>

#include "NorixLib/geometry/Float4.h"
#include "Tintwork/TextureMap/FilteredNormalsCache.h"

namespace Norix {
namespace {

Float4 normalised(const Float4& v) { return v / Float4(length3(v)); }

bool isFinite3(const Float4& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// The fourth slope float of a normal map's moments.
const float kSlopeMarker = std::bit_cast<float>(uint32_t(0x7FC00001u));

} // namespace

// With flipG and swapRg set the word is 8 | 2 | 1 = 11.
uint32_t normalMapFlags(const NormalMapSettings& settings) {
    uint32_t flags = 0;
    flags |= settings.flipR ? FilteredNormalsCache::kFlipX : 0u;
    flags |= settings.flipG ? FilteredNormalsCache::kFlipY : 0u;
    flags |= settings.swapRg ? FilteredNormalsCache::kSwapXY : 0u;
    return flags | FilteredNormalsCache::kNormalMap;
}

NormalMapEvaluator::NormalMapEvaluator(const NormalMapSettings& settings, ColorOrMapEvaluator normal,
                                       ColorOrMapEvaluator additionalBump, FilteringFactory filtering)
    : m_normal(std::move(normal)), m_normalMultiplier(settings.normalMultiplier), m_mapChannel(settings.mapChannel),
      m_flags(normalMapFlags(settings)), m_gamma(settings.gammaCorrection),
      m_additionalBump(std::move(additionalBump)), m_additionalBumpMultiplier(settings.additionalBumpMultiplier),
      m_finalMultiplier(settings.finalMultiplier), m_filteringFactory(std::move(filtering)) {}

NormalMapEvaluator::~NormalMapEvaluator() = default;

RgbAlpha NormalMapEvaluator::decode(const IShadeContext& context, MapCache* cache) const {
    RgbAlpha c = m_normal.color(context, cache);
    // A gamma of 1 or NaN leaves the colour untouched; another exponent is applied to alpha as
    // well as to the three colours.
    if (m_gamma != 1.0f && !std::isnan(m_gamma)) {
        const Float4 raised = powApprox(Float4(c.r, c.g, c.b, c.a), Float4(m_gamma));
        c = RgbAlpha{raised[0], raised[1], raised[2], raised[3]};
    }
    // The flips act on the source channels before the swap: with flipR and swapRg, red 0.2 and
    // green 0.7 become 0.8 and 0.7, then X = 0.7 and Y = 0.8. Swapping first would flip the other
    // channel.
    float x = c.r, y = c.g;
    if ((m_flags & FilteredNormalsCache::kFlipX) != 0) {
        x = 1.0f - x;
    }
    if ((m_flags & FilteredNormalsCache::kFlipY) != 0) {
        y = 1.0f - y;
    }
    if ((m_flags & FilteredNormalsCache::kSwapXY) != 0) {
        std::swap(x, y);
    }
    return RgbAlpha{x, y, c.b, c.a};
}

RgbAlpha NormalMapEvaluator::evalColor(const IShadeContext& context, MapCache* cache) const {
    const RgbAlpha d = decode(context, cache);
    // Scales the distance from the flat normal's colour, which is 0.5 for red and green and 1 for
    // blue. With a multiplier of 2, red 0.75 gives (0.5 * 2 + 1) * 0.5 = 1 and blue 0.9 gives
    // (-0.2 * 2 + 2) * 0.5 = 0.8. Nothing is clamped.
    const auto channel = [this](float value, float flat) {
        return ((2.0f * value - flat) * m_normalMultiplier + flat) * 0.5f;
    };
    return RgbAlpha{channel(d.r, 1.0f), channel(d.g, 1.0f), channel(d.b, 2.0f), 1.0f};
}

MonoAlpha NormalMapEvaluator::evalMono(const IShadeContext& context, MapCache* cache) const {
    return m_normal.mono(context, cache);
}

Dir NormalMapEvaluator::evalBump(const IShadeContext& context, MapCache* cache) const {
    const Float4 n = context.getNormal(1);
    const Float4 additional = Float4(m_additionalBumpMultiplier) * m_additionalBump.bump(context, cache);
    const RgbAlpha d = decode(context, cache);
    const Float4 t = normalised(Float4(2.0f * d.r - 1.0f, 2.0f * d.g - 1.0f, 2.0f * d.b - 1.0f, 0.0f));
    Float4 normalPart;
    // A decoded colour of (0.5, 0.5, 0.5) is a zero vector, and normalising it divides by zero;
    // the test then drops the normal map's part and keeps the additional bump.
    if (isFinite3(t)) {
        const Matrix33 base = context.getBumpBase(m_mapChannel);
        const Float4 tangent = normalised(Float4(base.at(0, 0), base.at(1, 0), base.at(2, 0), 0.0f));
        const Float4 bitangent = normalised(Float4(base.at(0, 1), base.at(1, 1), base.at(2, 1), 0.0f));
        // The shading normal stands in for the frame's third axis, and green runs against the
        // bitangent. A flat colour decodes to (0, 0, 1), which lands on n and so adds no offset.
        const Float4 placed = tangent * Float4(t[0]) - bitangent * Float4(t[1]) + n * Float4(t[2]);
        normalPart = (normalised(placed) - n) * Float4(m_normalMultiplier);
    }
    // Both parts are offsets from n, so they can be added before the final multiplier scales them
    // together.
    return Dir(withW((normalised(n + additional) - n + normalPart) * Float4(m_finalMultiplier), 0.0f));
}

const IMapEvaluator* NormalMapEvaluator::filtering() const {
    if (!m_filteringMade.load(std::memory_order_acquire)) {
        const Mutex::Guard guard(m_filteringLock);
        // A second look under the lock, for a thread that waited while another one made the
        // evaluator. The mutex already orders this read, so relaxed is enough.
        if (!m_filteringMade.load(std::memory_order_relaxed)) {
            if (m_filteringFactory) {
                m_filtering = m_filteringFactory();
            }
            // Dropping the factory releases what it captured. A null result counts as made too, so
            // it is not asked for again.
            m_filteringFactory = FilteringFactory();
            m_filteringMade.store(true, std::memory_order_release);
        }
    }
    return m_filtering.get();
}

NormalFilteringData NormalMapEvaluator::evalSlopeMoments(const IShadeContext& context, MapCache* cache) const {
    const IMapEvaluator* filtering = this->filtering();
    // Without filtered normals the result is empty, and the additional bump's moments are not
    // queried either.
    if (filtering == nullptr) {
        return NormalFilteringData{};
    }
    const NormalFilteringData s1 = filtering->evalSlopeMoments(context, cache);
    const NormalFilteringData s2 = m_additionalBump.slopeMoments(context, cache);
    const float k = m_additionalBumpMultiplier;
    const float ku = k * s2.slopes[0], kv = k * s2.slopes[1];
    const float e = 1.0f / std::sqrt(ku * ku + kv * kv + 1.0f);
    const float f = m_finalMultiplier;
    const float slopeU = s2.slopes[0] * e + s1.slopes[0];
    const float slopeV = s2.slopes[1] * e + s1.slopes[1];
    NormalFilteringData out;
    // Slopes scale with the final multiplier and moments with its square: a multiplier of 2
    // doubles the first two slopes and quadruples the moments. The third slope passes through
    // unscaled.
    out.slopes = Float4(slopeU * f, slopeV * f, s1.slopes[2], kSlopeMarker);
    out.moments = (Float4(e * e) * s2.moments + s1.moments) * Float4(f * f);
    return out;
}

} // namespace Norix

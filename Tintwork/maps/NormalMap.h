#pragma once
// The normal map's evaluator: a tangent-space normal colour decoded (gamma,
// red/green flips, then the swap), placed in the tangent frame of a mapping
// channel, added to an optional ordinary bump and scaled. Its slope moments
// come from a filtering evaluator made on the first request (the texture
// map's filtered normals), once, under the evaluator's own lock.

#include <atomic>
#include <cstdint>

#include "NorixLib/base/Function.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/thread/Mutex.h"
#include "Tintwork/Export.h"
#include "Tintwork/maps/MapEvaluator.h"

namespace Norix {

struct NormalMapSettings {
    float normalMultiplier = 1.0f;
    int32_t mapChannel = 0;
    bool flipR = false;
    bool flipG = false;
    bool swapRg = false;
    float gammaCorrection = 1.0f;
    float additionalBumpMultiplier = 1.0f;
    float finalMultiplier = 1.0f;
};

/// The flag word of the filtered-normals options: 1 (a normal map) always,
/// 2 swap, 4 flip red, 8 flip green.
TINTWORK_API uint32_t normalMapFlags(const NormalMapSettings& settings);

class TINTWORK_API NormalMapEvaluator final : public IMapEvaluator {
public:
    /// Makes the slope-moment evaluator; null when there is none. Called at
    /// most once, on the first slope-moment query.
    using FilteringFactory = Function<SharedPtr<const IMapEvaluator>()>;

    NormalMapEvaluator(const NormalMapSettings& settings, ColorOrMapEvaluator normal,
                       ColorOrMapEvaluator additionalBump, FilteringFactory filtering);
    ~NormalMapEvaluator() override;

    /// The decoded normal colour (X, Y, blue, alpha) at the point.
    RgbAlpha decode(const IShadeContext& context, MapCache* cache) const;

    RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const override;
    MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const override;
    Dir evalBump(const IShadeContext& context, MapCache* cache) const override;
    NormalFilteringData evalSlopeMoments(const IShadeContext& context, MapCache* cache) const override;

private:
    const IMapEvaluator* filtering() const;

    ColorOrMapEvaluator m_normal;
    float m_normalMultiplier;
    int32_t m_mapChannel;
    uint32_t m_flags;
    float m_gamma;
    ColorOrMapEvaluator m_additionalBump;
    float m_additionalBumpMultiplier;
    float m_finalMultiplier;
    // Made once: the factory runs under the lock, the flag is set after the
    // pointer, and readers that see the flag read the pointer without it.
    mutable Mutex m_filteringLock;
    mutable FilteringFactory m_filteringFactory;
    mutable SharedPtr<const IMapEvaluator> m_filtering;
    mutable std::atomic<bool> m_filteringMade{false};
};

} // namespace Norix

#pragma once
// The ambient-occlusion map's evaluator: how much of the hemisphere above a
// point geometry within a given distance blocks, from groups of six rays
// the host traces, each attenuated by the transparency of what it meets;
// hits may be ignored by node (an exclude or include list, the same
// object, other objects). The occlusion blends an occluded and an
// unoccluded input.

#include <cstdint>

#include "NorixLib/base/Expected.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/string/String.h"
#include "Tintwork/Export.h"
#include "Tintwork/IncludeExcludeSet.h"
#include "Tintwork/maps/MapEvaluator.h"

namespace Norix {

/// Item names "Outside", "Inside", "Both".
enum class AoNormalMode : int32_t { Outside = 0, Inside = 1, Both = 2 };
/// Item names "Everything", "ExcludeList", "OnlyOtherObjects", "OnlyTheSameObject".
enum class AoOcclusionSource : int32_t { Everything = 0, ExcludeList = 1, OnlyOtherObjects = 2, OnlyTheSameObject = 3 };

struct AoMapSettings {
    int32_t quality = 2;
    float rayDirectionality = 0.0f;
    float colorSpread = 0.0f;
    AoNormalMode normalMode = AoNormalMode::Outside;
    Dir offset;
    float distanceMultiplier = 1.0f;
    AoOcclusionSource occlusionSource = AoOcclusionSource::Everything;
    ExcludedNodes excludeList;
    bool useLegacyColorSpread = false;
};

class TINTWORK_API AoMapEvaluator final : public IMapEvaluator {
public:
    struct Inputs {
        ColorOrMapEvaluator colorOccluded;
        ColorOrMapEvaluator colorUnoccluded;
        ColorOrMapEvaluator distanceMap;
    };
    /// The most groups of six rays one point traces, whatever the stored
    /// quality asks.
    static constexpr int32_t kMaxQuality = 167;

    /// Refuses a normal mode or occlusion source that names no item.
    static Expected<SharedPtr<AoMapEvaluator>, String> create(AoMapSettings settings, Inputs inputs);

    RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const override;
    MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const override;

    /// The occlusion at the point: 0 unoccluded, 1 fully occluded.
    float occlusion(const IShadeContext& context, MapCache* cache) const;
    /// The number of ray groups a point reached with this weight traces.
    int32_t groupCount(const IShadeContext::Float3& weight) const;

    AoMapEvaluator(AoMapSettings settings, Inputs inputs);

private:
    bool ignores(uint64_t id, uint64_t kind, const IShadeContext::NodeId& shaded) const;
    /// The blend of the two inputs by the occlusion; `read` asks an input.
    template <class Result, class Read>
    Result shade(const IShadeContext& context, MapCache* cache, const Read& read) const;
    float visibility(const IShadeContext& context, const PrecisePos& origin, const Dir& direction, float reach,
                     const IShadeContext::NodeId& shaded) const;

    AoMapSettings m_settings;
    Inputs m_inputs;
    int32_t m_quality;
    float m_lobe;
    float m_spread;
};

} // namespace Norix

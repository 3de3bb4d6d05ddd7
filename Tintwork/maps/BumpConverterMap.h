#pragma once
// Turning a scalar map into a bump by finite differences: the shifting shade
// context the source is evaluated through on either side of the point, the
// difference itself (which the checker and noise maps also use for their own
// bump), and the bump converter map's evaluator. The converter's entity fills
// BumpConverterSettings (with "mapChannel" -1 already resolved to the channel
// its input graph uses) and builds the evaluator from them.

#include <cstdint>

#include "NorixLib/base/Optional.h"
#include "Tintwork/Export.h"
#include "Tintwork/OverridableShadeContext.h"
#include "Tintwork/UvMapperEvaluation.h"
#include "Tintwork/maps/MapEvaluator.h"

namespace Norix {

/// Forwards to the wrapped context, with the point shifted by its offsets:
/// uvw (every channel), world position (carried into object space by the
/// wrapped object transform), ray direction, and screen position. The uvw
/// footprint it reports is the size of the uvw offset. Lives on the stack
/// for one bump evaluation.
class TINTWORK_API BumpConverterShadeContext : public OverridableShadeContext {
public:
    explicit BumpConverterShadeContext(const IShadeContext& wrapped) : OverridableShadeContext(wrapped) {}

    Float4 uvwOffset;
    Float4 positionOffset;
    Float4 rayDirectionOffset;
    Vector2 screenOffset{0.0f, 0.0f};

    /// Negates all four offsets.
    void negateOffsets();

    Ray getRay() const override;
    PrecisePos getPosition(bool objectSpace) const override;
    Pos getUvw(int32_t channel) const override;
    Dir getDUvw(int32_t channel) const override;
    Vector2 unprojectPoint(const Optional<PrecisePos>& position, UnprojectPoint mode) const override;
};

/// The finite-difference bump of source's mono value at the point, in the
/// given uvw channel, scaled by 0.01 x multiplier. The step that shifts the
/// point is the channel's uvw footprint times the pixel size times blurring;
/// with a mapper, the differences are divided by its uvw footprint over the
/// divisor instead of by that step.
TINTWORK_API Dir finiteDifferenceBump(const IShadeContext& context, const IMapEvaluator& source, int32_t channel,
                                      float multiplier, float blurring, const UvMapperEvaluation* mapper,
                                      float divisor);

/// The bump of an evaluator's own mono values through its mapper: the
/// mapper's channel, strength in the place of the multiplier, blurring 1.
TINTWORK_API Dir mapperBump(const IShadeContext& context, const IMapEvaluator& source,
                            const UvMapperEvaluation& mapper, float strength, float divisor);

/// The bump converter map's settings ("mapChannel" resolved, "multiplier",
/// "blurring").
struct BumpConverterSettings {
    int32_t mapChannel = 0;
    float multiplier = 1.0f;
    float blurring = 1.0f;
};

/// Passes its source's colour and mono through and makes a bump of the mono
/// value. A source without a map makes the converter constant.
class TINTWORK_API BumpConverterEvaluator final : public IMapEvaluator {
public:
    BumpConverterEvaluator(ColorOrMapEvaluator source, const BumpConverterSettings& settings)
        : m_source(std::move(source)), m_channel(settings.mapChannel), m_multiplier(settings.multiplier),
          m_blurring(settings.blurring) {}

    /// The source's constants when it has no map.
    Optional<MapConstant> constant() const;

    RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const override;
    MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const override;
    Dir evalBump(const IShadeContext& context, MapCache* cache) const override;

private:
    ColorOrMapEvaluator m_source;
    int32_t m_channel;
    float m_multiplier;
    float m_blurring;
};

} // namespace Norix

/*
 * Declares the properties a user can store for the mapping randomizer and the two steps that lead
 * from them to an evaluator. The defaults in Data match those of MappingRandomizerSettings, so a
 * default-made settings struct and a new entity describe the same neutral mapping. The public
 * getSettings gives callers the values alone, while getEvaluatorImpl adds the input.
 */
#pragma once
// The mapping randomizer entity: its Data (the input, the nested
// Randomization, the nine randomised ranges, the scale lock and the tiling
// settings) and the evaluator of MappingRandomizerMap.h built once from it.

#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "NorixLib/utility/Curve.h"
#include "Tintwork/Export.h"
#include "Tintwork/IMap.h"
#include "Tintwork/Randomization.h"
#include "Tintwork/RandomizedParam.h"
#include "Tintwork/maps/MapEntity.h"
#include "Tintwork/maps/MappingRandomizerMap.h"

namespace Norix {

class TINTWORK_API MappingRandomizerMap : public IMap {
public:
    using Evaluator = MappingRandomizerEvaluator;
    // The quoted names are the keys that getSettings and the editor notes look up, so renaming one
    // here means renaming it there too. The initialisers can use kZero and kOne, declared further
    // down, because default member initialisers see the complete class.
    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<ColorOrMap> input{"input"};
        DataObjects::ObjectPropertyDeclaration<Randomization> randomization{"randomization"};
        DataObjects::PropertyDeclaration<RandomizedParam> offsetU{"offset_u", kZero};
        DataObjects::PropertyDeclaration<RandomizedParam> offsetV{"offset_v", kZero};
        DataObjects::PropertyDeclaration<RandomizedParam> offsetW{"offset_w", kZero};
        DataObjects::PropertyDeclaration<RandomizedParam> rotationU{"rotation_u", kZero};
        DataObjects::PropertyDeclaration<RandomizedParam> rotationV{"rotation_v", kZero};
        DataObjects::PropertyDeclaration<RandomizedParam> rotationW{"rotation_w", kZero};
        DataObjects::PropertyDeclaration<RandomizedParam> scaleU{"scale_u", kOne};
        DataObjects::PropertyDeclaration<RandomizedParam> scaleV{"scale_v", kOne};
        DataObjects::PropertyDeclaration<RandomizedParam> scaleW{"scale_w", kOne};
        DataObjects::PropertyDeclaration<bool> scaleLock{"scale_lock", false};
        DataObjects::PropertyDeclaration<float> tilingCount{"tiling_count", 1.0f, 1.0f, 10000.0f};
        DataObjects::PropertyDeclaration<bool> tilingStochastic{"tiling_stochastic", false};
        DataObjects::PropertyDeclaration<float> tilingBlending{"tiling_blending", 0.25f, 0.0f, 1.0f};
        DataObjects::PropertyDeclaration<bool> tilingHighQualityBlending{"tiling_highQualityBlending", true};
        DataObjects::PropertyDeclaration<int32_t> tilingMapChannel{"tiling_mapChannel", 0};
        DataObjects::PropertyDeclaration<Vector2> tilingTileSize{"tiling_tileSize", Vector2{1.0f, 1.0f}};
        DataObjects::PropertyDeclaration<bool> tilingLegacyRandomization{"tiling_legacyRandomization", false};

    private:
        // From and to are equal, so whatever the random bits are the draw is 0, and step 0 means
        // no stepping. Offsets and rotations therefore do nothing until a range is widened.
        static constexpr RandomizedParam kZero{0.0f, 0.0f, 0.0f};
        // The same for scales, where the neutral draw is 1 and not 0.
        static constexpr RandomizedParam kOne{1.0f, 1.0f, 0.0f};
    };

    static EntityHolder<MappingRandomizerMap> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

    /// The current data as the evaluator's settings.
    MappingRandomizerSettings getSettings() const;

private:
    OptimizedResult getEvaluatorImpl() const override;
};

} // namespace Norix

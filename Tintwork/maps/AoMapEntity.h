#pragma once
// The ambient-occlusion map entity: its Data (the two colours, quality, ray
// directionality, colour spread, normal mode, direction offset, the reach
// and its map, the occlusion source with its node list, the legacy spread
// switch), and the evaluator of AoMap.h built once from it.

#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "Tintwork/Export.h"
#include "Tintwork/IMap.h"
#include "Tintwork/IncludeExcludeSet.h"
#include "Tintwork/maps/AoMap.h"
#include "Tintwork/maps/MapEntity.h"

namespace Norix {

class TINTWORK_API AoMap : public IMap {
public:
    using NormalMode = AoNormalMode;
    using OcclusionSource = AoOcclusionSource;
    using Evaluator = AoMapEvaluator;

    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<ColorOrMap> colorOccluded{"colorOccluded"};
        DataObjects::PropertyDeclaration<ColorOrMap> colorUnoccluded{"colorUnoccluded", MapEntity::colorSlot(1, 1, 1)};
        DataObjects::PropertyDeclaration<int32_t> quality{"quality", 2, 1, 167};
        DataObjects::PropertyDeclaration<float> rayDirectionality{"rayDirectionality", 0.0f, 0.0f, 1.0f};
        DataObjects::PropertyDeclaration<float> colorSpread{"colorSpread", 0.0f, -1.0f, 1.0f};
        DataObjects::PropertyDeclaration<AoNormalMode> normalMode{"normalMode", AoNormalMode::Outside};
        DataObjects::PropertyDeclaration<Dir> offset{"offset", Dir(0, 0, 0)};
        DataObjects::PropertyDeclaration<float> distanceMultiplier{"distanceMultiplier", 1.0f, 0.0001f, 10000000.0f};
        DataObjects::PropertyDeclaration<ColorOrMap> distanceMap{"distanceMap", MapEntity::colorSlot(1, 1, 1)};
        DataObjects::PropertyDeclaration<AoOcclusionSource> occlusionSource{"occlusionSource",
                                                                            AoOcclusionSource::Everything};
        DataObjects::ObjectPropertyDeclaration<IncludeExcludeSet> excludeList{"excludeList"};
        DataObjects::PropertyDeclaration<bool> useLegacyColorSpread{"useLegacyColorSpread", false};
    };

    /// A new map: occluded black, unoccluded white, distance map white.
    static EntityHolder<AoMap> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

private:
    OptimizedResult getEvaluatorImpl() const override;
};

} // namespace Norix

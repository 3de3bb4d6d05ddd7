#pragma once
// The curvature map entity: its Data (base, convex and concave inputs, the
// sample count, ray directionality, the sampling distance and its map, the
// colour spread), and the evaluator of CurvatureMap.h built once from it.

#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "Tintwork/Export.h"
#include "Tintwork/IMap.h"
#include "Tintwork/maps/CurvatureMap.h"
#include "Tintwork/maps/MapEntity.h"

namespace Norix {

class TINTWORK_API CurvatureMap : public IMap {
public:
    using Evaluator = CurvatureMapEvaluator;

    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<ColorOrMap> base{"base"};
        DataObjects::PropertyDeclaration<ColorOrMap> convex{"convex", MapEntity::colorSlot(1, 0, 0)};
        DataObjects::PropertyDeclaration<ColorOrMap> concave{"concave", MapEntity::colorSlot(0, 1, 0)};
        DataObjects::PropertyDeclaration<int32_t> maxSamplesCount{"maxSamplesCount", 16, 10, 100};
        DataObjects::PropertyDeclaration<float> rayDirectionality{"rayDirectionality", 0.6f, 0.0f, 1.0f};
        DataObjects::PropertyDeclaration<float> distanceMultiplier{"distanceMultiplier", 1.0f, 0.0001f, 10000000.0f};
        DataObjects::PropertyDeclaration<ColorOrMap> distanceMap{"distanceMap", MapEntity::colorSlot(1, 1, 1)};
        DataObjects::PropertyDeclaration<float> colorSpread{"colorSpread", 0.0f, -1.0f, 1.0f};
    };

    /// A new map: base black, convex red, concave green, distance map white.
    static EntityHolder<CurvatureMap> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

private:
    OptimizedResult getEvaluatorImpl() const override;
};

} // namespace Norix

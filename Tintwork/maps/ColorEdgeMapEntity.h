#pragma once
// The colour-edge map entity: its Data (the two distances, the near and far
// inputs and the optional mixing curve), and the evaluator of ColorEdgeMap.h
// built once from it.

#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "NorixLib/utility/Curve.h"
#include "Tintwork/Export.h"
#include "Tintwork/IMap.h"
#include "Tintwork/maps/ColorEdgeMap.h"
#include "Tintwork/maps/MapEntity.h"

namespace Norix {

class TINTWORK_API ColorEdgeMap : public IMap {
public:
    using Evaluator = ColorEdgeMapEvaluator;

    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<float> nearDistance{"nearDistance", 0.0f, 0.0f, kInfinity};
        DataObjects::PropertyDeclaration<float> farDistance{"farDistance", 1.0f, 0.0f, kInfinity};
        DataObjects::PropertyDeclaration<ColorOrMap> nearColor{"nearColor"};
        DataObjects::PropertyDeclaration<ColorOrMap> farColor{"farColor", MapEntity::colorSlot(1, 1, 1)};
        DataObjects::PropertyDeclaration<bool> mixingCurveOn{"mixingCurveOn", false};
        DataObjects::PropertyDeclaration<Curve> mixingCurve{"mixingCurve", Curve()};

    private:
        static constexpr float kInfinity = __builtin_huge_valf();
    };

    /// A new map: near black, far white.
    static EntityHolder<ColorEdgeMap> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

private:
    OptimizedResult getEvaluatorImpl() const override;
};

} // namespace Norix

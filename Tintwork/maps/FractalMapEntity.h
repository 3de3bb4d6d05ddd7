#pragma once
// The fractal map entity: its Data (a new map holds no UV mapper; a default
// one is made when the evaluator is built) and the evaluator of
// FractalMap.h built once from its data.

#include "NorixLib/utility/Curve.h"
#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "Tintwork/Export.h"
#include "Tintwork/IMap.h"
#include "Tintwork/UvMapper.h"
#include "Tintwork/maps/FractalMap.h"
#include "Tintwork/maps/MapEntity.h"

namespace Norix {

class TINTWORK_API FractalMap : public IMap {
public:
    using Type = FractalType;
    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<EntityHolder<UvMapper>> uvMapper{"uvMapper"};
        DataObjects::PropertyDeclaration<FractalType> type{"type", FractalType::Mandelbrot};
        DataObjects::PropertyDeclaration<int32_t> iterations{"iterations", 100, 1, 999};
        DataObjects::PropertyDeclaration<float> mandelbrotPower{"mandelbrot_power", 2.0f, 0.0f, 64.0f};
        DataObjects::PropertyDeclaration<float> mandelrectS{"mandelrect_s", 2.0f, -99.0f, 99.0f};
        DataObjects::PropertyDeclaration<float> mandelrectR{"mandelrect_r", 0.5f, 0.001f, 1.0f};
        DataObjects::PropertyDeclaration<float> mandelrectF{"mandelrect_f", 1.0f, 0.1f, 10.0f};
        DataObjects::PropertyDeclaration<Vector2> juliaConstant{"julia_constant", Vector2{-0.74543f, -0.11301f},
                                                                Vector2{-2.0f, -2.0f}, Vector2{2.0f, 2.0f}};
    };

    static EntityHolder<FractalMap> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

    /// The current data as the evaluator's settings.
    FractalMapSettings getSettings() const;

private:
    OptimizedResult getEvaluatorImpl() const override;
};

} // namespace Norix

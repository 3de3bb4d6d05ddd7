/*
 * Describes a map entity with three inputs that each hold a colour or a map, a blend mode, and a
 * multiplier and contrast for two of them. Data ties each property's stored name to its type and
 * default, and gives the bounded floats their limits as well. The class itself adds creation, its
 * class name and the override that supplies the evaluator.
 */
#pragma once
// The mix map entity: its Data and the evaluator of MixMap.h built once from
// it; a "uvwChannel" of -1 takes the channel its input graph uses.

#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "Tintwork/Export.h"
#include "Tintwork/IMap.h"
#include "Tintwork/maps/MapEntity.h"
#include "Tintwork/maps/MixMap.h"

namespace Norix {

class TINTWORK_API MixMap : public IMap {
public:
    using Mode = MixMode;
    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<int32_t> uvwChannel{"uvwChannel", -1};
        DataObjects::PropertyDeclaration<MixMode> mode{"mode", MixMode::Add};
        // Starts as the colour (1, 1, 1), while the top and bottom inputs name no starting colour
        // of their own.
        DataObjects::PropertyDeclaration<ColorOrMap> mixMap{"mixMap", MapEntity::colorSlot(1, 1, 1)};
        DataObjects::PropertyDeclaration<bool> mixInSRgb{"mixInSRgb", true};
        DataObjects::PropertyDeclaration<ColorOrMap> topMap{"topMap"};
        // After the name come the default and then the two limits, so the range admits negative
        // multipliers.
        DataObjects::PropertyDeclaration<float> topMultiplier{"topMultiplier", 1.0f, -100000.0f, 100000.0f};
        DataObjects::PropertyDeclaration<float> topContrast{"topContrast", 0.0f, -10.0f, 10.0f};
        DataObjects::PropertyDeclaration<ColorOrMap> bottomMap{"bottomMap"};
        DataObjects::PropertyDeclaration<float> bottomMultiplier{"bottomMultiplier", 1.0f, -100000.0f, 100000.0f};
        DataObjects::PropertyDeclaration<float> bottomContrast{"bottomContrast", 0.0f, -10.0f, 10.0f};
        // The stored names of the curve properties contain an underscore that the member names
        // lack; access by name has to use the string.
        DataObjects::PropertyDeclaration<bool> mixingCurveEnable{"mixingCurve_enable", false};
        DataObjects::PropertyDeclaration<float> mixingCurveTopSaturationPosition{"mixingCurve_topSaturationPosition",
                                                                                 0.7f, 0.0f, 1.0f};
        DataObjects::PropertyDeclaration<float> mixingCurveBottomSaturationPosition{
            "mixingCurve_bottomSaturationPosition", 0.3f, 0.0f, 1.0f};
    };

    static EntityHolder<MixMap> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

private:
    OptimizedResult getEvaluatorImpl() const override;
};

} // namespace Norix

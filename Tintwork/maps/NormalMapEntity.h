#pragma once
// The normal map entity: its Data and the evaluator of NormalMap.h built
// once from it. Its slope moments come from the filtered normals of the
// texture map in "normalMap", when that slot holds one.

#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "Tintwork/Export.h"
#include "Tintwork/IMap.h"
#include "Tintwork/maps/MapEntity.h"
#include "Tintwork/maps/NormalMap.h"

namespace Norix {

class TINTWORK_API NormalMap : public IMap {
public:
    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<ColorOrMap> normalMap{"normalMap", MapEntity::colorSlot(0.5f, 0.5f, 1)};
        DataObjects::PropertyDeclaration<float> normalMultiplier{"normalMultiplier", 1.0f, -999.0f, 999.0f};
        DataObjects::PropertyDeclaration<int32_t> mapChannel{"mapChannel", 0, 0, 2147483647};
        DataObjects::PropertyDeclaration<bool> flipR{"flipR", false};
        DataObjects::PropertyDeclaration<bool> flipG{"flipG", false};
        DataObjects::PropertyDeclaration<bool> swapRg{"swapRg", false};
        DataObjects::PropertyDeclaration<float> gammaCorrection{"gammaCorrection", 1.0f};
        DataObjects::PropertyDeclaration<ColorOrMap> additionalBumpMap{"additionalBumpMap"};
        DataObjects::PropertyDeclaration<float> additionalBumpMultiplier{"additionalBumpMultiplier", 1.0f, -999.0f,
                                                                         999.0f};
        DataObjects::PropertyDeclaration<float> finalMultiplier{"finalMultiplier", 1.0f, 0.01f, 100.0f};
    };

    /// A new normal map whose "normalMap" is the flat colour (0.5, 0.5, 1).
    static EntityHolder<NormalMap> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

private:
    /// "additionalBumpMap" is not asked for an evaluator while its
    /// multiplier is 0 (or NaN).
    OptimizedResult getEvaluatorImpl() const override;
};

} // namespace Norix

#pragma once
// The multi map entity: its Data (the slot list, the nested randomisation
// settings, mixing, colour variation and blurring) and the evaluator of
// MultiMap.h built once from it.

#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "Tintwork/Export.h"
#include "Tintwork/IMap.h"
#include "Tintwork/MultiMapSlotValue.h"
#include "Tintwork/Randomization.h"
#include "Tintwork/maps/MapEntity.h"
#include "Tintwork/maps/MultiMap.h"

namespace Norix {

class TINTWORK_API MultiMap : public IMap {
public:
    using MapSlot = MultiMapSlotValue;
    using Evaluator = MultiMapEvaluator;
    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<MultiMapSlotValueList> mapSlots{"mapSlots"};
        DataObjects::ObjectPropertyDeclaration<Randomization> randomization{"randomization"};
        DataObjects::PropertyDeclaration<float> mixAmount{"mixAmount", 0.0f, 0.0f, 1.0f};
        DataObjects::PropertyDeclaration<float> hueRandomization{"hueRandomization", 0.0f, 0.0f, 1.0f};
        DataObjects::PropertyDeclaration<float> saturationRandomization{"saturationRandomization", 0.0f, 0.0f, 1.0f};
        DataObjects::PropertyDeclaration<float> gammaRandomization{"gammaRandomization", 0.0f, 0.0f, 1.0f};
        DataObjects::PropertyDeclaration<float> blurMultiplier{"blurMultiplier", 1.0f, 0.0f, 100.0f};
    };

    static EntityHolder<MultiMap> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

private:
    OptimizedResult getEvaluatorImpl() const override;
};

} // namespace Norix

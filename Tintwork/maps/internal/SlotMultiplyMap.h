#pragma once
// Two small internal maps of converted scenes: the product of two material
// slots, and a mono mask rising from 0 to 1 as the shading normal turns from
// down to up along z (in world space or in the object's own space).

#include <limits>

#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "Tintwork/Export.h"
#include "Tintwork/IMap.h"
#include "Tintwork/maps/internal/MaterialSlotData.h"

namespace Norix {

class TINTWORK_API SlotMultiplyMap : public IMap {
public:
    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<MaterialMapSlot> first{"first"};
        DataObjects::PropertyDeclaration<MaterialMapSlot> second{"second"};
    };

    static EntityHolder<SlotMultiplyMap> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

private:
    OptimizedResult getEvaluatorImpl() const override;
};

class TINTWORK_API TopBottomMap : public IMap {
public:
    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<float> threshold{"threshold", 0.0f};
        DataObjects::PropertyDeclaration<float> width{"width", 1.0f, 1e-6f, std::numeric_limits<float>::infinity()};
        DataObjects::PropertyDeclaration<bool> useLocalCoords{"useLocalCoords", false};
    };

    static EntityHolder<TopBottomMap> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

private:
    OptimizedResult getEvaluatorImpl() const override;
};

} // namespace Norix

#pragma once
// Turns a glossiness meant for a Blinn highlight into the glossiness of a
// GGX highlight by a fixed table of 100 values, for scenes converted from
// another application. Mono only; with a plain glossiness the whole map is a
// constant.

#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "Tintwork/Export.h"
#include "Tintwork/IMap.h"
#include "Tintwork/maps/internal/MaterialSlotData.h"

namespace Norix {

class TINTWORK_API BlinnToGgxMap : public IMap {
public:
    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<MaterialMapSlot> blinnGlossiness{"blinnGlossiness"};
    };

    /// The GGX glossiness of a Blinn glossiness: always 0.01 to 1.
    static float convert(float blinnGlossiness);

    static EntityHolder<BlinnToGgxMap> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

private:
    OptimizedResult getEvaluatorImpl() const override;
};

} // namespace Norix

#pragma once
// Colours particles by their age, for scenes converted from another
// application's particle systems: the age ratio of the shaded particle, read
// from a user property the host attaches ("max.pflow.prim" per primitive,
// else "max.pflow.inst"), interpolates three keys piecewise linearly.

#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "NorixLib/model/dataObjects/values/ListObject.h"
#include "Tintwork/Export.h"
#include "Tintwork/GeometryObjects.h"
#include "Tintwork/IMap.h"
#include "Tintwork/maps/MapEntity.h"

namespace Norix {

struct MaxParticleAgeKey : DataObjects::ObjectDeclaration<MaxParticleAgeKey> {
    DataObjects::PropertyDeclaration<float> position{"position", 0.0f, 0.0f, 100.0f};
    DataObjects::PropertyDeclaration<ColorOrMap> map{"map"};
};
struct MaxParticleAgeKeyList {
    DataObjects::ListObject list;
};

} // namespace Norix

namespace Norix::DataObjects {
TINTWORK_RECORD_LIST(MaxParticleAgeKeyList, MaxParticleAgeKey);
} // namespace Norix::DataObjects

namespace Norix {

class TINTWORK_API MaxParticleAgeMap : public IMap {
public:
    using Key = MaxParticleAgeKey;
    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<MaxParticleAgeKeyList> keys{"keys"};
    };

    /// The age ratio of the shaded particle (age / life span), 0 when the
    /// object has no usable age; a triple out of its property's bounds, a
    /// missing or negative primitive identifier count as no age there.
    static float ageRatio(const IShadeContext& context);

    static EntityHolder<MaxParticleAgeMap> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

private:
    OptimizedResult getEvaluatorImpl() const override;
};

} // namespace Norix

#pragma once
// An analytic sphere hit by a ray: the host's geometry object for spheres.
// It carries no data; all a map learns from it is its geometry type.

#include "Tintwork/GeometryObjects.h"

namespace Norix::Irrin {

class TINTWORK_API SphereObject : public IGeometryObject {
public:
    /// A new sphere, without a data object.
    static EntityHolder<SphereObject> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;
    int32_t getGeometryType() const override { return 2; }
};

} // namespace Norix::Irrin

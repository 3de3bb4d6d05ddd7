/*
 * Registers the sphere class during static initialisation and creates instances, without a data
 * object, through one factory that makeNewInstance also uses.
 */
#include "Tintwork/geometryObjects/SphereObject.h"

#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "Tintwork/ClassRegistration.h"

namespace Norix::Irrin {
namespace {

Entity::DataObjectPtr noData() { return Entity::DataObjectPtr(); }

const StringView g_sphereName = Tintwork::registerEntityClass<SphereObject>(&SphereObject::makeNew);

} // namespace

EntityHolder<SphereObject> SphereObject::makeNew() { return Entity::create<SphereObject>(&noData); }

// Valid only once g_sphereName has been initialised, as the name comes from registration.
StringView SphereObject::getClassName() const { return g_sphereName; }

EntityHolder<Entity> SphereObject::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

} // namespace Norix::Irrin

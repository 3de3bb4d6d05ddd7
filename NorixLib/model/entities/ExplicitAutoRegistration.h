#pragma once
// A declared object holding one strong reference to the root class Entity.
// Nothing reads or writes its values: it is registered with the library's
// declared objects at start-up, and registering its property registers the
// strong reference type "entity", so that type exists even when no client
// declares an entity reference.

#include "NorixLib/model/dataObjects/native/Declarations.h"

namespace Norix::DataObjects {

struct ExplicitAutoRegistration : ObjectDeclaration<ExplicitAutoRegistration> {
    PropertyDeclaration<EntityHolder<Entity>> entity{"entity"};
};

} // namespace Norix::DataObjects

#pragma once
// Instance names of entities and display names of entities and classes. An
// entity's instance name is, by convention, the shallowest string property
// called exactly "name" in its data object (the first met among equally
// deep ones); it is looked up once per data-object type and cached (also
// when there is none). One installed provider may supply display names in
// place of the defaults; install it before other threads ask for names.

#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Object.h"
#include "NorixLib/model/Entity.h"
#include "NorixLib/model/EntityClassInfo.h"
#include "NorixLib/model/EntityHolder.h"
#include "NorixLib/model/dataObjects/types/PropertyPath.h"
#include "NorixLib/string/String.h"

namespace Norix {

class NORIX_API IEntityUiNameProvider : public Polymorphic {
public:
    virtual String getClassUiName(StringView className) = 0;
    virtual String getInstanceUiName(const EntityHolder<const Entity>& entity) = 0;
};

/// The entity's instance name, or "Null entity.", "Entity has no data
/// object.", "Invalid data object.", "Entity does not have instance name.".
NORIX_API Expected<String, String> getEntityInstanceName(const EntityHolder<const Entity>& entity);
/// Writes the instance name; the same errors.
NORIX_API Expected<bool, String> setEntityInstanceName(const EntityHolder<Entity>& entity, StringView name);
/// The entity exists, has data and an instance-name property.
NORIX_API bool hasEntityInstanceName(const EntityHolder<const Entity>& entity);
/// The trimmed instance name; when that is empty, the provider's name, else
/// the class name, " #" and the instance number, or "(null)".
NORIX_API String getEntityInstanceUiName(const EntityHolder<const Entity>& entity);
NORIX_API String getEntityClassUiName(const Entity& entity);
NORIX_API String getEntityClassUiName(const EntityClassInfo& info);
NORIX_API String getEntityClassUiName(StringView className);
/// Installs the provider (empty: the defaults) and hands back the previous one.
NORIX_API AutoPtr<IEntityUiNameProvider> setEntityUiNameProvider(AutoPtr<IEntityUiNameProvider> provider);
/// The path of the instance-name property, uncached; empty when none.
NORIX_API DataObjects::PropertyPath lookupEntityInstanceNameProperty(const GenericObject& data);
/// The cached form of the lookup, with "Invalid data object." and "Entity
/// does not have instance name." as errors.
NORIX_API Expected<DataObjects::PropertyPath, String> findEntityInstanceNameProperty(const GenericObject& data);

} // namespace Norix

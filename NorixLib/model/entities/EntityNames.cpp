/*
 * Reads, writes and displays entity names through a property path found in the entity's data
 * object. Reading, writing and the existence test all go through findEntityInstanceNameProperty,
 * so they agree on which property is meant and report failures as error strings. The display
 * functions never fail: they turn such an error into a fallback text. The installed provider is
 * the one piece of state shared here, and it affects display names only.
 */
#include "NorixLib/model/entities/EntityNames.h"

#include "NorixLib/io/SimpleTextSerialization.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"

namespace Norix {

using DataObjects::PropertyPath;
using DataObjects::TypeDefinition;

namespace {

// The instance-name property of a data-object type, also "none" (an empty
// path), is kept under this key among the named entries of the type's user
// data: they live in memory only (type catalogues write the metadata part),
// and they go with the type.
constexpr const char16_t* kNamePropertyKey = u"Pellam.EntityNameProperty";

AutoPtr<IEntityUiNameProvider>& provider() {
    // Created on the first call, so code running during static initialization can already use it.
    static AutoPtr<IEntityUiNameProvider> installed;
    return installed;
}

constexpr const char16_t* kNullEntity = u"Null entity.";
constexpr const char16_t* kNoData = u"Entity has no data object.";

} // namespace

PropertyPath lookupEntityInstanceNameProperty(const GenericObject& data) {
    const SharedPtr<TypeDefinition> string = DataObjects::TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<String>());
    PropertyPath result;
    data.enumerateLeafProperties([&](const PropertyPath& path) {
        const DataObjects::PropertyDefinition& last = *path[path.size() - 1];
        // Types are compared by identity, so a property called "name" of another type does not
        // count.
        if (last.getType().get() != string.get() || !(StringView(last.getName()) == StringView(u"name"))) {
            return true;
        }
        // Only a strictly shallower match replaces the result: with matches at depths 3, 2 and 2,
        // the first one at depth 2 stays.
        if (!result.isEmpty() && path.size() >= result.size()) {
            return true;
        }
        result = path;
        // Nothing can be shallower than depth 1, so such a match ends the enumeration.
        return path.size() != 1;
    });
    return result;
}

Expected<PropertyPath, String> findEntityInstanceNameProperty(const GenericObject& data) {
    const SharedPtr<TypeDefinition>& type = data.getValueObject().getType();
    if (!type) {
        return Unexpected(String(u"Invalid data object."));
    }
    // The lookup walks this one object, but its result then serves every object of the same type.
    PropertyPath path = type->getCachedEntry<PropertyPath>(String(kNamePropertyKey),
                                                           [&] { return lookupEntityInstanceNameProperty(data); });
    if (path.isEmpty()) {
        return Unexpected(String(u"Entity does not have instance name."));
    }
    return path;
}

Expected<String, String> getEntityInstanceName(const EntityHolder<const Entity>& entity) {
    if (!entity) {
        return Unexpected(String(kNullEntity));
    }
    const GenericObject* data = entity->getData();
    if (data == nullptr) {
        return Unexpected(String(kNoData));
    }
    Expected<PropertyPath, String> path = findEntityInstanceNameProperty(*data);
    if (!path) {
        return Unexpected(path.error());
    }
    return data->getValue<String>(*path);
}

Expected<bool, String> setEntityInstanceName(const EntityHolder<Entity>& entity, StringView name) {
    if (!entity) {
        return Unexpected(String(kNullEntity));
    }
    GenericObject* data = entity->getData();
    if (data == nullptr) {
        return Unexpected(String(kNoData));
    }
    Expected<PropertyPath, String> path = findEntityInstanceNameProperty(*data);
    if (!path) {
        return Unexpected(path.error());
    }
    // The name is stored untrimmed; only the display name trims it.
    data->setValue(String(name), *path);
    return true;
}

bool hasEntityInstanceName(const EntityHolder<const Entity>& entity) {
    // True for an empty name too, since only the property has to exist.
    return entity && entity->getData() != nullptr && bool(findEntityInstanceNameProperty(*entity->getData()));
}

String getEntityInstanceUiName(const EntityHolder<const Entity>& entity) {
    String name;
    // Any error leaves the name empty, so a null entity, missing data and a blank name all take
    // the same fallbacks.
    if (Expected<String, String> instance = getEntityInstanceName(entity)) {
        name = String(StringView(*instance).getTrimmed(StringView::Trim::Both));
    }
    if (!name.isEmpty()) {
        return name;
    }
    // The provider is asked even for a null entity, and its answer is final, even when it trims to
    // nothing.
    if (provider()) {
        return String(StringView(provider()->getInstanceUiName(entity)).getTrimmed(StringView::Trim::Both));
    }
    if (!entity) {
        return String(u"(null)");
    }
    SimpleTextSerializer number(u" ");
    number.serializeUInt(entity->getInstanceNumber(), 8);
    return String(entity->getClassName()) << u" #" << number.getResult();
}

String getEntityClassUiName(StringView className) {
    return provider() ? provider()->getClassUiName(className) : String(className);
}

String getEntityClassUiName(const Entity& entity) {
    return getEntityClassUiName(entity.getClassName());
}

String getEntityClassUiName(const EntityClassInfo& info) {
    return getEntityClassUiName(info.getClassName());
}

AutoPtr<IEntityUiNameProvider> setEntityUiNameProvider(AutoPtr<IEntityUiNameProvider> installed) {
    // After the swap the parameter holds the previous provider, whose ownership passes to the
    // caller.
    std::swap(provider(), installed);
    return installed;
}

} // namespace Norix

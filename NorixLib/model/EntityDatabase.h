#pragma once
// The process-wide registry of entity classes: names to class infos,
// creators and per-class user data, creation by class name, the concrete
// classes derived from a class, and the process-wide entity counters.
// One ReaderWriterLock guards it; creators run with the lock released, so a
// creator may create entities or register classes itself. Registrations are
// only added, and the names they return stay valid for the process.

#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/model/EntityClassInfo.h"
#include "NorixLib/model/EntityHolder.h"
#include "NorixLib/string/String.h"

namespace Norix {

namespace DataObjects {
class UserData;
} // namespace DataObjects

class NORIX_API EntityDatabase {
public:
    enum class ClassKind : int32_t {
        OwnName = 0,     ///< the class's own name (one per class, found from its type)
        FurtherName = 1, ///< a further name, found by name only
    };
    using Creator = Function<EntityHolder<Entity>()>;

    /// The registered name; registering the same class again under its own
    /// name returns the first registration's name and keeps its creator.
    static StringView registerClass(StringView name, ClassKind kind, const EntityClassInfo& info, Creator creator);
    /// Removes the registration under the name (false when there is none),
    /// for a library that is being unloaded: its class information and
    /// creator must not outlive its code. The creator is destroyed before the
    /// call returns; views of the name stay valid.
    static bool unregisterClass(StringView name);
    static EntityHolder<Entity> makeEntityByClassName(StringView name);
    static Optional<EntityClassInfo> getEntityClassInfo(StringView name);
    /// The concrete registered classes derived from the base (itself
    /// included), in name order; computing the list makes one entity of every
    /// concrete class, so it is cached until the next registration.
    static Stack<EntityClassInfo> getNonAbstractClasses(const EntityClassInfo& baseClass);
    /// Empty when the class has no registration; else whether it has no creator.
    static Optional<bool> isEntityAbstract(const EntityClassInfo& info);
    /// The class's user data (a shared empty one when it has none); null
    /// when the class has no registration.
    static const DataObjects::UserData* getEntityUserData(const EntityClassInfo& info);
    /// The class's user data, made empty on first use; null without registration.
    static DataObjects::UserData* getMutableEntityUserData(const EntityClassInfo& info);
    /// False when the class has no registration; empty data removes it.
    static bool setEntityUserData(const EntityClassInfo& info, DataObjects::UserData&& data);
    /// Live entities of the process (read without the lock).
    static uint64_t getNumberOfInstances() noexcept;
    static int32_t getNumberOfRegisteredClasses();

private:
    friend class Entity;
    friend class EntityClassInfo;

    static EntityClassInfo getCompleteClassInfo(const EntityClassInfo& info);
    /// The next instance number of the process; the first is 1000001.
    static uint64_t nextInstanceNumber() noexcept;
    static void entityCreated() noexcept;
    static void entityDestroyed() noexcept;
};

} // namespace Norix

/*
 * Keeps the process-wide table of entity classes and makes entities from it. registerClass enters
 * one heap-allocated registration into several maps: by name, by name record and, for own names,
 * by identity. Queries search those maps under the read lock, while registering and unregistering
 * change them under the write lock. Creators are copied out under the lock and run after its
 * release, since the entities they make may need the registry themselves. The instance counters
 * are atomics used without the lock.
 */
#include "NorixLib/model/EntityDatabase.h"

#include <string>

#include "NorixLib/common/Exception.h"
#include "NorixLib/model/Entity.h"
#include "NorixLib/model/EntityRegistry.h"

namespace Norix {
namespace Detail {

namespace {

// The canonical type name of Norix::Entity (the type names' "Norix::" ->
// "Pellam." rule); the registry registers the root class under it.
constexpr const char16_t* kRootClassName = u"Pellam.Entity";

uint64_t hashName(StringView name) {
    const std::string utf8 = String(name).toStdString();
    return hashBytes(utf8.data(), utf8.size());
}

String typeName(const EntityClassInfo& info) {
    const std::type_info* type = info.getClassType();
    return type != nullptr ? TypeIndex(*type).getName() : info.getIdentity().getName();
}

} // namespace

EntityRegistration* EntityRegistry::find(const EntityClassInfo& info) const {
    // A name record settles the search: if it is no longer in byRecord the result is null, even
    // when the identity is still registered. An info taken from one name therefore never resolves
    // to another name's registration.
    if (const EntityClassInfo::NameRecord* record = info.peekNameRecord()) {
        const auto found = byRecord.find(record);
        return found != byRecord.end() ? found->second : nullptr;
    }
    const auto found = byIdentity.find(info.getIdentity());
    return found != byIdentity.end() ? found->second : nullptr;
}

EntityRegistry& EntityRegistry::get() {
    // The static is a pointer that is never deleted, and C++ runs its initializer once even when
    // threads race to the first call. The root is entered with an empty creator, so it counts as
    // abstract.
    static EntityRegistry* registry = [] {
        auto* made = new EntityRegistry();
        auto* root = new EntityRegistration{nullptr, String(kRootClassName), EntityDatabase::ClassKind::OwnName,
                                            EntityClassInfo::root(), {}, {}};
        // The record views the string inside the heap-allocated registration, so its address and
        // text stay put. It must be filled before addName, which takes its map keys from it.
        root->nameRecord = {root->name, hashName(root->name)};
        root->classInfo.setNameRecord(&root->nameRecord);
        made->addName(root);
        made->byRecord.emplace(&root->nameRecord, root);
        made->byIdentity.emplace(root->classInfo.getIdentity(), root);
        return made;
    }();
    return *registry;
}

} // namespace Detail

namespace {

using Detail::EntityRegistration;
using Detail::EntityRegistry;

} // namespace

StringView EntityDatabase::registerClass(StringView name, ClassKind kind, const EntityClassInfo& info,
                                         Creator creator) {
    if (!info.isComplete()) {
        throw Exception(String(u"Attempting to register entity class ") << name.quoted()
                                                                         << u" using an incomplete type.");
    }
    EntityRegistry& registry = EntityRegistry::get();
    ReaderWriterLock::WriteGuard guard(registry.lock);
    if (const auto named = registry.byName.find(name); named != registry.byName.end()) {
        EntityRegistration& existing = *named->second;
        // The types are compared by value, not by address. A repeat under the own name drops the
        // new creator and returns the first name; the same repeat as FurtherName throws.
        if (kind == ClassKind::OwnName && existing.classInfo.getClassType() != nullptr &&
            *existing.classInfo.getClassType() == *info.getClassType()) {
            return existing.name;
        }
        throw Exception(String(u"Attempting to register different class as entity under name ")
                        << name.quoted() << u".\nPreviously registered class: "
                        << StringView(Detail::typeName(existing.classInfo)).quoted()
                        << u"; new class: " << StringView(Detail::typeName(info)).quoted() << u".");
    }
    if (EntityRegistration* existing = registry.find(info)) {
        throw Exception(String(u"Attempting to register the same class ")
                        << StringView(Detail::typeName(info)).quoted()
                        << u" as entity under different name.\nPreviously registered name: "
                        << StringView(existing->name).quoted() << u"; new name: " << name.quoted() << u".");
    }
    auto* made = new EntityRegistration{nullptr, String(name), kind, info, {}, std::move(creator)};
    made->nameRecord = {made->name, Detail::hashName(made->name)};
    made->classInfo.setNameRecord(&made->nameRecord);
    registry.addName(made);
    registry.byRecord.emplace(&made->nameRecord, made);
    // A further name stays out of byIdentity, which holds at most one entry per class, so an info
    // with identity alone cannot lead to it.
    if (kind == ClassKind::OwnName) {
        registry.byIdentity.emplace(info.getIdentity(), made);
    }
    registry.derivedClasses.clear();
    return made->name;
}

bool EntityDatabase::unregisterClass(StringView name) {
    // Retired registrations stay allocated (and reachable): infos copied
    // elsewhere may still point at their name records.
    static Stack<EntityRegistration*>* retired = new Stack<EntityRegistration*>();
    EntityRegistry& registry = EntityRegistry::get();
    // Declared outside the locked block so that the moved-out creator is destroyed after the write
    // lock is released; its destructor may then run code that uses the registry.
    Creator creator;
    {
        ReaderWriterLock::WriteGuard guard(registry.lock);
        const auto named = registry.byName.find(name);
        if (named == registry.byName.end() || named->second->classInfo.isRoot()) {
            return false;
        }
        EntityRegistration* registration = named->second;
        // The key is read through named, so this erase must come before the one that invalidates
        // that iterator.
        registry.byNameHashed.erase(EntityRegistry::key(named->first));
        // findName tries this pointer before the map and would otherwise go on returning the
        // removed registration.
        registry.lastNamed.store(nullptr, std::memory_order_relaxed);
        registry.byName.erase(named);
        registry.byRecord.erase(&registration->nameRecord);
        // Several names can share an identity. Only the registration that owns the identity entry
        // removes it, so dropping a further name leaves lookups by identity working.
        if (const auto own = registry.byIdentity.find(registration->classInfo.getIdentity());
            own != registry.byIdentity.end() && own->second == registration) {
            registry.byIdentity.erase(own);
        }
        registry.derivedClasses.clear();
        creator = std::move(registration->creator);
        retired->add(registration);
    }
    return true;
}

EntityHolder<Entity> EntityDatabase::makeEntityByClassName(StringView name) {
    EntityRegistry& registry = EntityRegistry::get();
    Creator creator;
    {
        ReaderWriterLock::ReadGuard guard(registry.lock);
        const EntityRegistration* found = registry.findName(name);
        if (found == nullptr) {
            throw Exception(String(u"Unable to create entity instance -- unknown class ") << name.quoted() << u".");
        }
        creator = found->creator;
    }
    if (!creator) {
        throw Exception(String(u"Unable to create entity instance -- abstract class ") << name.quoted() << u".");
    }
    return creator();
}

Optional<EntityClassInfo> EntityDatabase::getEntityClassInfo(StringView name) {
    EntityRegistry& registry = EntityRegistry::get();
    ReaderWriterLock::ReadGuard guard(registry.lock);
    const auto found = registry.byName.find(name);
    if (found == registry.byName.end()) {
        return {};
    }
    return found->second->classInfo;
}

Stack<EntityClassInfo> EntityDatabase::getNonAbstractClasses(const EntityClassInfo& baseClass) {
    // Fetched before locking because getNameRecord may take the registry lock itself. An info
    // without a record whose class is unregistered throws here.
    const EntityClassInfo::NameRecord* key = &baseClass.getNameRecord();
    EntityRegistry& registry = EntityRegistry::get();
    Stack<EntityClassInfo> candidates;
    Stack<Creator> creators;
    {
        ReaderWriterLock::ReadGuard guard(registry.lock);
        if (const auto cached = registry.derivedClasses.find(key); cached != registry.derivedClasses.end()) {
            return cached->second;
        }
        for (const auto& [name, registration] : registry.byName) {
            if (registration->creator) {
                candidates.push(registration->classInfo);
                creators.push(registration->creator);
            }
        }
    }
    Stack<EntityClassInfo> result;
    // Registrations do not store their bases, so membership is found by making an entity and
    // applying the base's instance test. With three concrete classes, two of them derived from the
    // base, three entities are made and two infos kept. The shared index pairs each creator with
    // its info.
    for (int32_t i = 0; i < creators.size(); ++i) {
        const EntityHolder<Entity> entity = creators[i]();
        if (baseClass.isBaseClassOf(entity.get())) {
            result.push(candidates[i]);
        }
    }
    ReaderWriterLock::WriteGuard guard(registry.lock);
    registry.derivedClasses.emplace(key, result);
    return result;
}

Optional<bool> EntityDatabase::isEntityAbstract(const EntityClassInfo& info) {
    EntityRegistry& registry = EntityRegistry::get();
    ReaderWriterLock::ReadGuard guard(registry.lock);
    const EntityRegistration* registration = registry.find(info);
    if (registration == nullptr) {
        return {};
    }
    return !registration->creator;
}

uint64_t EntityDatabase::getNumberOfInstances() noexcept {
    return EntityRegistry::get().liveEntities.load(std::memory_order_relaxed);
}

int32_t EntityDatabase::getNumberOfRegisteredClasses() {
    EntityRegistry& registry = EntityRegistry::get();
    ReaderWriterLock::ReadGuard guard(registry.lock);
    // Counts names, not distinct classes: the root is included, and a class with an own and a
    // further name adds two.
    return int32_t(registry.byName.size());
}

EntityClassInfo EntityDatabase::getCompleteClassInfo(const EntityClassInfo& info) {
    EntityRegistry& registry = EntityRegistry::get();
    ReaderWriterLock::ReadGuard guard(registry.lock);
    const EntityRegistration* registration = registry.find(info);
    if (registration == nullptr) {
        throw Exception(String(u"Unable to complete entity class information for ")
                        << StringView(info.getIdentity().getName()).quoted() << u".");
    }
    // The copy is made while the guard is held. It carries class type and test, because
    // registerClass refuses incomplete infos, and the name record set at registration.
    return registration->classInfo;
}

uint64_t EntityDatabase::nextInstanceNumber() noexcept {
    // fetch_add returns the value before the addition, so the starting 1000000 yields 1000001.
    // Relaxed order is enough, as uniqueness comes from the atomic step itself.
    return EntityRegistry::get().lastInstanceNumber.fetch_add(1, std::memory_order_relaxed) + 1;
}

void EntityDatabase::entityCreated() noexcept {
    EntityRegistry::get().liveEntities.fetch_add(1, std::memory_order_relaxed);
}

void EntityDatabase::entityDestroyed() noexcept {
    EntityRegistry::get().liveEntities.fetch_sub(1, std::memory_order_relaxed);
}

} // namespace Norix

/*
 * Makes list types and shares them, so that asking twice for the same element type gives the same
 * definition while it is alive. makeListType looks in a process-wide cache under a read lock and
 * creates under a write lock.
 */
#include "NorixLib/model/dataObjects/types/ListTypeDefinition.h"

#include <algorithm>
#include <new>
#include <vector>
#include <unordered_map>

#include "NorixLib/common/Exception.h"
#include "NorixLib/model/dataObjects/types/ObjectValueBridge.h"
#include "NorixLib/thread/ReaderWriterLock.h"

namespace Norix::DataObjects {

namespace {

String listName(const SharedPtr<TypeDefinition>& element) {
    if (!element) {
        throw Exception(u"The list object is invalid (does not have element type specified).");
    }
    return String(u"list<") << element->getName() << u'>';
}

// Weak entries let a list type die with its last user. An expired entry fails to lock and is
// replaced, even if its key address is used again.
struct ListTypeCache {
    ReaderWriterLock lock;
    std::unordered_map<const TypeDefinition*, WeakPtr<ListTypeDefinition>> entries;
};

ListTypeCache& listTypeCache() {
    static ListTypeCache cache;
    return cache;
}

} // namespace

// The base is initialized before the member, so element is still intact for the name and operators
// and is moved only at the end.
ListTypeDefinition::ListTypeDefinition(SharedPtr<TypeDefinition> element)
    : NontrivialTypeDefinition(listName(element), Detail::listObjectSize(), Detail::listObjectAlignment(),
                               Detail::makeListTypeOperators(element), nullptr),
      m_elementType(std::move(element)) {}

ListTypeDefinition::~ListTypeDefinition() = default;

SharedPtr<ListTypeDefinition> ListTypeDefinition::makeListType(SharedPtr<TypeDefinition> element) {
    if (!element) {
        return SharedPtr<ListTypeDefinition>();
    }
    ListTypeCache& cache = listTypeCache();
    {
        ReaderWriterLock::ReadGuard read(cache.lock);
        auto found = cache.entries.find(element.get());
        if (found != cache.entries.end()) {
            if (SharedPtr<ListTypeDefinition> alive = found->second.lock()) {
                return alive;
            }
        }
    }
    SharedPtr<ListTypeDefinition> made;
    // Declared before the guard, and locals are destroyed in reverse order, so the lock is
    // released first.
    std::vector<WeakPtr<ListTypeDefinition>> expired; // released after the lock
    ReaderWriterLock::WriteGuard write(cache.lock);
    WeakPtr<ListTypeDefinition>& entry = cache.entries[element.get()];
    // Another thread may have made the type between the two locks, so look again.
    if (SharedPtr<ListTypeDefinition> alive = entry.lock()) {
        return alive;
    }
    made = makeSharedPtr<ListTypeDefinition>(element);
    entry = WeakPtr<ListTypeDefinition>(made);
    // Sweeps only when a type was made; the new entry survives because made holds it.
    for (auto it = cache.entries.begin(); it != cache.entries.end();) {
        if (it->second.expired()) {
            expired.push_back(std::move(it->second));
            it = cache.entries.erase(it);
        } else {
            ++it;
        }
    }
    return made;
}

} // namespace Norix::DataObjects

#include "NorixLib/model/controllers/ControllerRegistry.h"

#include <algorithm>
#include <unordered_map>

#include "NorixLib/common/Exception.h"
#include "NorixLib/thread/ReaderWriterLock.h"

namespace Norix {
namespace {

struct NameHash {
    size_t operator()(const String& name) const noexcept {
        uint64_t hash = 14695981039346656037ull; // FNV-1a over the code units
        for (const char16_t c : name.view()) {
            hash = (hash ^ uint64_t(c)) * 1099511628211ull;
        }
        return size_t(hash);
    }
};

struct Registry {
    ReaderWriterLock lock;
    // Node-based: a stored name never moves, so views of it stay valid.
    std::unordered_map<String, ControllerFactory, NameHash> classes;
};

// Made on first use and never destroyed: registrations run from static
// initialisers, lookups may run from destructors at exit.
Registry& registry() {
    static Registry* instance = new Registry;
    return *instance;
}

} // namespace

StringView Detail::registerControllerClass(String name, ControllerFactory factory) {
    Registry& r = registry();
    ReaderWriterLock::WriteGuard guard(r.lock);
    const auto entry = r.classes.try_emplace(std::move(name), factory).first;
    return entry->first.view();
}

SharedPtr<DataObjects::IValueController> makeControllerByClassName(StringView name) {
    Registry& r = registry();
    {
        ReaderWriterLock::ReadGuard guard(r.lock);
        const auto found = r.classes.find(String(name));
        if (found != r.classes.end()) {
            return found->second();
        }
    }
    throw Exception(String(u"Unable to create property controller -- unknown class ") + name.quoted() + u".");
}

Stack<String> getControllerClassNames() {
    Stack<String> names;
    {
        Registry& r = registry();
        ReaderWriterLock::ReadGuard guard(r.lock);
        names.reserve(int32_t(r.classes.size()));
        for (const auto& [name, factory] : r.classes) {
            names.add(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace Norix

/*
 * Keeps a process-wide list of named byte blocks and finds one by name within a chosen module.
 * Registration only stores pointers, so the name and bytes must outlive the entry. A lookup turns
 * the module path into a load bias, then compares it with the bias of the image that holds each
 * matching entry's bytes. One mutex guards the list and the id counter.
 */
#include "NorixLib/platform/ModuleResources.h"

#include <dlfcn.h>
#include <link.h>

#include <mutex>
#include <vector>

namespace Norix::Platform {

namespace {

struct Entry {
    int64_t id;
    const char16_t* name;
    const void* data;
    int64_t size;
};

struct Registry {
    std::mutex mutex;
    std::vector<Entry> entries;
    int64_t nextId = 1;
};

Registry& registry() {
    // Never destroyed: modules unregister from their own static destructors,
    // which may run after this library's.
    static Registry* instance = new Registry();
    return *instance;
}

/// The load bias of a loaded module: unique among the objects mapped at once.
ElfW(Addr) moduleBias(void* handle) {
    struct link_map* map = nullptr;
    if (handle == nullptr || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
        return 0;
    }
    return map->l_addr;
}

ElfW(Addr) targetModule(const std::string& modulePath) {
    if (!modulePath.empty()) {
        // RTLD_NOLOAD yields a handle only for a module that is already loaded, so a lookup never
        // loads one. The handle still counts as a reference, which dlclose gives back.
        if (void* handle = dlopen(modulePath.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
            const ElfW(Addr) bias = moduleBias(handle);
            dlclose(handle);
            return bias;
        }
    }
    // A null name stands for the main program, the fallback for an empty path or a module that is
    // not loaded.
    void* self = dlopen(nullptr, RTLD_LAZY);
    const ElfW(Addr) bias = moduleBias(self);
    if (self != nullptr) {
        dlclose(self);
    }
    return bias;
}

struct Containing {
    uintptr_t address;
    bool found = false;
    ElfW(Addr) bias = 0;
};

int findContaining(struct dl_phdr_info* info, size_t, void* context) {
    auto* query = static_cast<Containing*>(context);
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD) {
            continue;
        }
        // Segment addresses in the headers are relative to the bias. With bias 0x7f0000000000,
        // p_vaddr 0x1000 and p_memsz 0x500, the segment covers 0x7f0000001000 up to but not
        // including 0x7f0000001500.
        const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        if (query->address >= start && query->address < start + segment.p_memsz) {
            query->found = true;
            query->bias = info->dlpi_addr;
            // A non-zero result ends dl_iterate_phdr's walk.
            return 1;
        }
    }
    return 0;
}

bool isInModule(const void* data, ElfW(Addr) bias) {
    Containing query{reinterpret_cast<uintptr_t>(data)};
    dl_iterate_phdr(findContaining, &query);
    return query.found && query.bias == bias;
}

} // namespace

int64_t registerFileResource(const char16_t* name, const void* data, int64_t size) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    const int64_t id = r.nextId++;
    r.entries.push_back(Entry{id, name, data, size});
    return id;
}

void unregisterFileResource(int64_t id) noexcept {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Ids only grow and are not reused, so an unknown or already removed id matches nothing and
    // leaves the list as it is.
    for (auto it = r.entries.begin(); it != r.entries.end(); ++it) {
        if (it->id == id) {
            r.entries.erase(it);
            return;
        }
    }
}

Optional<ArrayView<const uint8_t>> getFileResourceData(const std::string& modulePath, StringView name) {
    const ElfW(Addr) module = targetModule(modulePath);
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (const Entry& entry : r.entries) {
        // The cheap name test comes first, so the loaded objects are walked only for entries whose
        // name fits. Of two equal names in one module, the one registered earlier wins.
        if (StringView::equalsCi(StringView(entry.name), name) && isInModule(entry.data, module)) {
            return ArrayView<const uint8_t>(static_cast<const uint8_t*>(entry.data), entry.size);
        }
    }
    return {};
}

} // namespace Norix::Platform

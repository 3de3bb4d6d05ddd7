// The library's start-up items, registered from one static initialiser so
// that their order is the order of this list wherever the areas live.

#include "NorixLib/common/Lib.h"
#include "NorixLib/common/StartupHooks.h"

namespace Norix::Detail {
namespace {

using Hook = void (*)();

/// A Function that calls the hook when the area defines it; empty otherwise.
Function<void()> hook(Hook function) {
    return function != nullptr ? Function<void()>(function) : Function<void()>();
}

struct RegisterStartupItems {
    RegisterStartupItems() {
        Lib::registerStartupItem({}, hook(stopTranslationTable), u"Translation table");
        Lib::registerStartupItem(hook(startTimedCallbacks), hook(stopTimedCallbacks), u"Timed Callbacks");
        Lib::registerStartupItem(hook(startThreadUtils), hook(stopThreadUtils), u"ThreadUtils");
        Lib::registerStartupItem(hook(startGlobalScheduler), hook(stopGlobalScheduler), u"Scheduler");
        Lib::registerStartupItem({}, {}, u"Windows");
        Lib::registerStartupItem({}, {}, u"Sockets");
        Lib::registerStartupItem(hook(startTypeDatabase), hook(stopTypeDatabase), u"TypeDatabase");
        Lib::registerStartupItem(hook(registerLibraryTypes), hook(unregisterLibraryTypes), u"Register data types");
        Lib::registerStartupItem(hook(startResourceManager), hook(stopResourceManager), u"Resource Manager");
        Lib::registerStartupItem(hook(startAsserts), hook(stopAsserts), u"Asserts");
    }
};

// After the processor check and the allocator's reserve, before the
// initialisers of default priority.
__attribute__((init_priority(110))) RegisterStartupItems g_registerStartupItems;

} // namespace
} // namespace Norix::Detail

#pragma once
// The one table of the library's start-up items: their order, their names
// and the folder of layers.txt that owns each. Lib::startup runs them in this
// order (Lib.h). The owner of an item sits above common/ in most cases, so
// common/ cannot call it: the owner provides its start and stop with one
// NORIX_STARTUP_PROVISION in its own source, which fills the item while the
// library loads. An item whose owner is not built keeps empty functions.
//
// Every provision gives at least one function, so that a provided item can be
// told from a missing one through Lib::getStartupItems(); an owner with
// nothing to do on this platform provides a start that does nothing. The
// registration test checks that every built owner has provided its items.

#include <cstdint>

namespace Norix::Detail {

enum class StartupItemId : int32_t {
    TranslationTable,
    TimedCallbacks,
    ThreadUtils,
    Scheduler,
    Windows,
    Sockets,
    TypeDatabase,
    RegisterDataTypes,
    ResourceManager,
    Asserts,
};

struct StartupItemRow {
    StartupItemId id;
    const char16_t* name;  ///< the item's name in Lib::getStartupItems()
    const char* owner;     ///< the owning folder, as layers.txt names it
};

/// In start-up order; row i is item i of Lib::getStartupItems().
inline constexpr StartupItemRow kStartupItemTable[] = {
    {StartupItemId::TranslationTable, u"Translation table", "io"},
    {StartupItemId::TimedCallbacks, u"Timed Callbacks", "utility"},
    {StartupItemId::ThreadUtils, u"ThreadUtils", "thread"},
    {StartupItemId::Scheduler, u"Scheduler", "thread"},
    {StartupItemId::Windows, u"Windows.cpp", "platform/windows"},
    {StartupItemId::Sockets, u"Sockets", "net"},
    {StartupItemId::TypeDatabase, u"TypeDatabase", "model/dataObjects/types"},
    {StartupItemId::RegisterDataTypes, u"Register data types", "model/dataObjects/types"},
    {StartupItemId::ResourceManager, u"Resource Manager", "model/io"},
    {StartupItemId::Asserts, u"Asserts", "common"},
};

using StartupFunction = void (*)();

/// Fills an item with its owner's functions (either may be null, not both).
/// Runs while the library loads, after the items are registered; providing
/// an item twice, or with no function, is a fault of the build and stops.
struct StartupProvision {
    StartupProvision(StartupItemId item, StartupFunction start, StartupFunction stop);
};

} // namespace Norix::Detail

/// At namespace scope in the owning area's source, once per item:
///   NORIX_STARTUP_PROVISION(Scheduler, &startScheduler, &stopScheduler);
#define NORIX_STARTUP_PROVISION(item, start, stop)                                                             \
    static const ::Norix::Detail::StartupProvision g_norixStartupProvision##item(                              \
        ::Norix::Detail::StartupItemId::item, start, stop)

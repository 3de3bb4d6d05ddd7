/*
 * Binds the counted start and stop of the library to its real steps: the foundation's startup and
 * shutdown, this module's type registration and the shared item list. The public calls forward to
 * one sequence object, which reads the list afresh at each start and stop, so items appended while
 * the library loads are seen by the first startup.
 */
#include "Tintwork/Startup.h"

#include "NorixLib/common/Lib.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "Tintwork/StartupItems.h"
#include "Tintwork/StartupSequence.h"

namespace Norix::Tintwork {
namespace {

// Any address inside this library names it to the type database.
const char g_moduleAnchor = 0;

void registerModule() { DataObjects::TypeDatabase::registerModuleTypes(&g_moduleAnchor); }
void unregisterModule() { DataObjects::TypeDatabase::unregisterModuleTypes(&g_moduleAnchor); }
void stopFoundation() { Lib::shutdown(); }

Detail::StartupSequence& sequence() {
    // Passing getStartupItems() here completes the list before the sequence is constructed, so
    // static destruction, which runs in reverse, ends the sequence before the list it refers to.
    static Detail::StartupSequence instance(
        Detail::StartupSteps{&Lib::startup, &stopFoundation, &registerModule, &unregisterModule}, getStartupItems());
    return instance;
}

} // namespace

Stack<StartupItem>& getStartupItems() {
    static Stack<StartupItem> items;
    return items;
}

void addStartupItem(Function<void()> start, Function<void()> stop, StringView name) {
    getStartupItems().add(StartupItem{std::move(start), std::move(stop), name});
}

void startup() { sequence().startup(); }

void shutdown() { sequence().shutdown(); }

bool isStarted() { return sequence().isStarted(); }

void registerDataTypes() { registerModule(); }

void unregisterDataTypes() { unregisterModule(); }

Stack<StringView> getStartupItemNames() {
    Stack<StringView> names;
    for (const StartupItem& item : getStartupItems()) {
        names.add(item.name);
    }
    return names;
}

} // namespace Norix::Tintwork

#pragma once
// The counted start and stop of a list of start-up items around a
// foundation start and a type registration (internal). The steps are
// injected so that the order and the undoing of a failed start can be
// exercised on their own; the library runs one sequence with its real steps.

#include <cstdint>

#include "Tintwork/StartupItems.h"

namespace Norix::Tintwork::Detail {

struct StartupSteps {
    void (*startFoundation)();
    void (*stopFoundation)();
    void (*registerTypes)();
    void (*unregisterTypes)();
};

class StartupSequence {
public:
    /// The items are read at each start and stop, not copied.
    StartupSequence(const StartupSteps& steps, Stack<StartupItem>& items) : m_steps(steps), m_items(items) {}
    StartupSequence(const StartupSequence&) = delete;
    StartupSequence& operator=(const StartupSequence&) = delete;

    /// The first call runs foundation start, type registration and every item
    /// start in list order; any failure undoes what was done (stops of the
    /// items already started, last first, then the types, then the
    /// foundation) and rethrows with the count left at 0.
    void startup();
    /// Ignored at count 0; the call that reaches 0 stops in reverse. A stop
    /// that throws ends it there (the count stays 0) and its exception passes on.
    void shutdown();
    bool isStarted() const { return m_count > 0; }
    int32_t count() const { return m_count; }

private:
    /// The undoing of a failed start: the started items' stops, last first.
    void stopItems(int32_t startedCount);

    StartupSteps m_steps;
    Stack<StartupItem>& m_items;
    int32_t m_count = 0;
};

} // namespace Norix::Tintwork::Detail

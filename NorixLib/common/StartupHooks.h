#pragma once
// Start and stop of the areas whose start-up items the library registers in
// its fixed order (see Lib.h). Each area defines its pair of functions in its
// own source file; the declarations are weak so that the library links while
// an area is absent, and an absent hook is skipped.
//
// Thread utilities: startThreadUtils creates the calling thread's main-thread
// queue; stopThreadUtils resets the drain nesting and destroys it.
// Scheduler: the global scheduler ("_NORIX_Global_Scheduler_WorkerThread").
// Asserts: the assertion reporting set-up.
// Later areas (translation tables, timed callbacks, the type database and
// its registrations, the resource manager) define theirs the same way.
// "Windows" and "Sockets" need no start on this platform (no graphics
// subsystem to start, sockets need no library start-up).
// Event pump: drains the calling thread's queue (all waiting messages), or
// handles at most one message (blocking when `wait`); false when none.

#define NORIX_WEAK_HOOK __attribute__((weak, visibility("hidden")))

namespace Norix::Detail {

NORIX_WEAK_HOOK void startThreadUtils();
NORIX_WEAK_HOOK void stopThreadUtils();
NORIX_WEAK_HOOK void startGlobalScheduler();
NORIX_WEAK_HOOK void stopGlobalScheduler();
NORIX_WEAK_HOOK void startAsserts();
NORIX_WEAK_HOOK void stopAsserts();
NORIX_WEAK_HOOK void stopTranslationTable();
NORIX_WEAK_HOOK void startTimedCallbacks();
NORIX_WEAK_HOOK void stopTimedCallbacks();
NORIX_WEAK_HOOK void startTypeDatabase();
NORIX_WEAK_HOOK void stopTypeDatabase();
NORIX_WEAK_HOOK void registerLibraryTypes();
NORIX_WEAK_HOOK void unregisterLibraryTypes();
NORIX_WEAK_HOOK void startResourceManager();
NORIX_WEAK_HOOK void stopResourceManager();
NORIX_WEAK_HOOK void processThreadQueueEvents();
NORIX_WEAK_HOOK bool runThreadQueueIteration(bool wait);

} // namespace Norix::Detail

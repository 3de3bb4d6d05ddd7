/*
 * Turns a failed check into a handler call or a text report, and tells whether to stop in the
 * debugger. preAssert asks for the handler in effect and runs it; without one it logs, locks the
 * assertion mutex and leaves it locked for assertImpl. assertImpl then shows the dialog, records
 * the answer and unlocks, so the two must run on the same thread in that order. Handlers, ignore
 * list and dialog state share one object, with the handlers under a lock of their own.
 */
#include "NorixLib/common/Assert.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>

#include "NorixLib/base/StopException.h"
#include "NorixLib/base/platform/ProcessPlatform.h"
#include "NorixLib/base/platform/ThreadPlatform.h"
#include "NorixLib/common/Diagnostics.h"
#include "NorixLib/common/ElapsedTime.h"
#include "NorixLib/common/Environment.h"
#include "NorixLib/common/Log.h"
#include "NorixLib/common/StartupTable.h"
#include "NorixLib/string/StringUtils.h"

namespace Norix {

namespace {

void ignoreAssert(const AssertParameters&) {}

std::atomic<bool> g_assertsSuppressed{false};

struct AssertState {
    AssertHandler globalHandler = nullptr;
    // An entry may hold null, which differs from having no entry: null hides globalHandler and
    // sends that thread to the dialog.
    std::map<uint32_t, AssertHandler> threadHandlers;
    // Standard locks: the library's own live in thread/, above this layer.
    std::shared_mutex handlersLock;
    bool destroyed = false;
    bool ignoreAll = false;
    // Recursive, so a check that fails while this thread is building or showing a report can lock
    // again instead of blocking on itself.
    std::recursive_mutex mutex;
    std::set<AssertPosition> ignored;
    bool dialogRegistered = false;
    Detail::AssertDialogResponder responder;

    ~AssertState() { destroyed = true; }
};

// Built on first use, so a check that fails in another file's static initialiser still finds it
// constructed.
AssertState& assertState() {
    static AssertState state;
    return state;
}

// preAssert locks the assertion mutex and assertImpl unlocks it; the depth
// keeps a handler installed in between from leaving the mutex held.
thread_local int32_t t_assertLockDepth = 0;

AssertHandler currentAssertHandler() {
    if (g_assertsSuppressed.load(std::memory_order_acquire))
        return &ignoreAssert;
    AssertState& state = assertState();
    if (state.destroyed)
        return &ignoreAssert;
    // The pointer is copied out and the guard ends on return, so the handler itself runs unlocked
    // and may call setCustomAssertHandler.
    std::shared_lock<std::shared_mutex> guard(state.handlersLock);
    auto found = state.threadHandlers.find(Platform::currentThreadId());
    return found != state.threadHandlers.end() ? found->second : state.globalHandler;
}

String osDescription() {
    if (const Detail::OsInfoProvider provider = Detail::osInfoProvider()) {
        const Expected<String, String> info = provider();
        return info.hasValue() ? *info : info.error();
    }
    const std::string name = Platform::operatingSystemDescription();
    if (name.empty())
        return String(u"unknown operating system");
    return String::fromUtf8(name.c_str(), int(name.size()), '?');
}

void reportHeadless(const String& caption, const String& text) {
    DebugLogger(String(u"common/Assert"), 0, String(u"Norix::Detail::showAssertDialog"), String(u"error"))
        << caption << text;
    showCriticalErrorMessage(caption.text(), text.text());
}

// Returns true when the position is to be ignored from now on.
bool showAssertDialog(const String& report) {
    AssertState& state = assertState();
    if (!state.dialogRegistered) {
        String text(u"Error showing assert dialog: Lib::startup() was probably not called at application start. "
                    u"The original assert was:\n\n ");
        text << report;
        reportHeadless(String(u"Pellam Irrin Assert"), text);
        // True puts the position on the ignore list, so a check failing in a loop before start-up
        // does not repeat this report on every pass.
        return true;
    }
    reportHeadless(String(u"Pellam Irrin Assert dialog"), report);
    const AssertDialogAnswer answer = state.responder ? state.responder(report) : AssertDialogAnswer::Dismiss;
    switch (answer) {
    case AssertDialogAnswer::DismissIgnoreThis: return true;
    case AssertDialogAnswer::DismissIgnoreAll: state.ignoreAll = true; return false;
    case AssertDialogAnswer::KillApp:
        // Silences checks that fail on other threads meanwhile; _Exit then ends the process
        // without running destructors or atexit functions.
        setCustomAssertHandler(&ignoreAssert, AssertHandlerScope::AllThreads);
        std::_Exit(3);
    default: return false; // Dismiss; minidumps are not written here
    }
}

} // namespace

bool operator<(const AssertPosition& a, const AssertPosition& b) {
    if (a.line != b.line)
        return a.line < b.line;
    // Compares the text, not the pointers, so copies of one file name held at different addresses
    // match. Null counts as an empty name.
    return std::strcmp(a.file ? a.file : "", b.file ? b.file : "") < 0;
}

bool operator==(const AssertPosition& a, const AssertPosition& b) { return !(a < b) && !(b < a); }

String AssertParameters::toString() const {
    String report(u"File: ");
    report << String::fromAscii(position.file ? position.file : "") << u"\nLine: "
           << Str::leftPad(position.line, 0, u'0') << u"\nCondition: "
           << String::fromAscii(condition ? condition : "") << u"\n";
    const std::optional<std::string> threadName = Platform::threadName(nullptr);
    if (threadName && !threadName->empty())
        report << u"Thread: " << String::fromUtf8(threadName->c_str(), int(threadName->size()), '?') << u"\n";
    if (parameterValues != nullptr) {
        static const std::pair<char16_t, char16_t> kBrackets[] = {{u'(', u')'}, {u'{', u'}'}, {u'[', u']'}, {u'<', u'>'}};
        static const char16_t kQuotes[] = {u'\'', u'"'};
        // Brackets and quotes are passed along so that a comma inside them does not split: f(a,
        // b), c is two names, not three.
        const Stack<String> names = Str::splitStringWithSubParts(
            String::fromAscii(parameterNames ? parameterNames : ""), u',',
            ArrayView<const std::pair<char16_t, char16_t>>(kBrackets), ArrayView<const char16_t>(kQuotes));
        if (!names.isEmpty()) {
            report << u"Parameters:\n";
            const String valuesText = Detail::assertParameterValuesText(*parameterValues);
            const Stack<StringView> values = valuesText.view().explode(u"###PARAMETER###");
            // Names and values pair up by index, and the shorter list ends the loop. With names x,
            // v and values 5###PARAMETER###1###FOO###BAR###2 the report gets x = 5 and v = 1, 2.
            for (int32_t i = 0; i < names.size() && i < values.size(); ++i) {
                String joined;
                const Stack<StringView> items = values[i].explode(u"###FOO###BAR###", StringView::ExplodeMode::SkipEmpty);
                for (int32_t j = 0; j < items.size(); ++j) {
                    if (j != 0)
                        joined << u", ";
                    joined << items[j];
                }
                const StringView name = names[i].view().getTrimmed();
                if (name.startsWith(u"\""))
                    report << joined.view().quoted();
                else
                    report << name << u" = " << joined;
                report << u"\n";
            }
        }
    }
    report << u"Build timestamp: " << __DATE__ " " __TIME__ << u", OS: " << osDescription() << u", PID "
           << Str::leftPad(int64_t(getThisProcessPid()), 0, u'0');
    return report;
}

AssertHandler setCustomAssertHandler(AssertHandler handler, AssertHandlerScope scope) {
    // Read before locking: currentAssertHandler takes the same handlersLock, which a thread must
    // not lock twice.
    const AssertHandler previous = currentAssertHandler();
    AssertState& state = assertState();
    std::unique_lock<std::shared_mutex> guard(state.handlersLock);
    switch (scope) {
    case AssertHandlerScope::AllThreads:
        // Thread entries win over globalHandler, so they have to go for the new handler to reach
        // threads that had one.
        state.threadHandlers.clear();
        state.globalHandler = handler;
        break;
    case AssertHandlerScope::CurrentThread: state.threadHandlers[Platform::currentThreadId()] = handler; break;
    default: guard.unlock(); Detail::throwStopException("common/Assert", 687);
    }
    return previous;
}

void addIgnoredAssert(const AssertPosition& position) { assertState().ignored.insert(position); }

bool isIgnoredAssert(const AssertPosition& position) { return assertState().ignored.count(position) != 0; }

void resetIgnoredAsserts() { assertState().ignored.clear(); }

namespace Detail {

bool preAssert(const AssertParameters& parameters) {
    if (AssertHandler handler = currentAssertHandler()) {
        handler(parameters);
        return false;
    }
    // Comes before the ignore checks, so an ignored position is still logged in a development
    // environment.
    if (isDevelopmentEnviro()) {
        DebugLogger(String(u"common/Assert"), 635, String(u"Norix::Detail::preAssert"), String(u"error"))
            << "!!! CASSERT fired:" << parameters.toString();
    }
    AssertState& state = assertState();
    // Locked whatever the result is, even for an ignored position, so a matching assertImpl has to
    // follow on this thread.
    state.mutex.lock();
    ++t_assertLockDepth;
    return !state.ignoreAll && !isIgnoredAssert(parameters.position) && isDebuggerAttached();
}

bool assertImpl(const AssertParameters& parameters) {
    // With preAssertDone set the caller has run preAssert and holds its lock; running it again
    // would lock twice against one unlock.
    if (!parameters.preAssertDone && preAssert(parameters))
        Platform::breakIntoDebugger();
    AssertState& state = assertState();
    const bool locked = t_assertLockDepth > 0;
    // The handler is looked up again because one may have been installed since preAssert; the
    // dialog is then skipped, yet the unlock below still runs.
    if (currentAssertHandler() == nullptr && locked) {
        if (!state.ignoreAll && !isIgnoredAssert(parameters.position) && showAssertDialog(parameters.toString()))
            addIgnoredAssert(parameters.position);
    }
    if (locked) {
        --t_assertLockDepth;
        state.mutex.unlock();
    }
    return true;
}

AssertDialogResponder setAssertDialogResponder(AssertDialogResponder responder) {
    AssertDialogResponder previous = assertState().responder;
    assertState().responder = std::move(responder);
    return previous;
}

void suppressAllAsserts() noexcept { g_assertsSuppressed.store(true, std::memory_order_release); }

void startAssertsModule() {
    const ElapsedTimeScope time("Norix::Detail::startAssertsModule");
    assertState().dialogRegistered = true;
}

// From here on showAssertDialog takes its not-started branch again, which does not ask the
// responder.
void stopAssertsModule() { assertState().dialogRegistered = false; }

} // namespace Detail

namespace {
NORIX_STARTUP_PROVISION(Asserts, &Detail::startAssertsModule, &Detail::stopAssertsModule);
} // namespace

} // namespace Norix

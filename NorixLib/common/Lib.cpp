#include "NorixLib/common/Lib.h"

#include "NorixLib/base/platform/ThreadMessageQueue.h"
#include "NorixLib/common/ElapsedTime.h"
#include "NorixLib/common/Environment.h"
#include "NorixLib/common/Log.h"
#include "NorixLib/string/String.h"

namespace Norix::Lib {
namespace {

// Plain integer by design: start-up and shut-down are not called concurrently.
int32_t g_startupCount = 0;

// Times one item; in the development environment logs its name before and,
// after it (also when it throws), the profiling line of its time.
class ItemScope {
public:
    ItemScope(const char16_t* verb, StringView name, const char* routine) : m_time(routine) {
        if (isDevelopmentEnviro()) {
            DebugLogger(String::fromAscii(__FILE__), __LINE__, String::fromAscii(routine), String()) << verb << name;
        }
    }
    ItemScope(const ItemScope&) = delete;
    ItemScope& operator=(const ItemScope&) = delete;

private:
    Detail::ElapsedTimeScope m_time;
};

void call(const Function<void()>& function) {
    if (function) {
        function();
    }
}

void startupItems() {
    Stack<StartupItem>& items = getStartupItems();
    for (int32_t i = 0; i < items.size(); ++i) {
        ItemScope scope(u"Initializing", items[i].name, "Norix::Lib::startupItems");
        call(items[i].start);
    }
}

void shutdownItems() noexcept {
    Stack<StartupItem>& items = getStartupItems();
    for (int32_t i = items.size() - 1; i >= 0; --i) {
        ItemScope scope(u"Shutting down", items[i].name, "Norix::Lib::shutdownItems");
        // Stops must not throw: one that does ends the process here.
        call(items[i].stop);
    }
}

} // namespace

Stack<StartupItem>& getStartupItems() {
    static Stack<StartupItem> items;
    return items;
}

void registerStartupItem(Function<void()> start, Function<void()> stop, StringView name) {
    getStartupItems().add(StartupItem{std::move(start), std::move(stop), name});
}

void startup() {
    if (g_startupCount != 0) {
        ++g_startupCount;
        return;
    }
    startupItems();
    g_startupCount = 1;
}

void shutdown() noexcept {
    --g_startupCount;
    if (g_startupCount == 0) {
        shutdownItems();
    }
}

bool isStarted() noexcept {
    return g_startupCount > 0;
}

void processPendingEvents() {
    Platform::dispatchPendingMessages();
}

bool runSingleEventLoopIteration(Flags<EventLoopFlag> flags) {
    return Platform::dispatchOneMessage(flags.has(EventLoopFlag::WaitForEvent));
}

} // namespace Norix::Lib

// Library start-up and shut-down: counting, order, and a failing item. The
// binary appends three items of its own after the library's ten, from a
// static initialiser as the library's areas do.

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <cstdio>
#include <cstdlib>

#include "NorixLib/base/platform/ThreadMessageQueue.h"
#include "NorixLib/common/Environment.h"
#include "NorixLib/common/Lib.h"
#include "NorixLib/common/Log.h"
#include "NorixLib/string/String.h"
#include "NorixLib/testing/DevelopmentEnvironment.h"

namespace {

// A function-local static is built on first use, so the log exists whenever an item writes to it,
// whatever the order of static initialisers.
std::vector<std::string>& events() {
    static std::vector<std::string> log;
    return log;
}

// Both flags are read when an item runs, not when it is registered, so a test can switch a failure
// on and off between cycles.
bool g_failStart = false;
bool g_failStop = false;

// This object has default priority, while the library registers its own items at priority 110.
// Lower numbers run first, so the three items here take the indexes 10 to 12.
struct RegisterTestItems {
    RegisterTestItems() {
        // The development environment, so that start-up writes its log lines.
        Norix::Testing::useDevelopmentEnvironment();
        using Norix::Lib::registerStartupItem;
        registerStartupItem([] { events().push_back("start A"); }, [] { events().push_back("stop A"); }, u"Test A");
        // Item B has no start function. It leaves no start event, which is why kStarts has two
        // entries and kStops three.
        registerStartupItem(
            {},
            [] {
                if (g_failStop) {
                    throw std::runtime_error("item B failed to stop");
                }
                events().push_back("stop B");
            },
            u"Test B");
        registerStartupItem(
            [] {
                if (g_failStart) {
                    throw std::runtime_error("item C failed");
                }
                events().push_back("start C");
            },
            [] { events().push_back("stop C"); }, u"Test C");
    }
} g_registerTestItems;

// Swapping with an empty vector also clears the log, so each check sees only the events since the
// last call.
std::vector<std::string> take() {
    std::vector<std::string> taken;
    taken.swap(events());
    return taken;
}

const std::vector<std::string> kStarts = {"start A", "start C"};
// Stops run in the reverse order of registration.
const std::vector<std::string> kStops = {"stop C", "stop B", "stop A"};

} // namespace

TEST(Lib, OurItemsFollowTheLibrarysTen) {
    const auto& items = Norix::Lib::getStartupItems();
    // The ten rows of kStartupItemTable and the three test items; the indexes used below rely on
    // this.
    ASSERT_EQ(items.size(), 13);
    EXPECT_EQ(items[10].name, Norix::StringView(u"Test A"));
    EXPECT_EQ(items[12].name, Norix::StringView(u"Test C"));
}

TEST(Lib, NestedStartupStartsOnceAndStopsOnTheLastShutdown) {
    EXPECT_FALSE(Norix::Lib::isStarted());
    Norix::Lib::startup();
    Norix::Lib::startup();
    // The second startup only raised the count to 2, so each start is seen once.
    EXPECT_EQ(take(), kStarts);
    // The count falls from 2 to 1 and nothing stops yet.
    Norix::Lib::shutdown();
    EXPECT_TRUE(Norix::Lib::isStarted());
    EXPECT_TRUE(take().empty());
    Norix::Lib::shutdown();
    EXPECT_FALSE(Norix::Lib::isStarted());
    EXPECT_EQ(take(), kStops);
}

TEST(Lib, RestartRunsEveryItemAgainInOrder) {
    Norix::Lib::startup();
    Norix::Lib::shutdown();
    Norix::Lib::startup();
    Norix::Lib::shutdown();
    std::vector<std::string> expected = kStarts;
    expected.insert(expected.end(), kStops.begin(), kStops.end());
    expected.insert(expected.end(), kStarts.begin(), kStarts.end());
    expected.insert(expected.end(), kStops.begin(), kStops.end());
    EXPECT_EQ(take(), expected);
}

TEST(Lib, FailingStartLeavesEarlierItemsStartedAndTheCountAtZero) {
    g_failStart = true;
    EXPECT_THROW(Norix::Lib::startup(), std::runtime_error);
    g_failStart = false;
    // The exception passes through startup before the count is raised.
    EXPECT_FALSE(Norix::Lib::isStarted());
    // Item C threw before it wrote its event, and startup does not roll back item A.
    EXPECT_EQ(take(), (std::vector<std::string>{"start A"}));  // not stopped
    // The library's own items started before the failing one; stop them
    // through a balanced cycle: the next startup runs every item again.
    Norix::Lib::startup();
    EXPECT_TRUE(Norix::Lib::isStarted());
    EXPECT_EQ(take(), kStarts);
    Norix::Lib::shutdown();
    EXPECT_EQ(take(), kStops);
}

TEST(Lib, UnbalancedShutdownMakesTheNextStartupDoNothing) {
    // Takes the count from 0 to -1 without running a stop. The next startup brings it to 0, and
    // only the one after that, reaching 1, starts the items.
    Norix::Lib::shutdown();
    EXPECT_FALSE(Norix::Lib::isStarted());
    Norix::Lib::startup();  // back to zero: nothing starts
    EXPECT_FALSE(Norix::Lib::isStarted());
    EXPECT_TRUE(take().empty());
    Norix::Lib::startup();
    EXPECT_EQ(take(), kStarts);
    Norix::Lib::shutdown();
    EXPECT_EQ(take(), kStops);
}

TEST(Lib, EventLoopWithoutMessagesReturnsAtOnce) {
    Norix::Lib::startup();
    Norix::Lib::processPendingEvents();
    // Without the wait flag an empty queue gives false instead of blocking.
    EXPECT_FALSE(Norix::Lib::runSingleEventLoopIteration({}));
    Norix::Lib::shutdown();
    // Discards this cycle's events, which would otherwise show up in the next test that compares
    // the log.
    take();
}

// Shut-down is declared not to throw and its stops must not: a stop that
// throws ends the process instead of being passed over.
TEST(LibDeathTest, StopThatThrowsEndsTheProcess) {
    // In this style the child process runs the binary afresh instead of continuing from a fork,
    // which matters once threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child, so g_failStop stays false here. If shutdown returned, the child
    // would exit with 0, which EXPECT_DEATH counts as a failure.
    EXPECT_DEATH(
        {
            Norix::Lib::startup();
            g_failStop = true;
            Norix::Lib::shutdown();
            std::fprintf(stderr, "shut down\n");
            std::exit(0);
        },
        "");
}

int g_dispatched = 0;

TEST(Lib, WaitingEventLoopIterationDispatchesOneMessage) {
    Norix::Lib::startup();
    g_dispatched = 0;
    const Norix::Platform::MessageWindow window =
        Norix::Platform::createMessageWindow([](Norix::Platform::MessageWindow, uint32_t) { ++g_dispatched; });
    ASSERT_TRUE(Norix::Platform::postMessage(window, 1));
    ASSERT_TRUE(Norix::Platform::postMessage(window, 2));
    // A message is already queued, so the waiting call returns. It dispatches one message and
    // leaves the second for the next call.
    EXPECT_TRUE(Norix::Lib::runSingleEventLoopIteration(Norix::Lib::EventLoopFlag::WaitForEvent));
    EXPECT_EQ(g_dispatched, 1);
    EXPECT_TRUE(Norix::Lib::runSingleEventLoopIteration({}));
    EXPECT_EQ(g_dispatched, 2);
    // Both messages are used up; the wait flag would block here.
    EXPECT_FALSE(Norix::Lib::runSingleEventLoopIteration({}));
    // The wait flag is bit 0.
    EXPECT_EQ(uint32_t(Norix::Lib::EventLoopFlag::WaitForEvent), 1u);
    Norix::Platform::destroyMessageWindow(window);
    Norix::Lib::shutdown();
    take();
}

TEST(Lib, DevelopmentEnvironmentLogsEveryItemAndItsTime) {
    // Set by the constructor of RegisterTestItems; without it the log lines counted below would
    // not be written.
    ASSERT_TRUE(Norix::isDevelopmentEnviro());
    std::vector<std::string> lines;
    // The handler holds a reference to the local vector, so it has to be removed before this test
    // returns.
    Norix::DebugLogger::setHandler([&lines](const Norix::DebugLogger::Message& message) {
        lines.push_back(message.category.toStdString() + "|" + message.text.toStdString());
    });
    Norix::Lib::startup();
    Norix::Lib::shutdown();
    Norix::DebugLogger::resetHandler();
    take();
    std::vector<std::string> plain;
    int profiled = 0;
    // Whole milliseconds, grouped, in the profiling scopes' form.
    const std::regex kItem("functionProfiling\\|Lib::(startupItems|shutdownItems) took [0-9][0-9,]* ms\\.");
    const std::regex kAsserts("functionProfiling\\|Detail::startAssertsModule took [0-9][0-9,]* ms\\.");
    int asserts = 0;
    for (const std::string& line : lines) {
        if (std::regex_match(line, kItem)) {
            ++profiled;
        } else if (std::regex_match(line, kAsserts)) {
            ++asserts;
        } else if (line.rfind("|Initializing ", 0) == 0 || line.rfind("|Shutting down ", 0) == 0) {
            // Drops the bar that follows the empty category.
            plain.push_back(line.substr(1));
        }
    }
    // 13 items, each with one line for its start and one for its stop, make 26. Entries 0 to 12
    // are the starts and 13 to 25 the stops in reverse. The assertion guards the indexing below.
    ASSERT_GE(plain.size(), 26u);
    EXPECT_EQ(plain[0], "Initializing Translation table");
    EXPECT_EQ(plain[9], "Initializing Asserts");
    EXPECT_EQ(plain[12], "Initializing Test C");
    EXPECT_EQ(plain[13], "Shutting down Test C");
    EXPECT_EQ(plain[25], "Shutting down Translation table");
    // Item B is timed at start too, although it has no start function.
    EXPECT_EQ(profiled, 26);
    EXPECT_EQ(asserts, 1); // the "Asserts" item times its start
}

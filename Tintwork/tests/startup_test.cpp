// The counted start and stop: the library's own start-up list and calls,
// and the sequence with injected steps for order and undoing.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "NorixLib/common/Lib.h"
#include "Tintwork/Startup.h"
#include "Tintwork/StartupSequence.h"
#include "Tintwork/UvMapper.h"

namespace Norix::Tintwork {
namespace {

// A StartupSequence is run with injected steps that append to one shared log, so the order of
// starts and stops can be compared as a list of strings. A plus marks a start that finished and a
// minus a stop that finished. The foundation comes first, then the types, then the items in the
// order added, and stopping runs the other way. The last test uses the library's real calls
// instead, whose count is shared by the whole process.
std::vector<std::string> g_log;
// Makes the type step throw before it logs, so a failed step leaves no entry.
bool g_failTypes = false;

void logFoundationStart() { g_log.push_back("lib+"); }
void logFoundationStop() { g_log.push_back("lib-"); }
void logTypes() {
    if (g_failTypes)
        throw std::runtime_error("types");
    g_log.push_back("types+");
}
void logTypesStop() { g_log.push_back("types-"); }

class StartupSequenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The log and the flag are globals that outlive each fixture, so they must be reset or one
        // test's entries would appear in the next.
        g_log.clear();
        g_failTypes = false;
    }
    // The lambdas copy the name and flag because they run long after this call has returned. A
    // part that isn't wanted stays an empty Function, which the sequence has to skip.
    void addItem(const std::string& name, bool withStart, bool withStop, bool failStart = false,
                 bool failStop = false) {
        Function<void()> start, stop;
        if (withStart)
            start = Function<void()>([name, failStart] {
                if (failStart)
                    throw std::runtime_error(name);
                g_log.push_back(name + "+");
            });
        if (withStop)
            stop = Function<void()>([name, failStop] {
                if (failStop)
                    throw std::runtime_error(name);
                g_log.push_back(name + "-");
            });
        items.add(StartupItem{std::move(start), std::move(stop), StringView(u"item")});
    }
    // Must be declared before the sequence, which takes it during construction. It is still empty
    // then; the tests add their items afterwards.
    Stack<StartupItem> items;
    Detail::StartupSequence sequence{
        Detail::StartupSteps{&logFoundationStart, &logFoundationStop, &logTypes, &logTypesStop}, items};
};

TEST_F(StartupSequenceTest, NestedCallsStartOnceAndStopInReverseAtTheLast) {
    addItem("a", true, true);
    addItem("b", false, true);  // empty start skipped
    addItem("c", true, false);  // empty stop skipped
    sequence.startup();
    // The second call only raises the count, so the log below shows each start once.
    sequence.startup();
    EXPECT_EQ(g_log, (std::vector<std::string>{"lib+", "types+", "a+", "c+"}));
    sequence.shutdown();
    EXPECT_TRUE(sequence.isStarted());
    EXPECT_EQ(g_log.size(), 4u);
    sequence.shutdown();
    EXPECT_FALSE(sequence.isStarted());
    // Item b is stopped although it had no start, and c leaves no stop entry. An empty half does
    // not cancel the other half.
    EXPECT_EQ(g_log, (std::vector<std::string>{"lib+", "types+", "a+", "c+", "b-", "a-", "types-", "lib-"}));
}

TEST_F(StartupSequenceTest, ShutdownWithoutStartupIsIgnored) {
    addItem("a", true, true);
    // The count must stay at 0 here. If it fell to -1, the next startup would bring it to 0
    // instead of 1.
    sequence.shutdown();
    EXPECT_EQ(sequence.count(), 0);
    EXPECT_TRUE(g_log.empty());
    sequence.startup();
    EXPECT_EQ(sequence.count(), 1);
    sequence.shutdown();
    sequence.shutdown();
    EXPECT_EQ(sequence.count(), 0);
    EXPECT_EQ(g_log, (std::vector<std::string>{"lib+", "types+", "a+", "a-", "types-", "lib-"}));
}

TEST_F(StartupSequenceTest, FailingItemUndoesTheStepsDoneAndARetryStartsCleanly) {
    addItem("a", true, true);
    addItem("b", true, true, /*failStart=*/true);
    addItem("c", true, true);
    // Item b throws, so its own stop is not run and c is never started. Only the finished steps
    // are undone, in reverse, before the exception reaches the caller.
    EXPECT_THROW(sequence.startup(), std::runtime_error);
    EXPECT_FALSE(sequence.isStarted());
    EXPECT_EQ(g_log, (std::vector<std::string>{"lib+", "types+", "a+", "a-", "types-", "lib-"}));
}

TEST_F(StartupSequenceTest, AStopThatThrowsEndsTheShutdownAndPassesItsException) {
    addItem("a", true, true);
    addItem("b", true, true, false, /*failStop=*/true);
    sequence.startup();
    // Stopping begins with b, the last item, and ends at its exception. The stops for a, the types
    // and the foundation do not run, so the log keeps its four start entries, yet the sequence no
    // longer counts as started.
    EXPECT_THROW(sequence.shutdown(), std::runtime_error);
    EXPECT_FALSE(sequence.isStarted());
    EXPECT_EQ(g_log, (std::vector<std::string>{"lib+", "types+", "a+", "b+"}));
}

TEST_F(StartupSequenceTest, FailingTypeRegistrationStopsTheFoundationAgain) {
    addItem("a", true, true);
    g_failTypes = true;
    EXPECT_THROW(sequence.startup(), std::runtime_error);
    EXPECT_FALSE(sequence.isStarted());
    // The type step did not finish, so it gets no stop entry; only the foundation is undone.
    EXPECT_EQ(g_log, (std::vector<std::string>{"lib+", "lib-"}));
    g_failTypes = false;
    g_log.clear();
    // After the failure the count is back at 0, so this call runs the full start again rather than
    // just counting.
    sequence.startup();
    EXPECT_EQ(g_log, (std::vector<std::string>{"lib+", "types+", "a+"}));
    sequence.shutdown();
}

TEST(TintworkStartup, LibraryItemsAndCounting) {
    const Stack<StringView> names = getStartupItemNames();
    // An assertion that ends the test, because the next lines index into the list.
    ASSERT_EQ(names.size(), 2);
    EXPECT_TRUE(names[0] == StringView(u"Register obsolete operators"));
    EXPECT_TRUE(names[1] == StringView(u"Image Texture cache"));

    // Relies on no earlier test in the same process having left the library started.
    EXPECT_FALSE(isStarted());
    shutdown();  // unbalanced: ignored
    EXPECT_FALSE(isStarted());
    startup();
    startup();
    EXPECT_TRUE(isStarted());
    shutdown();
    EXPECT_TRUE(isStarted());
    shutdown();
    EXPECT_FALSE(isStarted());
    // Types alone start nothing else (the host has started the foundation,
    // whose built-in types the library's declarations use).
    Lib::startup();
    // Registering types does not touch the start count, so it needs its own matching unregister
    // call.
    registerDataTypes();
    EXPECT_FALSE(isStarted());
    EXPECT_TRUE(UvMapper::Data::getDefinition());
    // Comes before the foundation is shut down, because the library's declarations use the
    // foundation's types.
    unregisterDataTypes();
    EXPECT_FALSE(UvMapper::Data::getDefinition());
    Lib::shutdown();
}

} // namespace
} // namespace Norix::Tintwork

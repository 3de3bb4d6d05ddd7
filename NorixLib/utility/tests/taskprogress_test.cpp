/*
 * Follows progress from TaskProgress handles up to the ProgressHandler that made them, and
 * cancellation back down from the handler to the handles. A subtask takes a share of its parent's
 * size and adds to the parent in proportion to its own progress. The handler can be read at any
 * time, also from another thread, and once it is cancelled the calls on a handle throw. The last
 * test covers the texts of the profiling traces.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "NorixLib/io/Path.h"
#include "NorixLib/utility/Profiling.h"
#include "NorixLib/utility/TaskProgress.h"

using namespace Norix;

TEST(TaskProgress, NullHandleDoesNothing) {
    TaskProgress none;
    none.setTaskSize(10);
    none.advance(3);
    none.update(4);
    none.throwIfCancelled();
    // A subtask of a null handle is null too, so code given no progress handler can pass handles
    // on without checking them.
    EXPECT_TRUE(none.makeSubTask(u"x", 3).isNull());
    none.finish();
}

TEST(TaskProgress, WorkedExample) {
    ProgressHandler handler(u"Saving");
    ProgressHandler::Progress idle = handler.getProgress();
    EXPECT_EQ(idle.name, u"Saving");
    EXPECT_FALSE(idle.taskProgress);
    EXPECT_FALSE(idle.overallProgress);
    EXPECT_TRUE(handler.getDetailedProgress().isEmpty());
    {
        TaskProgress task = handler.makeTask();
        // A task whose size is not set has no known fraction, so the optional is empty rather than
        // 0.
        EXPECT_FALSE(handler.getProgress().taskProgress);
        task.setTaskSize(100);
        task.advance(50);
        {
            TaskProgress sub = task.makeSubTask(u"Loading", 50);
            sub.setTaskSize(10);
            sub.advance(5);
            const ProgressHandler::Progress p = handler.getProgress();
            EXPECT_EQ(p.name, u"Loading");
            EXPECT_FLOAT_EQ(*p.taskProgress, 0.5f);
            // The parent has 50 of its own, and the subtask adds half of its weight of 50: (50 +
            // 25) / 100 = 0.75.
            EXPECT_FLOAT_EQ(*p.overallProgress, 0.75f);
            const Stack<ProgressHandler::DetailedProgress> detail = handler.getDetailedProgress();
            ASSERT_EQ(detail.size(), 2);
            EXPECT_EQ(detail[0].size, 100);
            EXPECT_FLOAT_EQ(*detail[0].progress, 0.75f);
            EXPECT_EQ(detail[1].name, u"Loading");
            EXPECT_FLOAT_EQ(*detail[1].progress, 0.5f);
        } // destroyed without finish: its whole weight still counts
        EXPECT_FLOAT_EQ(*handler.getProgress().taskProgress, 1.0f);
        // Advancing beyond the size is held at 1.
        task.advance(500);
        EXPECT_FLOAT_EQ(*handler.getProgress().taskProgress, 1.0f);
        task.finish();
        EXPECT_TRUE(task.isNull());
    }
}

TEST(TaskProgress, CancelThrowsFromEveryCall) {
    ProgressHandler handler(u"Work");
    TaskProgress task = handler.makeTask();
    task.setTaskSize(10);
    handler.cancel();
    EXPECT_TRUE(handler.isCancelled());
    try {
        task.advance(1);
        FAIL();
    } catch (const CancelException& e) {
        EXPECT_STREQ(e.what(), "Task cancelled.");
    }
    EXPECT_THROW(task.update(3), CancelException);
    EXPECT_THROW(task.makeSubTask(1), CancelException);
    EXPECT_THROW(task.finish(), CancelException);
    EXPECT_THROW(task.throwIfCancelled(), CancelException);
    EXPECT_THROW(handler.makeTask(), CancelException);
    const Stack<ProgressHandler::DetailedProgress> detail = handler.getDetailedProgress();
    ASSERT_EQ(detail.size(), 1);
    // The cancelled advance(1) threw before it counted anything.
    EXPECT_EQ(detail[0].done, 0);
}

TEST(TaskProgress, ReadersOnAnotherThread) {
    ProgressHandler handler(u"Parallel");
    std::atomic<bool> done{false};
    std::thread reader([&] {
        // The values read are not checked; the loop only makes reads overlap with subtasks being
        // created and destroyed.
        while (!done) {
            (void)handler.getProgress();
            (void)handler.getDetailedProgress();
        }
    });
    {
        TaskProgress task = handler.makeTask();
        task.setTaskSize(1000);
        for (int i = 0; i < 1000; ++i) {
            TaskProgress sub = task.makeSubTask(1);
            sub.setTaskSize(2);
            sub.advance(1);
        }
        // Each subtask reached only 1 of 2, but counts its full weight of 1 once destroyed, so the
        // sum is 1000 of 1000.
        EXPECT_FLOAT_EQ(*handler.getProgress().taskProgress, 1.0f);
    }
    // Without this the reader would never leave its loop and join() would not return.
    done = true;
    reader.join();
}

TEST(Profiling, MessagesAndDump) {
    const Detail::TraceElapsedTime plain("f.cpp", "Norix::Scheduler::doInitialization");
    EXPECT_EQ(plain.formatMessage(3), u"Scheduler::doInitialization took 3 ms.");
    const Detail::TraceElapsedTime described("f.cpp", "Norix::Tint::load", "colour tables");
    EXPECT_EQ(described.formatMessage(1234).view().startsWith(u"Tint::load (colour tables) took "), true);
    // From a full signature, the return type, the outer namespace and the parameter list are all
    // dropped.
    const Detail::TraceElapsedTime pretty("f.cpp", "void Norix::Scheduler::doInitialization(int)");
    EXPECT_EQ(pretty.formatMessage(3), u"Scheduler::doInitialization took 3 ms.");
    // Expects a build without TRACE_WITH_FLAME_GRAPHS.
    EXPECT_THROW(dumpFunctionTraces(Io::Path(String(u"/tmp/x")), u"x"), Exception);
    try {
        dumpFunctionTraces(Io::Path(String(u"/tmp/x")), u"x");
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "TRACE_WITH_FLAME_GRAPHS must be enabled to use this");
    }
}

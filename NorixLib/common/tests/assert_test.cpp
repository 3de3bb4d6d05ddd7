/*
 * Tests what happens to a failed assertion: the dialog and its ignore answers, custom handlers per
 * thread and for all threads, the fallback without the asserts module, the report text and the
 * release of the mutex. The fixture replaces the real dialog with a responder that counts into a
 * DialogScript and returns the answer chosen there. Tests hand parameters straight to assertImpl
 * and then compare the dialog and handler counts. Log output and stderr are held back while a test
 * runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "NorixLib/common/Assert.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Log.h"
#include "NorixLib/io/SimpleTextSerialization.h"
#include "NorixLib/platform/SystemInformation.h"

using namespace Norix;

namespace {

std::string utf8(const String& text) { return text.toStdString(); }

int g_handled = 0;
void countingHandler(const AssertParameters&) { ++g_handled; }

AssertParameters failure(const char* file, int32_t line) {
    AssertParameters parameters;
    parameters.position = {file, line};
    parameters.condition = "x > 0";
    return parameters;
}

// Counts dialogs and answers with a chosen button.
struct DialogScript {
    int shown = 0;
    AssertDialogAnswer answer = AssertDialogAnswer::Dismiss;
};
// The dialog responder captures nothing, so it reaches the running fixture's script through this
// pointer.
DialogScript* g_script = nullptr;

class Assertions : public testing::Test {
protected:
    void SetUp() override {
        // Set before the responder is installed, because the responder dereferences it.
        g_script = &script;
        Detail::startAssertsModule();
        Detail::setAssertDialogResponder([](const String&) {
            ++g_script->shown;
            return g_script->answer;
        });
        // Positions ignored in one test must not silence the same position in the next.
        resetIgnoredAsserts();
        // The previous log handler is kept so that TearDown can put it back.
        quietLog = DebugLogger::setHandler(DebugLogger::Handler([](const DebugLogger::Message&) {}));
        testing::internal::CaptureStderr();
    }
    void TearDown() override {
        // Ends the capture begun in SetUp, so a test that reads the captured text itself has to
        // begin a new one.
        testing::internal::GetCapturedStderr();
        DebugLogger::setHandler(std::move(quietLog));
        Detail::setAssertDialogResponder({});
        Detail::stopAssertsModule();
        g_script = nullptr;
    }
    DialogScript script;
    DebugLogger::Handler quietLog;
};

} // namespace

TEST_F(Assertions, IgnoreThisSilencesOnePositionUntilReset) {
    script.answer = AssertDialogAnswer::DismissIgnoreThis;
    EXPECT_TRUE(Detail::assertImpl(failure("a/File.cpp", 10)));
    EXPECT_EQ(script.shown, 1);
    std::string sameText = "a/File.cpp"; // another pointer, same text
    // Positions match by the text of the file name, not by its address, so the count stays at 1.
    Detail::assertImpl(failure(sameText.c_str(), 10));
    EXPECT_EQ(script.shown, 1);
    script.answer = AssertDialogAnswer::Dismiss;
    // Same file but another line is another position, and the dialog returns.
    Detail::assertImpl(failure("a/File.cpp", 11));
    EXPECT_EQ(script.shown, 2);
    resetIgnoredAsserts();
    Detail::assertImpl(failure("a/File.cpp", 10));
    EXPECT_EQ(script.shown, 3);
    EXPECT_TRUE(isIgnoredAssert({"x", 3}) == false);
    addIgnoredAssert({"x", 3});
    EXPECT_TRUE(isIgnoredAssert({"x", 3}));
}

TEST_F(Assertions, HandlersPerThreadAndForAllThreads) {
    g_handled = 0;
    // The handler that was set before is returned; null means there was none.
    EXPECT_EQ(setCustomAssertHandler(&countingHandler, AssertHandlerScope::CurrentThread), nullptr);
    Detail::assertImpl(failure("b.cpp", 1));
    EXPECT_EQ(g_handled, 1);
    EXPECT_EQ(script.shown, 0);
    std::thread([] { Detail::assertImpl(failure("b.cpp", 2)); }).join();
    EXPECT_EQ(script.shown, 1); // the other thread still gets the dialog
    // Clearing for all threads also removes the handler set for this thread only, and returns it.
    EXPECT_EQ(setCustomAssertHandler(nullptr, AssertHandlerScope::AllThreads), &countingHandler);
    Detail::assertImpl(failure("b.cpp", 3));
    EXPECT_EQ(script.shown, 2);
    EXPECT_EQ(g_handled, 1);
    try {
        // A scope value outside the known ones raises a stop exception. Its text includes the line
        // given to throwStopException, so the number expected below has to follow that line.
        setCustomAssertHandler(nullptr, AssertHandlerScope(5));
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "NORIX_STOP @ common/Assert(687)");
    }
}

TEST_F(Assertions, WithoutTheStartupItemTheFallbackIgnoresThePosition) {
    // Undoes the start made by SetUp; the responder stays installed, yet no dialog is counted.
    Detail::stopAssertsModule();
    Detail::assertImpl(failure("c.cpp", 5));
    EXPECT_EQ(script.shown, 0);
    EXPECT_TRUE(isIgnoredAssert({"c.cpp", 5}));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error showing assert dialog: Lib::startup() was probably not called"), std::string::npos);
    // TearDown reads a capture again, so one has to be open.
    testing::internal::CaptureStderr();
}

TEST_F(Assertions, ReportListsParametersInPairs) {
    AssertParameters parameters = failure("src/x.cpp", 42);
    // The names come as one string. Splitting it must keep the comma inside f(x, y) and yields
    // three names for the three values below.
    parameters.parameterNames = "a, f(x, y), \"literal\"";
    // The assertion site writes its values through a text serializer.
    SimpleTextSerializer values(u"###PARAMETER###");
    values.serializeInt(1, 0);
    // The marker within this value is printed as a comma and a blank, giving "2, 3".
    values.serializeVerbatimString(u"2###FOO###BAR###3", -1);
    values.serializeVerbatimString(u"text", -1);
    parameters.parameterValues = &values;
    const std::string report = utf8(parameters.toString());
    // Searching backwards from position 0 can match just at the start, so this tests a prefix.
    EXPECT_EQ(report.rfind("File: src/x.cpp\nLine: 42\nCondition: x > 0\n", 0), 0u) << report;
    // A name that is itself a string literal is left out, and its value stands alone in quotes.
    EXPECT_NE(report.find("Parameters:\na = 1\nf(x, y) = 2, 3\n\"text\"\nBuild timestamp: "), std::string::npos)
        << report;
    EXPECT_NE(report.find(", PID "), std::string::npos);
    // The system as the system information names it.
    EXPECT_NE(report.find(", OS: " + utf8(*getOsInfoString()) + ", PID "), std::string::npos) << report;

    // One value for three names: the report ends its list after the first pair.
    SimpleTextSerializer fewer(u"");
    fewer.serializeInt(1, 0);
    parameters.parameterValues = &fewer;
    const std::string short_ = utf8(parameters.toString());
    EXPECT_NE(short_.find("Parameters:\na = 1\nBuild timestamp"), std::string::npos) << short_;
}

TEST_F(Assertions, IgnoreAllEndsEveryLaterDialog) {
    script.answer = AssertDialogAnswer::DismissIgnoreAll;
    Detail::assertImpl(failure("d.cpp", 1));
    Detail::assertImpl(failure("d.cpp", 2));
    Detail::assertImpl(failure("e.cpp", 3));
    EXPECT_EQ(script.shown, 1);
    resetIgnoredAsserts(); // does not lift ignore-all
    Detail::assertImpl(failure("d.cpp", 1));
    EXPECT_EQ(script.shown, 1);
}

// A handler installed between the site's preAssert (which took the assertion
// mutex) and assertImpl: assertImpl still lets the mutex go, or every later
// assertion on another thread waited for it for ever.
TEST_F(Assertions, AHandlerInstalledBetweenTheStepsLeavesTheMutexFree) {
    g_handled = 0;
    AssertParameters early = failure("c.cpp", 1);
    // Tells assertImpl that the site has already run preAssert for this assertion.
    early.preAssertDone = true;
    EXPECT_FALSE(Detail::preAssert(early)); // no debugger here
    setCustomAssertHandler(&countingHandler, AssertHandlerScope::CurrentThread);
    EXPECT_TRUE(Detail::assertImpl(early));
    setCustomAssertHandler(nullptr, AssertHandlerScope::AllThreads);
    bool handled = false; // the other thread's assertion takes the mutex
    // If the first assertion still held the mutex, this join would never return.
    std::thread([&] { handled = Detail::assertImpl(failure("c.cpp", 2)); }).join();
    EXPECT_TRUE(handled);
    // The handler came after preAssert of the first assertion and was gone before the second, so
    // it is not called at all.
    EXPECT_EQ(g_handled, 0);
}

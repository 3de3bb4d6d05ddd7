/*
 * Tests the path of a log record: a DebugLogger collects its parts, joins them when it is
 * destroyed and passes one Message to the installed handler. The fixture installs a handler that
 * stores the records in a vector, so tests can compare them after the logger has ended. Others
 * check the layout of the default line, the exchange of handlers, and handlers that throw or are
 * empty.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "NorixLib/common/Log.h"
#include "NorixLib/thread/ThreadUtils.h"

using namespace Norix;

namespace {

std::u16string text(const String& value) { return std::u16string(value.text(), size_t(value.length())); }

// The recording handler is a plain function, so that its address can be compared through
// plainFunction(); it finds the fixture's vector through this pointer.
std::vector<DebugLogger::Message>* g_records = nullptr;
void recordingHandler(const DebugLogger::Message& message) { g_records->push_back(message); }

class Logging : public testing::Test {
protected:
    void SetUp() override {
        g_records = &records;
        DebugLogger::setHandler(DebugLogger::Handler(&recordingHandler));
    }
    void TearDown() override {
        // The handler goes before the pointer is cleared, since a record arriving in between would
        // dereference null.
        DebugLogger::resetHandler();
        g_records = nullptr;
    }
    std::vector<DebugLogger::Message> records;
};

DebugLogger::Message message(const char16_t* category, const char16_t* body) {
    DebugLogger::Message m;
    // Mixes both kinds of separator: the line must show only what follows the last of either,
    // "module.ext".
    m.file = String(u"C:/src/deep\\module.ext");
    m.line = 635;
    m.function = String(u"Norix::f");
    m.category = String(category);
    m.text = String(body);
    return m;
}

} // namespace

TEST(LogLine, Formats) {
    struct Case {
        const char16_t* category;
        const char16_t* body;
        Optional<uint32_t> thread;
        const char16_t* expected;
    };
    // An empty category drops its parentheses and a missing thread its THREAD part, but the blank
    // after the bracket stays even with an empty body. The last row holds the largest uint32_t,
    // which would print as -1 if it were taken as signed.
    const Case cases[] = {
        {u"error", u"abc", uint32_t(4711), u"[NORIX(error) 14:03:27 module.ext(635) THREAD 4711] abc\n"},
        {u"", u"abc", {}, u"[NORIX 14:03:27 module.ext(635)] abc\n"},
        {u"", u"", {}, u"[NORIX 14:03:27 module.ext(635)] \n"},
        {u"parser", u"x y", uint32_t(4294967295u), u"[NORIX(parser) 14:03:27 module.ext(635) THREAD 4294967295] x y\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(Detail::formatDefaultLogLine(message(c.category, c.body), u"14:03:27", c.thread)), c.expected);
}

TEST_F(Logging, PartsAreJoinedByOneBlankWhenTheLoggerEnds) {
    {
        DebugLogger logger(String(u"thread/Thread"), 55, String(u"Norix::entryPointCommon"), String(u"error"));
        logger << "Initializing" << String(u"Scheduler");
        EXPECT_TRUE(records.empty()); // nothing before the destructor
    }
    // A temporary logger ends with its statement, so the record is complete on the next line.
    DebugLogger(String(u"f"), 1, String(u"g"), String()) << -12 << 7u << 0.1f << true;
    // A logger that was given no part still delivers a record, with empty text.
    DebugLogger(String(u"f"), 2, String(u"g"), String());
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(text(records[0].text), u"Initializing Scheduler");
    EXPECT_EQ(text(records[0].file), u"thread/Thread");
    EXPECT_EQ(records[0].line, 55);
    EXPECT_EQ(text(records[0].function), u"Norix::entryPointCommon");
    EXPECT_EQ(text(records[0].category), u"error");
    // 0.1f is written with nine significant digits, which shows the float's rounding: 0.100000001.
    EXPECT_EQ(text(records[1].text), u"-12 7 0.100000001 true");
    EXPECT_EQ(text(records[2].text), u"");
}

TEST_F(Logging, SetHandlerReturnsThePreviousAndResetRestoresTheDefault) {
    int calls = 0;
    DebugLogger::Handler counting([&](const DebugLogger::Message&) { ++calls; });
    DebugLogger::Handler previous = DebugLogger::setHandler(DebugLogger::Handler(counting));
    EXPECT_EQ(previous.plainFunction(), &recordingHandler);
    DebugLogger(String(u"f"), 1, String(u"g"), String()) << "x";
    EXPECT_EQ(calls, 1);
    DebugLogger::Handler mine = DebugLogger::setHandler(std::move(previous));
    // The handler was copied on its way in, and the copy still refers to the same callable object.
    EXPECT_EQ(mine.callableObject(), counting.callableObject());
    DebugLogger::resetHandler();
    // The active handler can be inspected here by replacing it, which returns the one that reset
    // had installed.
    DebugLogger::Handler active = DebugLogger::setHandler(DebugLogger::Handler(&recordingHandler));
    EXPECT_EQ(active.plainFunction(), &Detail::defaultLogHandler);
}

// Uses no fixture, so the record goes to the default handler; run under a debugger, the test does
// not hold.
TEST(DefaultLogHandler, WritesNothingWithoutADebugger) {
    testing::internal::CaptureStderr();
    DebugLogger(String(u"f"), 1, String(u"g"), String(u"error")) << "not shown";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A handler that throws, or an empty handler installed by a host, loses the
// record: the exception would leave the destructor and end the process, and
// the empty slot has nothing to call.
TEST_F(Logging, AThrowingOrEmptyHandlerLosesTheRecordOnly) {
    // Throws an int, so catching std::exception alone in the logger would not be enough.
    DebugLogger::setHandler(DebugLogger::Handler([](const DebugLogger::Message&) { throw 42; }));
    DebugLogger(String(u"f"), 1, String(u"g"), String()) << "thrown away";
    DebugLogger::setHandler(DebugLogger::Handler());
    DebugLogger(String(u"f"), 2, String(u"g"), String()) << "nobody listens";
    DebugLogger::setHandler(DebugLogger::Handler(&recordingHandler));
    DebugLogger(String(u"f"), 3, String(u"g"), String()) << "kept";
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].line, 3);
}

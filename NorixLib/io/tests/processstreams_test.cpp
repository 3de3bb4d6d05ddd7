// Streams over a started child's pipes, and wait draining both outputs.
#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/ProcessStreams.h"

using namespace Norix;

namespace {

using Flag = ExecutionFlag;

ChildProcess startShell(const char16_t* script, Flags<ExecutionFlag> flags) {
    const String arguments[] = {String(u"-c"), String(script)};
    Expected<ChildProcess, String> child =
        ChildProcess::start(String(u"/bin/sh"), ArrayView<const String>(arguments), flags, NONE);
    EXPECT_TRUE(child.hasValue()) << child.error().toStdString();
    return std::move(*child);
}

} // namespace

TEST(ProcessStreams, InputToOutputThroughStreams) {
    Flags<ExecutionFlag> flags = Flag::OpenStdIn;
    flags.set(Flag::CaptureStdOut);
    ChildProcess child = startShell(u"tr a-z A-Z", flags);
    {
        Expected<Io::TextOutputStream, String> in = Io::getStdIn(child);
        ASSERT_TRUE(in.hasValue()) << in.error().toStdString();
        in->write(StringView(u"quiet; \"quoted\" words"));
        EXPECT_EQ(Io::getBinaryStdIn(child).error().toStdString(),
                  "Output stream was already closed, captured or not created");
    } // closing the stream ends the child's input
    Expected<Io::TextInputStream, String> out = Io::getStdOut(child);
    ASSERT_TRUE(out.hasValue());
    EXPECT_EQ(out->readAll().toStdString(), "QUIET; \"QUOTED\" WORDS");
    EXPECT_EQ(Io::getStdOut(child).error().toStdString(), "Input stream was already closed, captured or not created");
    EXPECT_EQ(Io::getStdErr(child).error().toStdString(), "Input stream was already closed, captured or not created");
    const ChildProcessResult result = child.wait(NONE);
    EXPECT_EQ(*result.exitCode, 0);
    EXPECT_FALSE(result.stdOut.hasValue()); // the stream took the pipe
}

TEST(ProcessStreams, WaitDrainsBothPipesAtOnce) {
    // A mebibyte on standard error before anything on standard output: a
    // wait reading one pipe to its end first would block for good.
    Flags<ExecutionFlag> flags = Flag::CaptureStdOut;
    flags.set(Flag::CaptureStdErr);
    ChildProcess child =
        startShell(u"head -c 1048576 /dev/zero | tr '\\000' e >&2; head -c 1048576 /dev/zero | tr '\\000' o; exit 2",
                   flags);
    const ChildProcessResult result = child.wait(NONE);
    EXPECT_EQ(*result.exitCode, 2);
    EXPECT_EQ(result.error.toStdString(), "Unexpected exit code: 2");
    ASSERT_TRUE(result.stdOut.hasValue() && result.stdErr.hasValue());
    EXPECT_EQ(result.stdOut->size(), 1048576);
    EXPECT_EQ(result.stdErr->size(), 1048576);
    EXPECT_EQ((*result.stdErr)[0], u'e');
}

TEST(ProcessStreams, PipeEndsAndErrors) {
    ChildProcess merged = startShell(u"echo out; echo err >&2", Flag::CaptureStdOut);
    const ChildProcessResult both = merged.wait(NONE);
    EXPECT_EQ(both.stdOut->toStdString(), "out\nerr\n"); // standard error joins the output pipe
    EXPECT_FALSE(both.stdErr.hasValue());

    // A reader of a pipe whose writer ended gets the rest, then the end.
    ChildProcess writer = startShell(u"printf abc", Flag::CaptureStdOut);
    Expected<PipeEnd, String> pipe = writer.takeStdOutPipe();
    ASSERT_TRUE(pipe.hasValue());
    Io::ProcessInputStream stream(std::move(*pipe));
    EXPECT_FALSE(stream.eof());
    char bytes[16] = {};
    EXPECT_EQ(stream.read(bytes, sizeof bytes), 3);
    EXPECT_EQ(std::string(bytes, 3), "abc");
    EXPECT_EQ(stream.read(bytes, sizeof bytes), 0);
    EXPECT_TRUE(stream.eof());
    EXPECT_EQ(*writer.wait(NONE).exitCode, 0);

    // Writing to a child that is gone: the system's text, then a closed pipe.
    ChildProcess gone = startShell(u"exit 0", Flag::OpenStdIn);
    Expected<PipeEnd, String> inputPipe = gone.takeStdInPipe();
    ASSERT_TRUE(inputPipe.hasValue());
    EXPECT_EQ(*gone.wait(NONE).exitCode, 0);
    Io::ProcessOutputStream sink(std::move(*inputPipe));
    const std::string chunk(4096, 'x');
    std::string first;
    try {
        sink.write(chunk.data(), int64_t(chunk.size()));
    } catch (const Exception& error) {
        first = error.whatString().toStdString();
    }
    EXPECT_EQ(first, std::strerror(EPIPE)); // the system's text, in the locale's language
    try {
        sink.write(chunk.data(), int64_t(chunk.size()));
        ADD_FAILURE() << "no exception";
    } catch (const Exception& error) {
        EXPECT_EQ(error.whatString().toStdString(), "Pipe is closed");
    }

    ChildProcess noPipes = startShell(u"exit 0", Flags<ExecutionFlag>());
    EXPECT_EQ(Io::getStdOut(noPipes).error().toStdString(), "Input stream was already closed, captured or not created");
    EXPECT_EQ(Io::getStdIn(noPipes).error().toStdString(), "Output stream was already closed, captured or not created");
}

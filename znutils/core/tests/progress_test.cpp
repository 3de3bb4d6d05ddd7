/*
 * Checks what DefaultProgress prints and what it remembers. A Printer starts a progress object
 * under a captured console; the tests send it messages and steps and compare the text that reaches
 * the console, the debugger or a log file. The constructor flags choose those outputs and the line
 * prefixes, and the verbosity sets a threshold that message levels are held against. Further tests
 * cover error chains, sub-callbacks, abort and a print extension.
 */
#include <gtest/gtest.h>


#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ConsoleCapture.h"
#include "znutils/core/DefaultProgress.h"
#include "znutils/core/ErrorCode.h"
#include "znutils/testing/ScopedEnvironment.h"
#include "znutils/testing/TempDir.h"

namespace {

using namespace ZnUtils;
using Testing::ConsoleCapture;

constexpr int kConsole = DefaultProgress::kConsole;

// A progress object printing to a captured console, started and set to the
// given verbosity as the tool does.
struct Printer {
  explicit Printer(int flags, int verbosity = 4) : progress(flags) {
    progress.createWindow(nullptr, 0, nullptr);
    progress.setVerbosity(verbosity);
  }
  // Declared before progress, so it is in place when progress is built and outlives it.
  ConsoleCapture capture;
  DefaultProgress progress;
};

void printEveryKind(ProgressCallback &p) {
  p.error("e%d", 1);
  p.warning("w%d", 2);
  p.info("i%d", 3);
  p.debug("d%d", 4);
}

// From 0 to 4 the threshold is verbosity * 10000 - 1, the last level of the highest kind allowed:
// 2 gives 19999, which lets warnings through and stops information at 20000. The values tried
// outside that range act like 3.
TEST(DefaultProgress, VerbosityChoosesTheKindsPrinted) {
  struct Case {
    int verbosity;
    int threshold;
    const char *expected;
  } cases[] = {
      {0, -1, ""},
      {1, 9999, "error: e1\n"},
      {2, 19999, "error: e1\nwarning: w2\n"},
      {3, 29999, "error: e1\nwarning: w2\ni3\n"},
      {4, 39999, "error: e1\nwarning: w2\ni3\ndebug: d4\n"},
      {7, 29999, "error: e1\nwarning: w2\ni3\n"},
      {-1, 29999, "error: e1\nwarning: w2\ni3\n"},
  };
  for (const Case &c : cases) {
    Printer printer(kConsole, c.verbosity);
    EXPECT_EQ(printer.progress.getThreshold(), c.threshold);
    printEveryKind(printer.progress);
    EXPECT_EQ(printer.capture.console, c.expected) << "verbosity " << c.verbosity;
  }
}

TEST(DefaultProgress, LevelRangesAndTheNeverPrintedLevel) {
  Printer printer(kConsole);
  // Set directly, past what setVerbosity gives, so only the level decides: each kind covers 10000
  // levels, and 40000 and 50000 print nothing despite the threshold.
  printer.progress.threshold = INT_MAX;
  for (int level : {0, 9999, 10000, 19999, 20000, 29999, 30000, 39999, 40000, 50000})
    printer.progress.print(level, "%d", level);
  EXPECT_EQ(printer.capture.console, "error: 0\nerror: 9999\nwarning: 10000\nwarning: 19999\n"
                                     "20000\n29999\ndebug: 30000\ndebug: 39999\n");
}

// The text ends at the first line feed or carriage return and one line feed is added, so a message
// that brings its own does not get two and an empty one still makes a line.
TEST(DefaultProgress, EveryMessageIsOneLine) {
  struct Case {
    const char *text;
    const char *expected;
  } cases[] = {
      {"a\nb", "a\n"}, {"a\rb", "a\n"}, {"done\n", "done\n"}, {"\nlater", "\n"}, {"", "\n"},
  };
  for (const Case &c : cases) {
    Printer printer(kConsole);
    printer.progress.info("%s", c.text);
    EXPECT_EQ(printer.capture.console, c.expected) << c.text;
  }
}

TEST(DefaultProgress, IndentAndOutputCounter) {
  Printer printer(kConsole);
  printer.progress.indent();
  printer.progress.indent();
  printer.progress.info("x");
  printer.progress.unindent();
  // Hides even errors until enableOutput. The indentation is kept, so y is still one step, two
  // spaces, in.
  printer.progress.disableOutput();
  printer.progress.error("hidden");
  printer.progress.enableOutput();
  printer.progress.info("y");
  // createWindow resets the indentation.
  printer.progress.createWindow(nullptr, 0, nullptr);
  printer.progress.info("z");
  EXPECT_EQ(printer.capture.console, "    x\n  y\nz\n");
}

TEST(DefaultProgress, LongMessagesAreNotCut) {
  Printer printer(kConsole);
  const std::string body(3000, 'L');
  printer.progress.warning("%s", body.c_str());
  EXPECT_EQ(printer.capture.console, "warning: " + body + "\n");
}

TEST(DefaultProgress, ColoursOnlyOnTheConsole) {
  Printer printer(kConsole | DefaultProgress::kDebugger | DefaultProgress::kColours);
  printEveryKind(printer.progress);
  // Attribute changes show up inline as <n>. Errors and warnings colour both the kind and the
  // text, debug only the kind, information nothing.
  EXPECT_EQ(printer.capture.console, "<4>error: <7><7><4>e1<7><7>\n"
                                     "<6>warning: <7><7><6>w2<7><7>\n"
                                     "i3\n"
                                     "<5>debug: <7><7>d4\n");
  EXPECT_EQ(printer.capture.debugger, "error: e1\nwarning: w2\ni3\ndebug: d4\n");
}

TEST(DefaultProgress, DebuggerOutputAlone) {
  Printer printer(DefaultProgress::kDebugger);
  printer.progress.info("only %s", "debugger");
  EXPECT_EQ(printer.capture.console, "");
  EXPECT_EQ(printer.capture.debugger, "only debugger\n");
}

// The rows share 0x04 and add prefix bits: 0x10 date and time, 0x20 elapsed time, 0x40 memory.
// With all three, 0x74, they appear in that order, followed by the kind. The elapsed pattern
// accepts only times below one second, so a long stall would fail it.
TEST(DefaultProgress, PrefixFormats) {
  struct Case {
    int flags;
    const char *pattern;
  } cases[] = {
      {0x24, R"(\[0h 0m 0\.[0-9]s\] msg\n)"},
      {0x44, R"(\[[0-9]+ MB\] msg\n)"},
      {0x14, R"(\[[0-9]{4}/(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)/[0-9]{1,2}\|[0-9]{2}:[0-9]{2}:[0-9]{2}\] msg\n)"},
      {0x74, R"(\[[^|\]]+\|[^\]]+\] \[0h 0m 0\.[0-9]s\] \[[0-9]+ MB\] warning: msg\n)"},
  };
  for (const Case &c : cases) {
    Printer printer(c.flags);
    if (c.flags == 0x74)
      printer.progress.warning("msg");
    else
      printer.progress.info("msg");
    EXPECT_TRUE(std::regex_match(printer.capture.console, std::regex(c.pattern)))
        << printer.capture.console;
  }
}

TEST(DefaultProgress, ToolFlagsPrintElapsedAndMemory) {
  Printer printer(0x6C, 3);
  printer.progress.info("Reading %s", "a.obj");
  EXPECT_TRUE(std::regex_match(printer.capture.console,
                               std::regex(R"(\[0h 0m 0\.[0-9]s\] \[[0-9]+ MB\] Reading a\.obj\n)")))
      << printer.capture.console;
  EXPECT_EQ(printer.capture.debugger, printer.capture.console);
}

// setTotal raises 0 and -5 to 1, while addTotal adds without a limit: 40 - 50 leaves -10. reset
// goes back to 0, not 1.
TEST(DefaultProgress, TotalNeverBelowOneExceptByAdding) {
  DefaultProgress progress(0);
  for (int n : {0, -5}) {
    progress.setTotal(n);
    EXPECT_EQ(progress.getTotal(), 1);
  }
  progress.setTotal(40);
  progress.addTotal(-50);
  EXPECT_EQ(progress.getTotal(), -10);
  progress.reset();
  EXPECT_EQ(progress.getTotal(), 0);
}

TEST(DefaultProgress, ProgressLinesEveryStepPercent) {
  Printer printer(kConsole, 3);
  DefaultProgress &p = printer.progress;
  p.setProgressText("Splitting");
  p.progressStart();
  p.setTotal(100);
  // A line appears once the percentage has moved 10 points: 5 and 15 stay silent, and the jump
  // from 20 to 100 gives a single line.
  for (int step : {0, 5, 10, 15, 20, 100})
    p.setProgress(step);
  EXPECT_EQ(p.getProgress(), 100);
  p.progressEnd();
  EXPECT_EQ(p.getProgress(), 0);
  EXPECT_EQ(printer.capture.console, "Splitting\n"
                                     "Splitting... 10.0 %\n"
                                     "Splitting... 20.0 %\n"
                                     "Splitting... 100.0 %\n"
                                     "Splitting... done" + std::string(60, ' ') + "\n");
}

TEST(DefaultProgress, ProgressLinesNeedInformationVerbosity) {
  Printer printer(kConsole, 2);
  printer.progress.setProgressText("t");
  printer.progress.setTotal(4);
  printer.progress.setProgress(1);
  printer.progress.progressEnd();
  EXPECT_EQ(printer.capture.console, "");
}

TEST(DefaultProgress, ProgressLinesWithMemory) {
  Printer printer(kConsole | DefaultProgress::kMemoryPrefix, 3);
  printer.progress.setTotal(8);
  // 1 of 8 is 12.5 %. No text was set, so the line starts with the dots, and the memory flag adds
  // both the prefix and the figure at the end.
  printer.progress.setProgress(1);
  EXPECT_TRUE(std::regex_match(printer.capture.console,
                               std::regex(R"(\[[0-9]+ MB\] \.\.\. 12\.5 % \(Memory usage Working set: [0-9]+ MB\)\n)")))
      << printer.capture.console;
}

TEST(DefaultProgress, ZeroTotalPrintsNothing) {
  Printer printer(kConsole, 3);
  // Without a total there is no percentage to compute, but the position is stored all the same.
  printer.progress.setProgress(50);
  EXPECT_EQ(printer.capture.console, "");
  EXPECT_EQ(printer.progress.getProgress(), 50);
}

// Builds a chain whose head is the newest record. The middle one has no context and an empty
// message, so printing has to leave out both parts.
ErrorCode threeRecords() {
  ErrorCode oldest("open", 2, "file %s missing", "a.obj");
  ErrorCode middle = ErrorCode::chain(oldest, nullptr, 5, "%s", "");
  return ErrorCode::chain(middle, "convert", -1, "could not read");
}

TEST(DefaultProgress, ErrorChainsPrintOneLinePerRecord) {
  Printer printer(kConsole, 1);
  printer.progress.printErrorCode(threeRecords());
  printer.progress.printErrorCode(ErrorCode());
  // Newest first, older records two spaces further in. A null context drops the brackets, an empty
  // message the colon.
  EXPECT_EQ(printer.capture.console, "error: [convert] -1: could not read\n"
                                     "error:   5\n"
                                     "error:   [open] 2: file a.obj missing\n"
                                     "error: No error\n");
}

struct Recorder final : ProgressSubCallback {
  void setAbort(int flag) override { flags.push_back(flag); }
  std::vector<int> flags;
};

TEST(DefaultProgress, SubCallbacksAndAbort) {
  DefaultProgress progress(0);
  Recorder a, b, c;
  EXPECT_EQ(progress.addSubCallback(&a), 1);
  EXPECT_EQ(progress.addSubCallback(&a), 0);
  progress.addSubCallback(&b);
  progress.addSubCallback(&c);
  EXPECT_EQ(progress.removeSubCallback(&a), 1);
  EXPECT_EQ(progress.removeSubCallback(&a), 0);
  ASSERT_EQ(progress.subCallbacks.count, 2);
  // Removal fills the gap with the last entry: a, b, c becomes c, b, so the order of registration
  // is not kept.
  EXPECT_EQ(progress.subCallbacks[0], &c);
  EXPECT_EQ(progress.subCallbacks[1], &b);
  EXPECT_EQ(progress.hasSubCallback(&b), 1);
  EXPECT_EQ(progress.hasSubCallback(&a), 0);

  EXPECT_EQ(progress.isAborted(), 0);
  progress.setAbort(1);
  EXPECT_EQ(progress.isAborted(), 1);
  EXPECT_EQ(progress.getAbortFlag(), 1);
  EXPECT_EQ(b.flags, std::vector<int>{1});
  EXPECT_EQ(c.flags, std::vector<int>{1});
  EXPECT_TRUE(a.flags.empty());
}

struct PrintCapture final : ProgressPrintExtension {
  explicit PrintCapture(PluginBase *owner) : owner(owner) {}
  PluginBase *getOwner() override { return owner; }
  // Formatting uses up args, so a caller that prints the same arguments elsewhere needs its own
  // copy of the va_list. Text beyond 255 characters is cut here.
  void printMessage(int level, const char *format, va_list args, int reserved) override {
    char text[256];
    std::vsnprintf(text, sizeof text, format, args);
    lines.push_back(std::to_string(level) + ":" + text + ":" + std::to_string(reserved));
  }
  PluginBase *owner;
  std::vector<std::string> lines;
};

TEST(DefaultProgress, PrintExtensionSeesEveryMessage) {
  Printer printer(kConsole, 1);
  PrintCapture extension(&printer.progress);
  printer.progress.addInterface(&extension, 0);
  // Verbosity 1 keeps this off the console, but the extension still gets it: the threshold does
  // not apply there.
  printer.progress.info("i%d%s", 1, "x");
  printer.progress.error("e%d", 2);
  extension.enabled = 0;
  printer.progress.error("e%d", 3);
  EXPECT_EQ(extension.lines, (std::vector<std::string>{"20000:i1x:0", "9998:e2:0"}));
  EXPECT_EQ(printer.capture.console, "error: e2\nerror: e3\n");
  // extension is destroyed before printer, so it has to be detached first.
  printer.progress.removeInterface(&extension);
}

// Log-file tests run with TMPDIR pointing at a private folder.
class ProgressLogFile : public ::testing::Test {
protected:
  // TMPDIR must name the new folder before a DefaultProgress is built, because the constructor
  // already opens the log.
  void SetUp() override {
    temp.emplace("zncore_progress");
    dir = temp->path();
    tmpdir.emplace("TMPDIR", dir.c_str());
    logPath = dir + "/kzllog.txt";
  }
  // Restores TMPDIR first, so it does not name a deleted folder in between.
  void TearDown() override {
    tmpdir.reset();
    temp.reset();
  }
  static std::string read(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::optional<ZnTest::TempDir> temp;
  std::optional<ZnTest::ScopedEnvironment> tmpdir;
  std::string dir, logPath;
};

TEST_F(ProgressLogFile, MessagesGoToThePrivateLogWithoutColours) {
  {
    // Old text and wider permissions, so that the checks prove the log starts afresh and is
    // narrowed to its owner.
    std::ofstream(logPath) << "previous run\n";
    std::filesystem::permissions(logPath, std::filesystem::perms(0644));
    Printer printer(DefaultProgress::kLogFile | kConsole | DefaultProgress::kColours, 3);
    ASSERT_TRUE(printer.progress.hasLogFile());
    printer.progress.warning("careful");
    printer.progress.info("fine");
  }
  // Read after the block, when printer and its hold on the log are gone.
  EXPECT_EQ(read(logPath), "warning: careful\nfine\n");
  EXPECT_EQ(std::filesystem::status(logPath).permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0600));
}

// With a console these steps would print a line for 50 %. Without one, progress lines do not move
// to the log; only the ordinary message does.
TEST_F(ProgressLogFile, WithoutConsoleNoProgressLinesInTheLog) {
  {
    Printer printer(DefaultProgress::kLogFile, 3);
    printer.progress.setProgressText("task");
    printer.progress.setTotal(2);
    printer.progress.setProgress(1);
    printer.progress.progressEnd();
    printer.progress.info("message");
    EXPECT_EQ(printer.capture.console, "");
  }
  EXPECT_EQ(read(logPath), "message\n");
}

// Following the link would overwrite a file elsewhere. The log is given up instead, and console
// output goes on without it.
TEST_F(ProgressLogFile, SymbolicLinkIsNotFollowed) {
  const std::string target = dir + "/target";
  std::ofstream(target) << "keep me\n";
  std::filesystem::create_symlink(target, logPath);
  {
    Printer printer(DefaultProgress::kLogFile | kConsole, 3);
    EXPECT_FALSE(printer.progress.hasLogFile());
    printer.progress.info("still printed");
    EXPECT_EQ(printer.capture.console, "still printed\n");
  }
  EXPECT_EQ(read(target), "keep me\n");
}

TEST_F(ProgressLogFile, DirectoryInTheWayIsSkipped) {
  ASSERT_TRUE(std::filesystem::create_directory(logPath));
  {
    DefaultProgress progress(DefaultProgress::kLogFile);
    EXPECT_FALSE(progress.hasLogFile());
  }
}

} // namespace

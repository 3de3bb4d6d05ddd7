// Crashes run in a forked child with the handler installed; the parent
// checks the report's texts, the file names and the minidump's structure.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <chrono>
#include <map>
#include <vector>
#include <cstdlib>
#include <thread>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>

#include "NorixLib/common/Assert.h"
#include "NorixLib/common/Diagnostics.h"
#include "NorixLib/platform/CrashHandler.h"
#include "NorixLib/platform/CrashText.h"
#include "NorixLib/platform/SystemInformation.h"
#include "NorixLib/string/StringUtils.h"
#include "NorixLib/thread/ThreadUtils.h"
#include "NorixLib/io/ZipVfs.h"
#include "NorixLib/io/tests/TempFolder.h"
#include "NorixLib/utility/TaskProgress.h"

namespace {

namespace fs = std::filesystem;

class TestHandler final : public Norix::AbstractCrashHandler {
public:
    using AbstractCrashHandler::AbstractCrashHandler;
};

// Volatile so that 7 / g_zero is divided at run time and raises SIGFPE; a known zero would let the
// compiler do as it likes with the expression.
volatile int g_zero = 0;

// Both the pointer and what it points to are volatile: the compiler can neither assume a null
// address and replace the read, nor drop the read because its value goes unused.
[[gnu::noinline]] int readNull() {
    volatile int* volatile address = nullptr;
    return *address;
}

volatile uintptr_t g_badAddress = 0x10;

[[gnu::noinline]] void writeToBadAddress() {
    int* volatile target = reinterpret_cast<int*>(g_badAddress);
    *target = 1;
}

// The second free is the intended fault: the C library finds the block already freed and calls
// abort, which is why the table below expects SIGABRT and the abort code. The volatile pointer
// keeps the compiler from removing the allocation.
[[gnu::noinline]] void corruptHeap() {
    char* volatile block = static_cast<char*>(std::malloc(64));
    std::free(block);
    std::free(block);
}

struct CrashOutcome {
    /// Holds the crash's folders; removed with the outcome.
    std::shared_ptr<NorixTest::TempFolder> base = std::make_shared<NorixTest::TempFolder>();
    int status = 0;
    std::string report;
    fs::path dump;
    fs::path reportPath;
};

/// The handler a crashing child installs: a TestHandler unless given.
using HandlerMaker = std::function<Norix::AbstractCrashHandler*(const std::string& folder)>;

// Forks, installs the handler in the child and runs crash there, then waits and gathers the files
// the child wrote into a folder called name. A crash that returns ends the child with exit status
// 0, so callers can tell it from a death by signal. Paths and report stay empty when no such file
// was written.
template <class Crash>
CrashOutcome crashInChild(const std::string& name, Crash crash, const HandlerMaker& makeHandler = {}) {
    CrashOutcome outcome;
    const fs::path folder = *outcome.base / name;
    pid_t child = ::fork();
    if (child == 0) {
        ::close(2); // keep the test's own output clean
        // makeHandler runs after the fork, so whatever it sets up, such as static members or
        // assert handlers, exists in the child alone and does not leak into later tests.
        Norix::installCrashHandler(folder.string(), Norix::DumpType::Standard,
                                   Norix::AutoPtr<Norix::AbstractCrashHandler>(
                                       makeHandler ? makeHandler(folder.string()) : new TestHandler(folder.string(), "test")));
        // Not through gtest's own try block: an escaping exception must terminate.
        [&]() noexcept { crash(); }();
        ::_exit(0);
    }
    ::waitpid(child, &outcome.status, 0);
    if (fs::exists(folder)) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() == ".dmp") outcome.dump = entry.path();
            if (entry.path().extension() == ".txt") outcome.reportPath = entry.path();
        }
    }
    if (!outcome.reportPath.empty()) {
        std::ifstream in(outcome.reportPath, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        outcome.report = text.str();
    }
    return outcome;
}

// Reads a little-endian number by shifting in the bytes from the highest down: 01 02 00 00 gives
// 0x201. at() throws std::out_of_range past the end, so a truncated dump fails the test instead of
// reading beyond the string.
uint32_t read32(const std::string& b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(b.at(at + size_t(i)));
    return v;
}
uint64_t read64(const std::string& b, size_t at) { return read32(b, at) | uint64_t(read32(b, at + 4)) << 32; }

/// The parts of a minidump the tests look at; throws on a broken structure.
struct ParsedDump {
    uint32_t exceptionCode = 0;
    uint32_t exceptionThread = 0;
    uint64_t exceptionAddress = 0;
    uint64_t contextRip = 0;
    uint32_t threadCount = 0;
    // Taken from the first thread of the list; further threads are counted but not looked at.
    uint32_t stackSize = 0;
    uint32_t moduleCount = 0;
    bool sawSystemInfo = false;
};

// Walks the dump as the minidump format lays it out: a header, a directory of streams, then the
// streams by type number. Types it does not know are skipped, and an absent stream leaves its
// fields at zero or false, which the tests then notice by value.
ParsedDump parseDump(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 32 || b.compare(0, 4, "MDMP") != 0) throw std::runtime_error("no MDMP header");
    // Just the low 16 bits are the format's version; the high half is free for the writer and is
    // masked off.
    if ((read32(b, 4) & 0xFFFF) != 0xA793) throw std::runtime_error("bad version");
    uint32_t streams = read32(b, 8), directory = read32(b, 12);
    ParsedDump dump;
    for (uint32_t i = 0; i < streams; ++i) {
        // A directory entry is 12 bytes: type, size and file offset. Entry 2 of a directory at 32
        // therefore starts at 56.
        size_t entry = directory + 12 * size_t(i);
        uint32_t type = read32(b, entry), size = read32(b, entry + 4), rva = read32(b, entry + 8);
        // Widening to size_t before adding matters: an offset of 0xFFFFFFF0 plus a size of 0x20
        // would wrap to 0x10 in 32 bits and pass the check.
        if (size_t(rva) + size > b.size()) throw std::runtime_error("stream outside the file");
        // Exception stream: thread id at 0, then after four bytes of padding the record at 8, with
        // its code first and its address 16 bytes in, hence 24. The record is 152 bytes long, so
        // the size and offset of the thread context follow at 160 and 164.
        if (type == 6) {
            dump.exceptionThread = read32(b, rva);
            dump.exceptionCode = read32(b, rva + 8);
            dump.exceptionAddress = read64(b, rva + 24);
            uint32_t contextSize = read32(b, rva + 160), context = read32(b, rva + 164);
            // 1232 bytes is the size of an x64 context, and its instruction pointer sits at 0xF8,
            // so the parser is meant for 64-bit x86 dumps.
            if (contextSize != 1232 || size_t(context) + contextSize > b.size()) throw std::runtime_error("context");
            dump.contextRip = read64(b, context + 0xF8);
        } else if (type == 3) {
            // A thread count, then the entries from offset 4. Within an entry the stack's size is
            // at 32 and its file offset at 36.
            dump.threadCount = read32(b, rva);
            dump.stackSize = read32(b, rva + 4 + 32);
            if (size_t(read32(b, rva + 4 + 36)) + dump.stackSize > b.size()) throw std::runtime_error("stack");
        } else if (type == 4) {
            dump.moduleCount = read32(b, rva);
            // Module entries of 108 bytes follow a 4-byte count: two of them need 4 + 216 = 220
            // bytes, and a shorter stream is refused.
            if (4 + 108 * size_t(dump.moduleCount) > size) throw std::runtime_error("modules");
        } else if (type == 7) {
            // Reads two 16-bit fields at once, so 9 means the x64 architecture in the low half and
            // a processor level of 0 in the high half. 56 is the size of the whole structure.
            dump.sawSystemInfo = read32(b, rva) == 9 && size == 56;
        }
    }
    return dump;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerOwnsSignals = true;
#else
constexpr bool kSanitizerOwnsSignals = false;
#endif
// A macro and not a function, because GTEST_SKIP returns from the function it stands in; inside a
// helper it would leave the helper and let the test run on.
#define SKIP_UNDER_SANITIZER() \
    if (kSanitizerOwnsSignals) GTEST_SKIP() << "the sanitizer handles fatal signals itself"

TEST(CrashHandler, CrashesWriteTheReportPairWithTheirExceptionTexts) {
    SKIP_UNDER_SANITIZER();
    struct Case {
        const char* name;
        void (*crash)();
        int signal;
        uint32_t code;
        const char* line;
    };
    // The signal alone does not settle the code: abort, a thrown std::runtime_error and a thrown
    // int end in SIGABRT alike, but the exception with a message gets 0xE06D7363 while the other
    // two share 0x40000015 and differ in their text.
    const Case cases[] = {
        {"segv", [] { readNull(); }, SIGSEGV, 0xC0000005,
         "\nAccess violation while trying to read from 0x0000000000000000.\n"},
        {"write", [] { writeToBadAddress(); }, SIGSEGV, 0xC0000005,
         "\nAccess violation while trying to write to 0x0000000000000010.\n"},
        {"abort", [] { std::abort(); }, SIGABRT, 0x40000015,
         "\nThe application has requested unconditional termination.\n"},
        {"throw", [] { throw std::runtime_error("it broke"); }, SIGABRT, 0xE06D7363,
         "\nUnhandled C++ exception of type std::runtime_error with message \"it broke\".\n"},
        {"nonstd", [] { throw 42; }, SIGABRT, 0x40000015,
         "\nThe C++ runtime has requested unconditional termination.\n"},
        {"abort-in-catch",
         [] {
             try {
                 throw std::runtime_error("held");
             } catch (const std::exception&) {
                 // The exception is still being handled when abort is called, yet it is not an
                 // unhandled one. So neither its type nor its message is expected, but the text
                 // for the C++ runtime, as with the thrown int.
                 std::abort();
             }
         },
         SIGABRT, 0x40000015, "\nThe C++ runtime has requested unconditional termination.\n"},
        {"fpe", [] { std::exit(7 / g_zero); }, SIGFPE, 0xC0000094, "An exception 0xc0000094 occurred at 0x"},
        {"heap", [] { corruptHeap(); }, SIGABRT, 0x40000015, "unconditional termination."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CrashOutcome outcome = crashInChild(c.name, c.crash);
        ASSERT_TRUE(WIFSIGNALED(outcome.status));
        EXPECT_EQ(WTERMSIG(outcome.status), c.signal);
        ASSERT_FALSE(outcome.dump.empty());
        ASSERT_FALSE(outcome.reportPath.empty());
        // One base name: "<yyyymmdd_hhmmss>-<id>" with .dmp and .txt.
        EXPECT_EQ(outcome.dump.stem(), outcome.reportPath.stem());
        // 16 characters are the stamp and its dash, 8 + 1 + 6 + 1, and 36 are a UUID written with
        // dashes. Index 8 is the underscore between date and time.
        EXPECT_EQ(outcome.dump.stem().string().size(), 16u + 36u);
        EXPECT_EQ(outcome.dump.stem().string()[8], '_');
        EXPECT_TRUE(outcome.report.starts_with("*** CRASH REPORT ***\n--------------------\n\nAn exception "))
            << outcome.report;
        EXPECT_TRUE(contains(outcome.report, c.line)) << outcome.report;
        EXPECT_TRUE(contains(outcome.report, "\n\nThread: "));
        EXPECT_TRUE(contains(outcome.report, " (Main Thread)\nStack trace:\n    [0x"));
        EXPECT_TRUE(contains(outcome.report, "\n\nApplication information:\n    Product name:     test\n"));
        EXPECT_TRUE(contains(outcome.report, "\n\nSystem information:\n    Operating system:      "));
        EXPECT_TRUE(contains(outcome.report, "\n\nHardware information:\n    CPU model:         "));
        EXPECT_TRUE(contains(outcome.report, "\n\nCrash dump written to:   " + outcome.dump.string() +
                                                 "\nCrash report written to: " + outcome.reportPath.string()));
        EXPECT_TRUE(contains(outcome.report, "\n\nGenerated on: "));
        EXPECT_TRUE(outcome.report.ends_with("\n\n---------------------\n*** END OF REPORT ***"));

        ParsedDump dump = parseDump(outcome.dump);
        EXPECT_TRUE(dump.sawSystemInfo);
        EXPECT_EQ(dump.exceptionCode, c.code);
        EXPECT_EQ(dump.exceptionAddress, dump.contextRip);
        EXPECT_EQ(dump.threadCount, 1u);
        EXPECT_NE(dump.exceptionThread, 0u);
        EXPECT_GT(dump.stackSize, 0u);
        EXPECT_GT(dump.moduleCount, 1u);
    }
}

// The thread line names the thread by the name it was given through the
// library; only the main thread without one is "Main Thread", and an unnamed
// worker has no name at all: not the process's, nor the name of the thread
// that started it, both of which the system copies into a new thread.
TEST(CrashHandler, TheThreadLineNamesTheThreadByItsOwnName) {
    SKIP_UNDER_SANITIZER();
    struct Case {
        const char* name;
        void (*crash)();
        const char* line; ///< what follows the thread id
    } cases[] = {
        {"main", [] { readNull(); }, " (Main Thread)\nStack trace:"},
        {"named-main", [] { Norix::setThreadName(Norix::String(u"Renamed")); readNull(); }, " (Renamed)\nStack trace:"},
        {"worker", [] { std::thread([] { readNull(); }).join(); }, "\nStack trace:"},
        {"worker-of-named-main",
         [] {
             Norix::setThreadName(Norix::String(u"Renamed"));
             std::thread([] { readNull(); }).join();
         },
         "\nStack trace:"},
        {"named-worker",
         [] {
             std::thread([] {
                 Norix::setThreadName(Norix::String(u"Worker7"));
                 readNull();
             }).join();
         },
         " (Worker7)\nStack trace:"},
        {"worker-made-main",
         [] {
             std::thread([] {
                 // Makes the calling worker the library's main thread, so its unnamed crash is
                 // shown as the main thread although another thread started the process.
                 Norix::resetMainThreadId();
                 readNull();
             }).join();
         },
         " (Main Thread)\nStack trace:"},
        {"main-after-reset",
         [] {
             // The mirror case: a worker that has already finished took over the role, so the
             // first thread is now an unnamed one and gets no parentheses.
             std::thread([] { Norix::resetMainThreadId(); }).join();
             readNull();
         },
         "\nStack trace:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CrashOutcome outcome = crashInChild(c.name, c.crash);
        const size_t thread = outcome.report.find("\n\nThread: ");
        ASSERT_NE(thread, std::string::npos) << outcome.report;
        // The marker is 10 characters long: two line breaks and "Thread: ". The digits after it
        // are the thread id, which differs from run to run and is skipped.
        size_t digits = thread + 10;
        while (digits < outcome.report.size() && std::isdigit((unsigned char)outcome.report[digits])) ++digits;
        // Compares right behind the id, so a row that expects the stack trace heading next fails
        // if some name stands in between.
        EXPECT_EQ(outcome.report.compare(digits, std::strlen(c.line), c.line), 0) << outcome.report;
    }
}

// The message is shown as it was thrown: quotes and backslashes inside it
// (a Windows path, a quoted name) are not escaped.
TEST(CrashText, ExceptionMessagesAreQuotedAsTheyAre) {
    Norix::CrashRecord record;
    record.code = Norix::CrashCode::CppException;
    record.hasCppException = true;
    std::strcpy(record.cppType, "std::runtime_error");
    std::strcpy(record.cppMessage, "path \"C:\\x\" missing");
    char buffer[512];
    Norix::Detail::CrashText text(buffer, sizeof buffer);
    Norix::Detail::describeCrashRecord(record, text);
    EXPECT_TRUE(text.view().ends_with(
        "\nUnhandled C++ exception of type std::runtime_error with message \"path \"C:\\x\" missing\"."))
        << text.view();
}

TEST(Diagnostics, AddressesAreDescribedByModuleAndSymbol) {
    void* function = reinterpret_cast<void*>(&Norix::getThisProcessPid);
    Norix::Optional<Norix::ImageSymbol> image = Norix::getImageSymbol(function);
    ASSERT_TRUE(image.hasValue());
    const std::string module = image->moduleName.toStdString();
    // rfind with position 0 is a starts-with test; it leaves room for a suffix such as a version
    // or file extension.
    EXPECT_EQ(module.rfind("libNorixLib", 0), 0u) << module;
    ASSERT_TRUE(image->symbol.hasValue());
    EXPECT_EQ(image->symbol->name.toStdString(), "Norix::getThisProcessPid"); // no argument list
    EXPECT_EQ(image->symbol->address, reinterpret_cast<uintptr_t>(function));

    char pointer[19];
    std::snprintf(pointer, sizeof pointer, "0x%016llx", (unsigned long long)reinterpret_cast<uintptr_t>(function));
    // At the symbol's start no offset is shown; past it, the offset.
    EXPECT_EQ(Norix::getFormattedAddressDescription(function).toStdString(),
              "[" + std::string(pointer) + "] " + module + ": Norix::getThisProcessPid");
    // Three bytes past the start still belongs to the same function and must be shown as +0x3,
    // while the bracketed number is the address asked for and not the function's start.
    std::snprintf(pointer, sizeof pointer, "0x%016llx", (unsigned long long)reinterpret_cast<uintptr_t>(function) + 3);
    EXPECT_EQ(Norix::getFormattedAddressDescription(static_cast<char*>(function) + 3).toStdString(),
              "[" + std::string(pointer) + "] " + module + ": Norix::getThisProcessPid (+0x3)");
    // No module: the bracketed address alone.
    EXPECT_FALSE(Norix::getImageSymbol(reinterpret_cast<void*>(0x10)).hasValue());
    EXPECT_EQ(Norix::getFormattedAddressDescription(reinterpret_cast<void*>(0x10)).toStdString(), "[0x0000000000000010]");
}

// Recurses depth times and takes the trace at the bottom, so the stack holds depth + 1 frames of
// this function: 13 for a depth of 12. noinline and the statement after the call keep the frames
// from being merged.
[[gnu::noinline]] Norix::Stack<void*> traceAtDepth(int depth, int wanted) {
    if (depth > 0) {
        Norix::Stack<void*> frames = traceAtDepth(depth - 1, wanted);
        asm volatile("" ::: "memory"); // not a tail call
        return frames;
    }
    return Norix::getStackTrace(wanted, 0);
}

TEST(Diagnostics, StackTracesTakeWhatExists) {
    // Twelve recursion frames below the caller: two wanted gives two, both
    // inside the recursion; a request past the capture limit gives every
    // frame that exists instead of none.
    const Norix::Stack<void*> two = traceAtDepth(12, 2);
    ASSERT_EQ(two.size(), 2);
    const Norix::Stack<void*> all = traceAtDepth(12, 300);
    // 13 recursion frames and at least the test's own frame make more than 13, whatever the test
    // runner adds below.
    EXPECT_GT(all.size(), 13);
    EXPECT_LT(all.size(), 256);
    // No cap of its own: a stack of 400 frames below the caller gives them all.
    EXPECT_GT(traceAtDepth(400, 1000).size(), 400);
    const Norix::Stack<void*> five = traceAtDepth(12, 5);
    ASSERT_EQ(five.size(), 5);
    for (int i = 0; i < 5; ++i) {
        // The five innermost frames lie inside the recursion, so their addresses agree although
        // the two traces were started from different lines of the test.
        EXPECT_EQ(five[i], all[i]) << i;
        EXPECT_EQ(Norix::getImageSymbol(five[i]).hasValue(), Norix::getImageSymbol(all[i]).hasValue());
    }
    EXPECT_EQ(two[0], all[0]);
    EXPECT_EQ(two[1], all[1]);
    EXPECT_TRUE(Norix::getStackTrace(0, 0).isEmpty());
    EXPECT_TRUE(Norix::getStackTrace(3, 400).isEmpty()); // more to skip than exists
}

// Puts depth + 1 frames of its own between the caller and readNull, so that more frames exist than
// the test asks for. The empty asm after the call keeps it from becoming a jump that would drop
// the frame.
[[gnu::noinline]] void readNullAtDepth(int depth) {
    if (depth > 0) {
        readNullAtDepth(depth - 1);
        asm volatile("" ::: "memory");
        return;
    }
    readNull();
}

TEST(CrashHandler, TheOriginListsAsManyFramesAsAsked) {
    SKIP_UNDER_SANITIZER();
    class Describing final : public Norix::AbstractCrashHandler {
    public:
        using AbstractCrashHandler::AbstractCrashHandler;
        // Called in the crashing child. It writes down two descriptions of the origin, with no
        // frames and with two, split by a marker line, and then declines, so origin.txt is what
        // the parent reads.
        bool shouldHandleException(const Norix::ICrashContext& context) const override {
            std::ofstream out(m_folder + "/origin.txt", std::ios::binary);
            out << context.describeExceptionOrigin(0) << "\n=====\n" << context.describeExceptionOrigin(2);
            return false;
        }
        std::string m_folder;
    };
    CrashOutcome outcome = crashInChild("origin", [] { readNullAtDepth(6); }, [](const std::string& folder) {
        fs::create_directories(folder);
        auto* handler = new Describing(folder, "x");
        handler->m_folder = folder;
        return handler;
    });
    std::ifstream in(*outcome.base / "origin/origin.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string both = text.str();
    const size_t split = both.find("\n=====\n");
    ASSERT_NE(split, std::string::npos) << both;
    const std::string none = both.substr(0, split), two = both.substr(split + 7);
    // Asked for no frames, the description is the thread line alone, without the heading or a line
    // break.
    EXPECT_TRUE(none.starts_with("Thread: ")) << none;
    EXPECT_TRUE(none.ends_with(" (Main Thread)")) << none;
    EXPECT_EQ(none.find('\n'), std::string::npos) << none;
    EXPECT_TRUE(two.starts_with(none + "\nStack trace:\n    [0x")) << two;
    size_t lines = 0;
    for (char c : two) lines += c == '\n';
    EXPECT_EQ(lines, 4u) << two; // the heading, two frames and the ellipsis
    EXPECT_TRUE(two.ends_with("\n    ...")) << two;
}

TEST(CrashHandler, SigtermEndsTheProcessWithoutAReport) {
    SKIP_UNDER_SANITIZER();
    CrashOutcome outcome = crashInChild("term", [] { ::raise(SIGTERM); });
    // An exit status of 3 shows that the handler took the signal: untouched, SIGTERM would have
    // ended the child as a signal death, and had raise returned to the test code the status would
    // be 0.
    ASSERT_TRUE(WIFEXITED(outcome.status));
    EXPECT_EQ(WEXITSTATUS(outcome.status), 3); // as terminateProcess(Terminate::Kill)
    EXPECT_TRUE(outcome.dump.empty());
    EXPECT_TRUE(outcome.reportPath.empty());
}

TEST(CrashHandler, ADeclinedCrashWritesNothing) {
    SKIP_UNDER_SANITIZER();
    class Declining final : public Norix::AbstractCrashHandler {
    public:
        using AbstractCrashHandler::AbstractCrashHandler;
        bool shouldHandleException(const Norix::ICrashContext&) const override { return false; }
    };
    NorixTest::TempFolder base;
    const fs::path folder = base / "declined";
    pid_t child = ::fork();
    if (child == 0) {
        Norix::installCrashHandler(folder.string(), Norix::DumpType::Minimal,
                                   Norix::AutoPtr<Norix::AbstractCrashHandler>(new Declining(folder.string(), "x")));
        readNull();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV);
    // is_empty throws for a missing path, so this also needs the folder to have been created,
    // though nothing was put into it.
    EXPECT_TRUE(fs::is_empty(folder));
}

// The sections in their order, and what the default echo shows: the
// header, the exception, the origin, the locations and the footer, each after
// an empty line, on standard error, between the red and the default colour
// escapes on standard output.
TEST(CrashHandler, SectionsAndTheirEchoOnStandardError) {
    using Section = Norix::AbstractCrashHandler::Section;
    const struct Row {
        Section section;
        int value;
    } rows[] = {{Section::Header, 0},         {Section::Exception, 1},      {Section::ExceptionOrigin, 2},
                {Section::ApplicationInfo, 3}, {Section::SystemInfo, 4},    {Section::HardwareInfo, 5},
                {Section::ReportLocation, 6},  {Section::GenerationTime, 7}, {Section::Footer, 8}};
    // Placed before the skip, so the numbering is checked in sanitizer builds too; inserting a
    // section in the middle or moving one fails here.
    for (const Row& row : rows) {
        EXPECT_EQ(int(row.section), row.value);
    }
    SKIP_UNDER_SANITIZER();
    NorixTest::TempFolder base;
    const fs::path folder = base / "echo";
    const std::string out = base / "out.txt", err = base / "err.txt";
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        Norix::installCrashHandler(folder.string(), Norix::DumpType::Standard,
                                   Norix::AutoPtr<Norix::AbstractCrashHandler>(new TestHandler(folder.string(), "echo")));
        [&]() noexcept { readNull(); }();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string shown = read(err), coloured = read(out);
    // Colours go to standard output and the text to standard error, so this file holds the two
    // escapes with nothing between them.
    EXPECT_EQ(coloured, "\033[0;31m\033[0;0m");
    // Here the header too is preceded by an empty line, while the report file starts with it
    // directly.
    EXPECT_TRUE(shown.starts_with("\n\n*** CRASH REPORT ***\n--------------------\n\nAn exception ")) << shown;
    EXPECT_TRUE(contains(shown, "\nAccess violation while trying to read from 0x0000000000000000.\n")) << shown;
    EXPECT_TRUE(contains(shown, "\n\nThread: ")) << shown;
    EXPECT_TRUE(contains(shown, "\n\nCrash dump written to:   ")) << shown;
    EXPECT_TRUE(shown.ends_with("\n\n---------------------\n*** END OF REPORT ***\n")) << shown;
    for (const char* hidden : {"Application information:", "System information:", "Hardware information:", "Generated on: "}) {
        EXPECT_FALSE(contains(shown, hidden)) << hidden;
    }
}

TEST(CrashText, FormatsStampsTimesAndCounts) {
    char buffer[64];
    Norix::Detail::CrashText text(buffer, sizeof buffer);
    const int64_t seconds = 1709647629; // 2024-03-05 14:07:09
    // The expected text is in UTC: 1709596800 is the midnight before, and the remaining 50829 s
    // are 14 x 3600 + 7 x 60 + 9. The machine's time zone must not matter.
    Norix::Detail::formatFileStamp(seconds, text);
    EXPECT_EQ(text.view(), "20240305_140709-");
    text.clear();
    Norix::Detail::formatIsoTime(seconds, text);
    EXPECT_EQ(text.view(), "2024-03-05 14:07:09");
    EXPECT_EQ(Norix::Detail::formatProcessorConfiguration(1, 8, 16), "1 die, 8 cores, 16 threads");
    EXPECT_EQ(Norix::Detail::formatProcessorConfiguration(2, 1, 32), "2 dies, 1 core, 32 threads");
    text.clear();
    text.addHex(0xC0000005u).add(" ").addPointer(0);
    EXPECT_EQ(text.view(), "0xc0000005 0x0000000000000000");
    // The fixed buffer cuts instead of overflowing.
    char small[4];
    Norix::Detail::CrashText cut(small, sizeof small);
    // The four characters fill the buffer completely, leaving no place for a terminator; the
    // length comes from view() and not from a zero byte.
    EXPECT_EQ(cut.add("abcdef").view(), "abcd");
}

TEST(CrashText, DescribesRecordsAndCutsArgumentLists) {
    Norix::CrashRecord record;
    record.code = Norix::CrashCode::StackOverflow;
    record.address = 0x1234;
    record.parameterCount = 2;
    // The first parameter tells the kind of access, 8 being execution, and the second the address
    // that was touched, so both end up in the sentence about the overflow.
    record.parameters[0] = 8;
    record.parameters[1] = 0x40;
    char buffer[512];
    Norix::Detail::CrashText text(buffer, sizeof buffer);
    Norix::Detail::describeCrashRecord(record, text);
    EXPECT_EQ(text.view(), "An exception 0xc00000fd occurred at 0x0000000000001234.\n"
                           "Stack overflow while trying to execute at 0x0000000000000040.");
    // The same parameters under a code without a sentence of its own are listed as raw numbers,
    // one to a line.
    record.code = Norix::CrashCode::InPageError;
    text.clear();
    Norix::Detail::describeCrashRecord(record, text);
    EXPECT_TRUE(text.view().ends_with("\nException parameters:\n    0x0000000000000008\n    0x0000000000000040"));
    // The cut starts at the bracket matching the last one, not at the nearest: in the first text
    // g( opens inside the list, so everything from (int on goes. A closing bracket without a
    // partner leaves the text as it is.
    EXPECT_EQ(Norix::Detail::cutArgumentList("ns::f(int, g(char))"), "ns::f");
    EXPECT_EQ(Norix::Detail::cutArgumentList("broken)"), "broken)");
    EXPECT_EQ(Norix::Detail::cutArgumentList("plain"), "plain");
}

} // namespace

namespace {

TEST(DebugDump, WritesAParsableDumpOrSaysWhyNot) {
    NorixTest::TempFolder base;
    fs::path folder = fs::path(base / "dumps") / "deeper";
    Norix::Expected<std::string, std::string> result = Norix::writeDebugDump(folder.string(), Norix::DumpType::Minimal);
    ASSERT_TRUE(result.hasValue()) << result.error();
    ParsedDump dump = parseDump(*result);
    // The code of a breakpoint exception, which marks a dump made on request and not by a fault.
    EXPECT_EQ(dump.exceptionCode, 0x80000003u);
    // The dump names the caller (this test), not the dumping function.
    const Norix::Optional<Norix::ImageSymbol> where = Norix::getImageSymbol(reinterpret_cast<void*>(dump.exceptionAddress));
    ASSERT_TRUE(where.hasValue());
    // Again a starts-with test, this time required to fail: a frame inside the library would hide
    // who asked for the dump.
    EXPECT_EQ(where->moduleName.toStdString().rfind("libNorixLib", 0), std::string::npos) << where->moduleName.toStdString();
    EXPECT_EQ(dump.contextRip, dump.exceptionAddress);
    EXPECT_EQ(dump.threadCount, 1u);
    EXPECT_GT(dump.moduleCount, 1u);

    // A folder below a regular file cannot be created: nothing is written.
    fs::path file = base.write("file", "x");
    result = Norix::writeDebugDump((file / "sub").string(), Norix::DumpType::Minimal);
    ASSERT_FALSE(result.hasValue());
    EXPECT_EQ(result.error(), "Unable to create directory \"" + (file / "sub").string() + "\".");
}

} // namespace

namespace {

class InspectingHandler final : public Norix::AbstractCrashHandler {
public:
    using AbstractCrashHandler::AbstractCrashHandler;
    using AbstractCrashHandler::hasCrashReports;
    using AbstractCrashHandler::getReportLocationInfo;
    using AbstractCrashHandler::getApplicationInfo;
    using AbstractCrashHandler::getSystemInfo;
    using AbstractCrashHandler::getHardwareInfo;
};

// Splits without dropping anything: "a\nb\n" gives "a", "b" and an empty third line, and an empty
// text gives one empty line. A stray line break at the end thus changes the count that expectLines
// checks first.
std::vector<std::string> linesOf(std::string_view text) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string_view::npos; at = end + 1) {
        lines.emplace_back(text.substr(at, end - at));
    }
    lines.emplace_back(text.substr(at));
    return lines;
}

/// Each line of the text against its row: the label as it stands and a
/// pattern of the value after it.
void expectLines(std::string_view text, const std::vector<std::pair<std::string, std::string>>& rows) {
    const std::vector<std::string> lines = linesOf(text);
    // Stops on a different count, because the loop indexes both lists by the rows. The ASSERT
    // leaves this helper alone; the calling test goes on and is still marked as failed.
    ASSERT_EQ(lines.size(), rows.size()) << text;
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& [label, value] = rows[i];
        ASSERT_TRUE(lines[i].starts_with(label)) << "line " << i << ": " << lines[i];
        // regex_match has to cover the whole rest of the line, so an empty pattern, as used for
        // the headings, demands that nothing follows the label.
        EXPECT_TRUE(std::regex_match(lines[i].substr(label.size()), std::regex(value)))
            << label << " gave " << lines[i].substr(label.size());
    }
}

// Escapes the characters with a meaning in a pattern so that text matches as itself: "4 (Release
// Candidate 1)" becomes "4 \(Release Candidate 1\)". In the replacement $& stands for the
// character found.
std::string literal(const std::string& text) { return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)"); }

const std::string kMemorySize = R"(\d+(\.\d)? (B|kB|MB|GB))";

TEST(CrashHandler, TheInformationSectionsHoldTheirLines) {
    InspectingHandler handler("/r", "Product X");
    handler.prepare();
#if defined(NDEBUG) || defined(__OPTIMIZE__)
    // Taken from the flags this test is compiled with, so the comparison needs a library built in
    // the same configuration.
    const std::string buildType = "Release";
#else
    const std::string buildType = "Debug";
#endif
    expectLines(handler.getApplicationInfo(),
                {{"Application information:", ""},
                 {"    Product name:     ", "Product X"},
                 {"    Library version:  ", literal("4 (Release Candidate 1)")},
                 {"    Build version:    ", R"(([0-9a-f]{7,40}|unknown) \(v11\))"},
                 {"    Build time-stamp: ", R"([A-Z][a-z]{2} \d{1,2} \d{4} \d\d:\d\d:\d\d)"},
                 {"    Build type:       ", buildType},
                 {"    Compiler version: ", R"((GCC|Clang) \d+\.\d+\.\d+)"}});
    const Norix::Expected<Norix::String, Norix::String> os = Norix::getOsInfoString();
    ASSERT_TRUE(os.hasValue());
    auto memory = [](const Norix::Expected<uint64_t, Norix::String>& bytes) {
        return literal(Norix::Str::getFormattedMemorySize(bytes).toStdString());
    };
    // The totals stay put and are compared exactly with the same queries; memory in use changes
    // from one moment to the next, so for those two lines the form alone is checked.
    expectLines(handler.getSystemInfo(),
                {{"System information:", ""},
                 {"    Operating system:      ", literal(os->toStdString())},
                 {"    Physical memory:       ", memory(Norix::getSystemPhysicalMemorySize())},
                 {"    Virtual memory:        ", memory(Norix::getSystemVirtualMemorySize())},
                 {"    Used memory (system):  ", kMemorySize},
                 {"    Used memory (process): ", kMemorySize}});
    const Norix::SystemProcessorInformation processors = Norix::getSystemProcessorInformation();
    expectLines(handler.getHardwareInfo(),
                {{"Hardware information:", ""},
                 {"    CPU model:         ", literal(Norix::getCpuInfo().toStdString())},
                 {"    CPU configuration: ",
                  literal(Norix::Detail::formatProcessorConfiguration(
                      processors.packageCount, processors.coreCount, processors.logicalProcessorCount))}});
}

// At the crash the memory in use is the process's own (what it has written
// to), as getProcessUsedVirtualMemory counts it: address space reserved and
// never touched is no memory used.
TEST(CrashHandler, TheReportsSystemSectionIsTheQueriesOfTheMoment) {
    SKIP_UNDER_SANITIZER();
    CrashOutcome outcome = crashInChild("memory", [] {
        // 64 GB of address space, never touched.
        void* reserved = ::mmap(nullptr, size_t(64) << 30, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        // Without the reservation the test would prove nothing, so the child leaves without a
        // report and the assertion below stops the test.
        if (reserved == MAP_FAILED) std::_Exit(3);
        readNull();
    });
    ASSERT_FALSE(outcome.report.empty());
    InspectingHandler handler("/r", "test");
    handler.prepare();
    const std::string system = handler.getSystemInfo();
    // Cuts off the two lines of used memory, which differ between the child's crash and this query
    // in the parent. What is left must be the same in both, since it describes the machine.
    const std::string fixed = system.substr(0, system.find("\n    Used memory (system):  "));
    EXPECT_TRUE(contains(outcome.report, "\n\n" + fixed + "\n    Used memory (system):  ")) << outcome.report;
    const std::string application(handler.getApplicationInfo());
    EXPECT_TRUE(contains(outcome.report, "\n\n" + application + "\n\n")) << outcome.report;
    std::smatch used;
    ASSERT_TRUE(std::regex_search(outcome.report, used,
                                  std::regex(R"(\n    Used memory \(process\): (\d+(\.\d)?) (B|kB|MB|GB)\n)")))
        << outcome.report;
    // Group 3 is the unit. Had the 64 GB reservation been counted, the figure would be shown in
    // GB; the memory the test really uses is expected to stay below that.
    EXPECT_NE(used[3].str(), "GB") << used[0].str();
}

TEST(CrashHandler, LocationTextsSayWhatCouldNotBeWritten) {
    InspectingHandler handler("/r", "t");
    EXPECT_EQ(handler.getReportLocationInfo("/r/a.dmp", "/r/a.txt"),
              "Crash dump written to:   /r/a.dmp\nCrash report written to: /r/a.txt");
    EXPECT_EQ(handler.getReportLocationInfo("", ""),
              "Crash dump could not be written!\nCrash report could not be written!");
}

TEST(CrashHandler, WithoutADumpTheReportGoesToTheReportFolderUnderAUuid) {
    SKIP_UNDER_SANITIZER();
    NorixTest::TempFolder temp;
    const fs::path base = temp.path();
    std::ofstream(base / "file") << "x";
    const fs::path dumps = base / "file" / "dumps"; // cannot exist
    const fs::path reports = base / "reports/new";
    pid_t child = ::fork();
    if (child == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        // The dump folder lies below a regular file and cannot be created, yet installing goes on
        // and the crash is still reported, to the folder given to the handler itself.
        Norix::installCrashHandler(dumps.string(), Norix::DumpType::Minimal,
                                   Norix::AutoPtr<Norix::AbstractCrashHandler>(new TestHandler(reports.string(), "t")));
        readNull();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(fs::is_directory(reports));
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(reports)) files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".txt");
    EXPECT_EQ(files[0].filename().string().size(), 16u + 36u + 4u);
    std::ifstream in(files[0]);
    std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(contains(report, "\n\nCrash dump could not be written!\nCrash report written to: " + files[0].string()));

    // This handler is not installed; it is used to ask about the folder, which so far holds just a
    // report. A report without a dump does not count here.
    InspectingHandler inspecting(reports.string(), "t");
    EXPECT_FALSE(inspecting.hasCrashReports());
    std::ofstream(reports / "x.dmpx") << "MDMP";
    EXPECT_FALSE(inspecting.hasCrashReports());
    // The extension in any case, as archiving finds the dumps.
    std::ofstream(reports / "x.DMP") << "MDMP";
    EXPECT_TRUE(inspecting.hasCrashReports());
    fs::remove(reports / "x.DMP");
    std::ofstream(reports / "x.dmp") << "MDMP";
    EXPECT_TRUE(inspecting.hasCrashReports());
    EXPECT_FALSE(InspectingHandler((base / "missing").string(), "t").hasCrashReports());
}

} // namespace

namespace {

TEST(CrashHandler, TwoThreadsCrashingTogetherGiveOneWholeReport) {
    SKIP_UNDER_SANITIZER();
    CrashOutcome outcome = crashInChild("threads", [] {
        std::atomic<bool> go{false};
        auto crasher = [&go] {
            // Both threads spin until go is set, so that they fault as close together as possible
            // and the second may enter the handler while the first is still writing.
            while (!go) {
            }
            readNull();
        };
        std::thread a(crasher), b(crasher);
        go = true;
        a.join();
        b.join();
    });
    ASSERT_TRUE(WIFSIGNALED(outcome.status));
    EXPECT_EQ(WTERMSIG(outcome.status), SIGSEGV);
    // The footer is the last thing written, so its presence shows the second crash did not end the
    // process halfway through the report.
    EXPECT_TRUE(outcome.report.ends_with("*** END OF REPORT ***"));
    EXPECT_FALSE(contains(outcome.report, "(Main Thread)")); // a worker crashed
}

} // namespace

namespace {

class ArchivingHandler final : public Norix::AbstractCrashHandler {
public:
    using AbstractCrashHandler::AbstractCrashHandler;
    using AbstractCrashHandler::archiveCrashReport;
    using AbstractCrashHandler::archiveCrashReports;
};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/// Entry name -> bytes of every entry of a zip file.
std::map<std::string, std::string> zipEntries(const fs::path& archive) {
    Norix::ZipVfs zip{Norix::Io::Path(Norix::String::fromUtf8(archive.string().c_str(), '?'))};
    std::map<std::string, std::string> entries;
    for (const Norix::Io::Path& entry : zip.getFiles(Norix::Io::Path(), Norix::Io::GetFiles::Recursive, {})) {
        auto in = zip.openForReading(entry);
        std::string bytes;
        char buffer[4096];
        // read gives the number of bytes it delivered; zero ends the entry, and so does a negative
        // result, which would show up as missing bytes in the comparison.
        for (int64_t n; (n = in->read(buffer, sizeof buffer)) > 0;) bytes.append(buffer, size_t(n));
        entries[entry.genericStr().toStdString()] = bytes;
    }
    return entries;
}

// Sorted because directory_iterator promises no order, so the tests can compare with a fixed list.
std::vector<std::string> folderNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CrashArchive, ACrashIsPackedWithItsReportAndTheOriginalsGo) {
    SKIP_UNDER_SANITIZER();
    CrashOutcome outcome = crashInChild("archive", [] { readNull(); });
    ASSERT_FALSE(outcome.dump.empty());
    ASSERT_FALSE(outcome.reportPath.empty());
    // Read now, since a successful archive run removes the dump.
    const std::string dumpBytes = readFile(outcome.dump);

    auto archived = ArchivingHandler::archiveCrashReport(outcome.dump.string());
    ASSERT_TRUE(archived) << archived.error();
    fs::path archive = outcome.dump;
    archive.replace_extension(".zip");
    EXPECT_EQ(*archived, archive.string());
    // The archive alone is left, as private as the report pair was.
    EXPECT_EQ(folderNames(archive.parent_path()), std::vector<std::string>{archive.filename().string()});
    struct stat info{};
    ASSERT_EQ(::stat(archive.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    auto entries = zipEntries(archive);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[outcome.dump.filename().string()], dumpBytes);
    EXPECT_EQ(entries[outcome.reportPath.filename().string()], outcome.report);
}

struct ArchiveFolder : ::testing::Test {
    NorixTest::TempFolder base;
    // Initialised from base, so it has to stay declared after it.
    fs::path folder = base / "archive";
    void SetUp() override { fs::create_directories(folder); }
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }
    std::string path(const std::string& name) const { return (folder / name).string(); }
};

TEST_F(ArchiveFolder, SingleDumpsAndTheirErrors) {
    // Without a report the dump goes alone.
    write("lone.dmp", "MDMP lone");
    auto archived = ArchivingHandler::archiveCrashReport(path("lone.dmp"));
    ASSERT_TRUE(archived) << archived.error();
    EXPECT_EQ(folderNames(folder), std::vector<std::string>{"lone.zip"});
    EXPECT_EQ(zipEntries(folder / "lone.zip"), (std::map<std::string, std::string>{{"lone.dmp", "MDMP lone"}}));

    // Three ways to have no dump: a name that never existed, one the step above has packed and
    // removed, and an empty path, which is passed on without the folder in front.
    for (const char* missing : {"missing.dmp", "lone.dmp", ""}) {
        auto failed = ArchivingHandler::archiveCrashReport(missing[0] ? path(missing) : std::string());
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error(), "Crash dump does not exist.");
    }
    fs::create_directory(folder / "folder.dmp");
    EXPECT_FALSE(ArchivingHandler::archiveCrashReport(path("folder.dmp")));

    // A failing step keeps the pair and leaves no archive or temporary file.
    write("kept.dmp", "MDMP kept");
    write("kept.txt", "report");
    // A folder in the place of the archive makes the packing fail although the dump exists, which
    // is the case where the originals must survive.
    fs::create_directory(folder / "kept.zip");
    auto failed = ArchivingHandler::archiveCrashReport(path("kept.dmp"));
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find("kept.zip"), std::string::npos) << failed.error();
    EXPECT_EQ(folderNames(folder), (std::vector<std::string>{"folder.dmp", "kept.dmp", "kept.txt", "kept.zip", "lone.zip"}));
    EXPECT_TRUE(fs::is_empty(folder / "kept.zip"));
}

TEST_F(ArchiveFolder, AllDumpsOfTheFolderAndTheNewestArchive) {
    ArchivingHandler handler(folder.string(), "t");
    {
        Norix::ProgressHandler progress(u"archive");
        EXPECT_FALSE(handler.archiveCrashReports(progress.makeTask()));
    }
    // Created a, c, b: the newest is neither first nor last by name.
    for (const char* name : {"a", "c", "b"}) {
        write(std::string(name) + ".dmp", std::string("MDMP ") + name);
        // The pause gives the dumps different modification times; without it the newest could be a
        // tie.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    write("b.txt", "report b");
    write("notes.txt", "not a dump");
    {
        Norix::ProgressHandler progress(u"archive");
        // Cancelled before the call, so the exception has to come before the work is done: a.dmp
        // is still there afterwards.
        progress.cancel();
        EXPECT_THROW(handler.archiveCrashReports(progress.makeTask()), Norix::CancelException);
        EXPECT_TRUE(fs::exists(folder / "a.dmp"));
    }
    Norix::ProgressHandler progress(u"archive");
    Norix::Optional<std::string> newest = handler.archiveCrashReports(progress.makeTask());
    ASSERT_TRUE(newest);
    EXPECT_EQ(*newest, path("b.zip"));
    // b.txt went into b.zip with its dump, which gives the two entries checked next. notes.txt
    // belongs to no dump and stays.
    EXPECT_EQ(folderNames(folder), (std::vector<std::string>{"a.zip", "b.zip", "c.zip", "notes.txt"}));
    EXPECT_EQ(zipEntries(folder / "b.zip").size(), 2u);
    EXPECT_EQ(progress.getProgress().overallProgress.valueOr(0.0f), 1.0f);

    fs::remove_all(folder);
    Norix::ProgressHandler none(u"archive");
    EXPECT_FALSE(handler.archiveCrashReports(none.makeTask()));
}

} // namespace

namespace {

/// Raises an assertion while the report's header is written, and notes in
/// the report folder what ran: the assertion's handler, its dialog, and
/// whether the report went on.
class AssertingHandler final : public Norix::AbstractCrashHandler {
public:
    using AbstractCrashHandler::AbstractCrashHandler;

protected:
    // The assertion comes up in the header, the first section, before the rest has been written.
    // The mark after assertImpl is reached only if the assertion returned, and the base class call
    // then keeps the report going.
    void writeToCrashReport(Section section, std::string_view text) override {
        if (section == Section::Header) {
            Norix::AssertParameters parameters;
            parameters.position = {__FILE__, __LINE__};
            parameters.condition = "false";
            Norix::Detail::assertImpl(parameters);
            mark("returned");
        }
        AbstractCrashHandler::writeToCrashReport(section, text);
    }

public:
    // Notes are files because the child's memory is lost to the parent: a file named after the
    // note, in the folder the parent looks at afterwards.
    static void mark(const char* what) { std::ofstream(fs::path(g_markFolder) / what) << what; }
    static inline std::string g_markFolder;
};

TEST(CrashHandler, AssertionsDuringTheReportNeitherReportNorAsk) {
    SKIP_UNDER_SANITIZER();
    // Once with a custom handler set and once without, where the dialog would be next to be asked.
    // Neither may run during a report.
    for (bool withHandler : {true, false}) {
        SCOPED_TRACE(withHandler ? "custom handler" : "dialog");
        CrashOutcome outcome = crashInChild(
            "asserting", [] { readNull(); },
            [withHandler](const std::string& folder) -> Norix::AbstractCrashHandler* {
                AssertingHandler::g_markFolder = folder;
                Norix::Detail::startAssertsModule();
                Norix::Detail::setAssertDialogResponder([](const Norix::String&) {
                    AssertingHandler::mark("dialog");
                    return Norix::AssertDialogAnswer::Dismiss;
                });
                if (withHandler) {
                    // Set for the current thread, which is the one that crashes, so the handler
                    // would be found if the report did not hold assertions back.
                    Norix::setCustomAssertHandler([](const Norix::AssertParameters&) { AssertingHandler::mark("handler"); },
                                                  Norix::AssertHandlerScope::CurrentThread);
                }
                return new AssertingHandler(folder, "test");
            });
        ASSERT_FALSE(outcome.reportPath.empty());
        const fs::path folder = outcome.reportPath.parent_path();
        // Needed for the two checks below to mean something: without it the assertion might not
        // have been reached at all.
        EXPECT_TRUE(fs::exists(folder / "returned"));
        EXPECT_FALSE(fs::exists(folder / "handler"));
        EXPECT_FALSE(fs::exists(folder / "dialog"));
        EXPECT_TRUE(outcome.report.ends_with("*** END OF REPORT ***"));
    }
}

} // namespace

namespace {

// The child of DumpsHoldNoTraceOfTheEnvironment, started afresh (exec) so
// that the marker lies in its real environment: before any test runs, it
// installs the handler with an open umask and crashes as asked. It is no
// test of its own, so a normal run neither runs nor lists it.
bool crashAsAskedByTheParent() {
    const char* folder = std::getenv("NORIX_SECRET_TEST_FOLDER");
    const char* kind = std::getenv("NORIX_SECRET_TEST_CRASH");
    // A normal run has neither variable, leaves here and goes on to its tests.
    if (folder == nullptr || kind == nullptr) return false;
    ::umask(0);
    ::close(2);
    Norix::installCrashHandler(folder, Norix::DumpType::Full,
                               Norix::AutoPtr<Norix::AbstractCrashHandler>(new TestHandler(folder, "test")));
    const std::string crash = kind;
    if (crash == "segv") readNull();
    if (crash == "abort") std::abort();
    // The volatile pointer hides from the compiler that the call throws, so the exception is
    // really raised and, at the noexcept border, ends in std::terminate.
    void (*volatile thrower)() = [] { throw std::runtime_error("it broke"); };
    if (crash == "throw") [&]() noexcept { thrower(); }();
    if (crash == "fpe") std::exit(7 / g_zero);
    if (crash == "dump") Norix::writeDebugDump(folder, Norix::DumpType::Full);
    ::_exit(0);
}
// Its initialiser does the work, during static initialisation and so before main. The value itself
// is not needed.
[[maybe_unused]] const bool g_crashChild = crashAsAskedByTheParent();

TEST(CrashSecrets, DumpsHoldNoTraceOfTheEnvironment) {
    SKIP_UNDER_SANITIZER();
    // Process id and time make the marker unique to this run, so a match cannot come from an
    // earlier one.
    const std::string marker = "norix-secret-" + std::to_string(::getpid()) + "-" + std::to_string(::time(nullptr));
    for (const char* kind : {"segv", "abort", "throw", "fpe", "dump"}) {
        SCOPED_TRACE(kind);
        NorixTest::TempFolder base;
        const std::string folder = base / "reports/new";
        std::vector<std::string> environment;
        for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
        environment.push_back("NORIX_SECRET_TEST_FOLDER=" + folder);
        environment.push_back(std::string("NORIX_SECRET_TEST_CRASH=") + kind);
        environment.push_back("NORIX_SECRET_TEST_TOKEN=" + marker);
        // The pointers refer into the strings of environment, so that vector must not change any
        // more once this list is built; the null pointer ends it as execve requires.
        std::vector<char*> envp;
        for (std::string& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        // The child runs this same program again. Path, arguments and environment are ready before
        // the fork, which leaves the child little to do before execve.
        std::string self = fs::read_symlink("/proc/self/exe").string();
        char* argv[] = {self.data(), nullptr};
        const pid_t child = ::fork();
        if (child == 0) {
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::execve(self.c_str(), argv, envp.data());
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // A failed exec, which ends with 127, is caught here because no folder was made.
        ASSERT_TRUE(fs::is_directory(folder));
        // Made private whatever the umask: the folder and its new parent.
        for (const fs::path& made : {fs::path(folder), fs::path(folder).parent_path()}) {
            struct stat info {};
            ASSERT_EQ(::stat(made.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
        }
        int dumps = 0;
        for (const auto& entry : fs::directory_iterator(folder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_FALSE(contains(bytes, marker)) << entry.path();
            EXPECT_FALSE(contains(bytes, "NORIX_SECRET_TEST_TOKEN")) << entry.path();
            if (entry.path().extension() == ".dmp") {
                ++dumps;
                // The stack must still be there: a dump that left it out would pass the search
                // above without proving much.
                EXPECT_GT(parseDump(entry.path()).stackSize, 0u);
            }
        }
        EXPECT_EQ(dumps, 1);
    }
}

} // namespace

// Signal handlers and the terminate handler of the crash path.
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/prctl.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <mutex>
#include <typeinfo>

#include "NorixLib/base/platform/ThreadPlatform.h"
#include "NorixLib/common/Assert.h"
#include "NorixLib/common/Diagnostics.h"
#include "NorixLib/platform/CrashState.h"
#include "NorixLib/platform/CrashText.h"

namespace Norix {
namespace Detail {
namespace {

// Turns a crash signal or a call of std::terminate into a minidump and a call to the installed
// handler, then ends the process by a signal. installCrashHandler reserves memory, makes the ids
// and loads the unwinder before it registers the signals, so the crash path finds them ready.
// onCrashSignal and onTerminate then take the same route: enterCrash admits a single thread, the
// shared snapshot receives registers, thread, record and frames, and handleCrash writes the dump
// and calls the handler. writeDebugDump uses the same reserved buffers with a snapshot of its own,
// because the process goes on running afterwards.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kAltStackSize = 256 * 1024;
constexpr size_t kMapsSize = 1024 * 1024;
constexpr size_t kDumpSize = 2 * 1024 * 1024;
// Divided by fixed offsets: handleCrash builds the dump path in the first 4096 bytes, and
// AbstractCrashHandler::handleException uses the next two blocks of 4096 for its paths and the
// rest for the section texts.
constexpr size_t kTextSize = 256 * 1024;

// Folder and handler are replaced together through one pointer, so the crash path sees a pair that
// belongs together.
struct Installed {
    std::string dumpFolder;
    AutoPtr<AbstractCrashHandler> handler;
};

Installed* g_installed = nullptr;
CrashScratch g_scratch;
// Null until reserveMemory has succeeded; enterCrash refuses to report while it is null.
CrashSnapshot* g_snapshot = nullptr;
int64_t g_localOffset = 0;
char g_dumpId[37] = {};
char g_reportId[37] = {};
// Zero means that no thread has crashed. Once set, it is not set back, because the process ends
// with the report.
std::atomic<long> g_crashingThread{0};

/// True for the first crash. Another thread that crashes meanwhile waits for
/// the report to end the process; a crash of the reporting thread itself
/// ends it at once with the signal's default.
bool enterCrash(int sig) {
    const long self = ::syscall(SYS_gettid);
    long expected = 0;
    // The exchange comes first, so the thread is claimed even when nothing is installed. In that
    // case expected stays 0, the test below does not match, and the caller gets false.
    if (g_crashingThread.compare_exchange_strong(expected, self) && g_snapshot != nullptr && g_installed != nullptr) {
        return true;
    }
    // On a failed exchange, expected holds the thread that crashed first. If that is another
    // thread, this one must not return into its faulting code or end the process while the report
    // is being written.
    if (expected != 0 && expected != self) {
        for (;;) ::pause();
    }
    (void)sig;
    return false;
}

// Writes 36 characters and a terminating zero, so out must hold 37 bytes. Uses only open, read and
// close, without a heap or a random generator to set up.
void makeId(char* out) {
    uint8_t bytes[16] = {};
    int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        [[maybe_unused]] ssize_t n = ::read(fd, bytes, sizeof bytes);
        ::close(fd);
    }
    // The version and variant bits of a random (version 4) UUID. A byte 6 of 0xAB becomes 0x4B,
    // and a byte 8 of 0xFF becomes 0xBF.
    bytes[6] = uint8_t((bytes[6] & 0x0F) | 0x40);
    bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80);
    int k = 0;
    for (int i = 0; i < 16; ++i) {
        // A dash before bytes 4, 6, 8 and 10 gives groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out[k++] = '-';
        }
        out[k++] = "0123456789abcdef"[bytes[i] >> 4];
        out[k++] = "0123456789abcdef"[bytes[i] & 15];
    }
    out[k] = 0;
}

// Makes one mapping and cuts it, in this order, into alternate stack, maps buffer, dump buffer,
// text buffer and snapshot. It stays mapped for the life of the process, and a second call returns
// at once. On failure g_snapshot stays null, which the callers test.
void reserveMemory() {
    if (g_scratch.dump != nullptr) {
        return;
    }
    size_t total = kAltStackSize + kMapsSize + kDumpSize + kTextSize + sizeof(CrashSnapshot);
    void* block = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        return;
    }
    std::memset(block, 0, total); // commit the pages now
    char* p = static_cast<char*>(block);
    stack_t altStack{};
    altStack.ss_sp = p;
    altStack.ss_size = kAltStackSize;
    ::sigaltstack(&altStack, nullptr);
    // The four sizes are multiples of 4096, so each part, the snapshot included, starts on a page
    // boundary and is aligned for its type.
    p += kAltStackSize;
    g_scratch = {p, kMapsSize, p + kMapsSize, kDumpSize, p + kMapsSize + kDumpSize, kTextSize};
    p += kMapsSize + kDumpSize + kTextSize;
    g_snapshot = new (p) CrashSnapshot();
}

void copyRegisters(const ucontext_t& context, CrashSnapshot& snapshot) {
    const greg_t* g = context.uc_mcontext.gregs;
    CrashRegisters& r = snapshot.registers;
    // The initializer is positional, so its order must follow the fields of CrashRegisters: rcx,
    // rdx and rbx come in that order, not alphabetically.
    r = {uint64_t(g[REG_RAX]), uint64_t(g[REG_RCX]), uint64_t(g[REG_RDX]), uint64_t(g[REG_RBX]),
         uint64_t(g[REG_RSP]), uint64_t(g[REG_RBP]), uint64_t(g[REG_RSI]), uint64_t(g[REG_RDI]),
         uint64_t(g[REG_R8]),  uint64_t(g[REG_R9]),  uint64_t(g[REG_R10]), uint64_t(g[REG_R11]),
         uint64_t(g[REG_R12]), uint64_t(g[REG_R13]), uint64_t(g[REG_R14]), uint64_t(g[REG_R15]),
         uint64_t(g[REG_RIP]), uint64_t(g[REG_EFL]), 0x33, 0, 0, 0x2b};
    // The pointer can be null when the kernel saved no floating-point state; floatingState then
    // keeps what it held.
    if (context.uc_mcontext.fpregs != nullptr) {
        std::memcpy(snapshot.floatingState, context.uc_mcontext.fpregs, sizeof snapshot.floatingState);
    }
}

void fillThread(CrashSnapshot& snapshot) {
    snapshot.threadId = uint32_t(::syscall(SYS_gettid));
    // The thread the library counts as its main one (resetMainThreadId moves it).
    snapshot.mainThread = snapshot.threadId == Platform::mainThreadId();
    // An unnamed thread carries the name of the thread that started it (or
    // the process's): only a name the library gave it is its own.
    if (Platform::currentThreadHasOwnName()) {
        ::prctl(PR_GET_NAME, snapshot.threadName, 0, 0, 0);
    } else {
        // An empty name makes describeOriginSafe fall back to "(Main Thread)" or to no name at
        // all.
        snapshot.threadName[0] = 0;
    }
}

/// Return addresses from the interrupted frame upward: the handler's own
/// frames before the faulting instruction are dropped.
void fillFrames(CrashSnapshot& snapshot) {
    void* frames[kMaxCrashFrames];
    int n = ::backtrace(frames, kMaxCrashFrames);
    // Needs copyRegisters to have run before, since the frames are matched against the saved rip.
    uint64_t pc = snapshot.registers.rip;
    int start = -1;
    for (int i = 0; i < n; ++i) {
        if (reinterpret_cast<uint64_t>(frames[i]) == pc) {
            start = i;
            break;
        }
    }
    int k = 0;
    if (start < 0) {
        snapshot.frames[k++] = pc; // the signal frame hides it; return addresses follow the trampoline
        for (int i = 0; i < n; ++i) {
            if (reinterpret_cast<uint64_t>(frames[i]) == 0) {
                continue;
            }
            Dl_info info{};
            if (::dladdr(frames[i], &info) != 0 && info.dli_sname != nullptr &&
                std::strcmp(info.dli_sname, "__restore_rt") == 0) {
                // The frames up to and including the signal trampoline belong to the handler. With
                // n = 10 and the trampoline at index 3, start is 4, and frames 4 to 9 follow the
                // pc, which makes frameCount 7.
                start = i + 1;
                break;
            }
        }
        if (start < 0) {
            // With neither the pc nor the trampoline found, the trace consists of the pc alone,
            // rather than of handler frames that would mislead.
            start = n;
        }
    }
    for (int i = start; i < n && k < kMaxCrashFrames; ++i) {
        snapshot.frames[k++] = reinterpret_cast<uint64_t>(frames[i]);
    }
    snapshot.frameCount = k;
}

// The view of the snapshot that handlers get. It holds a reference, so the snapshot must outlive
// it; handleCrash keeps it on its own stack for the length of the report.
class CrashContextImpl final : public ICrashContext {
public:
    explicit CrashContextImpl(const CrashSnapshot& snapshot) : m_snapshot(snapshot) {}
    uint32_t getExceptionCode() const override { return m_snapshot.record.code; }
    uint64_t getExceptionAddress() const override { return m_snapshot.record.address; }
    uint32_t getThreadId() const override { return m_snapshot.threadId; }
    const CrashRegisters& getContextRecord() const override { return m_snapshot.registers; }
    const CrashRecord& getExceptionRecord() const override { return m_snapshot.record; }
    const std::exception* getCppException() const override { return m_snapshot.cppException; }
    // Goes from the innermost frame outward and stops as soon as the visitor returns false.
    void walkStack(const Function<bool(uint64_t)>& visitor) const override {
        for (int i = 0; i < m_snapshot.frameCount; ++i) {
            if (!visitor(m_snapshot.frames[i])) {
                return;
            }
        }
    }
    [[noreturn]] void terminateWithExceptionCode() const override { endCrashedProcess(m_snapshot); }
    // Returns a std::string and so may allocate. The default handler calls describeCrashRecord on
    // the reserved buffer instead.
    std::string describeException() const override {
        char buffer[4096];
        CrashText text(buffer, sizeof buffer);
        describeCrashRecord(m_snapshot.record, text);
        return std::string(text.view());
    }
    std::string describeExceptionOrigin(int maxFrames) const override {
        // Room for the thread line plus 512 bytes a frame: 4 frames give 2112 bytes, and zero or a
        // negative count gives 64.
        std::string buffer(size_t(64 + 512 * (maxFrames > 0 ? maxFrames : 0)), '\0');
        CrashText text(buffer.data(), buffer.size());
        describeOriginSafe(m_snapshot, maxFrames, text);
        return std::string(text.view());
    }

private:
    const CrashSnapshot& m_snapshot;
};

// Does not return, whatever the handler does: one that declines the crash, or whose
// handleException comes back, still leads to endCrashedProcess.
[[noreturn]] void handleCrash(CrashSnapshot& snapshot) {
    CrashContextImpl context(snapshot);
    AbstractCrashHandler& handler = *g_installed->handler;
    if (handler.shouldHandleException(context)) {
        // The dump path is built in the reserved text buffer: no heap.
        CrashText path(g_scratch.text, 4096);
        path.add(g_installed->dumpFolder);
        // An empty folder gets no slash, so the dump goes to the working directory and not to the
        // root.
        if (path.size() > 0 && path.view().back() != '/') {
            path.add("/");
        }
        // The added zero byte makes path usable as a C string for writeMinidump and for the
        // handler.
        path.add(g_dumpId).add(".dmp").add(std::string_view("\0", 1));
        bool written = writeMinidump(path.view().data(), snapshot);
        handler.handleException(context, written ? path.view().data() : nullptr);
    }
    endCrashedProcess(snapshot);
}

void resetToDefaults() {
    for (int sig : kCrashSignals) {
        struct sigaction action{};
        action.sa_handler = SIG_DFL;
        ::sigaction(sig, &action, nullptr);
    }
}

// SIGABRT takes the default branch. A stack overflow also arrives as SIGSEGV and is told apart
// later, in onCrashSignal, where the stack pointer is known.
uint32_t codeOfSignal(int sig, const siginfo_t& info) {
    switch (sig) {
    case SIGSEGV: return CrashCode::AccessViolation;
    case SIGBUS: return CrashCode::InPageError;
    case SIGILL: return CrashCode::IllegalInstruction;
    case SIGFPE: return info.si_code == FPE_INTDIV ? CrashCode::IntegerDivideByZero : CrashCode::FloatingPoint;
    default: return CrashCode::FatalAppExit;
    }
}

/// SIGTERM ends the process at once as `terminateProcess(Terminate::Kill)`
/// does (exit status 3), with no report; only async-signal-safe calls.
void onTerminateSignal(int) {
    Norix::Detail::suppressAllAsserts();
    ::_exit(3);
}

void onCrashSignal(int sig, siginfo_t* info, void* raw) {
    if (!enterCrash(sig)) {
        resetToDefaults();
        ::raise(sig);
        ::_exit(128 + sig);
    }
    CrashSnapshot& snapshot = *g_snapshot;
    const ucontext_t& context = *static_cast<const ucontext_t*>(raw);
    copyRegisters(context, snapshot);
    fillThread(snapshot);
    CrashRecord& record = snapshot.record;
    record.signal = sig;
    record.flags = 1;
    // The address is that of the instruction. The memory address it touched goes into
    // parameters[1].
    record.address = snapshot.registers.rip;
    record.code = codeOfSignal(sig, *info);
    uint64_t faultAddress = reinterpret_cast<uint64_t>(info->si_addr);
    if (sig == SIGSEGV) {
        uint64_t error = uint64_t(context.uc_mcontext.gregs[REG_ERR]);
        uint64_t rsp = snapshot.registers.rsp;
        // A fault from 64 KiB below the stack pointer to just under 4 KiB above it counts as a
        // stack overflow. With rsp at 0x7ffd00010000 that is 0x7ffd00000000 up to 0x7ffd00010fff.
        // The last test keeps accesses near null out, even when rsp itself is a tiny value.
        if (faultAddress + 65536 >= rsp && faultAddress < rsp + 4096 && faultAddress > 4096) {
            record.code = CrashCode::StackOverflow;
        }
        record.parameterCount = 2;
        // Bits of the x86 page-fault error code: 16 marks an instruction fetch and gives 8, 2
        // marks a write and gives 1, and anything else is a read and gives 0. An error of 6 is a
        // write, one of 20 a fetch.
        record.parameters[0] = (error & 16) != 0 ? 8 : (error & 2) != 0 ? 1 : 0;
        record.parameters[1] = faultAddress;
    } else if (sig == SIGBUS) {
        record.parameterCount = 2;
        record.parameters[0] = 0;
        record.parameters[1] = faultAddress;
    } else if (sig == SIGABRT) {
        record.parameterCount = 1;
        // An exception in flight, or one held by a catch block that aborts.
        const bool cppRuntime = std::uncaught_exceptions() > 0 || abi::__cxa_current_exception_type() != nullptr;
        record.parameters[0] = cppRuntime ? 1 : 0;
    }
    fillFrames(snapshot);
    handleCrash(snapshot);
}

// Cuts text that is too long and always terminates it: a capacity of 8 keeps 7 characters. The
// capacity must be at least 1, or the subtraction would wrap around.
void copyText(char* out, size_t capacity, const char* text) {
    size_t n = std::strlen(text);
    if (n >= capacity) {
        n = capacity - 1;
    }
    std::memcpy(out, text, n);
    out[n] = 0;
}

void onTerminate() {
    if (!enterCrash(SIGABRT)) {
        // Without the defaults, abort would raise SIGABRT into onCrashSignal.
        resetToDefaults();
        std::abort();
    }
    CrashSnapshot& snapshot = *g_snapshot;
    CrashRecord& record = snapshot.record;
    record.flags = 1;
    record.signal = SIGABRT;
    // Runs on the throwing thread in ordinary context: the exception object
    // can be asked for its type and message.
    if (std::exception_ptr current = std::current_exception()) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        try {
            // Rethrowing is the way to find out whether the object derives from std::exception.
            // Another type, such as a thrown int, ends in the empty catch and is recorded as
            // FatalAppExit below.
            std::rethrow_exception(current);
        } catch (const std::exception& exception) {
            int status = 0;
            char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
            // A name that cannot be demangled is stored in its mangled form. The demangled one
            // comes from malloc, hence the free, which accepts null.
            copyText(record.cppType, sizeof record.cppType, status == 0 && name ? name : type->name());
            std::free(name);
            copyText(record.cppMessage, sizeof record.cppMessage, exception.what());
            record.hasCppException = true;
            // Keeps the object's address, not a copy, for getCppException.
            snapshot.cppException = &exception;
        } catch (...) {
        }
    }
    if (record.hasCppException) {
        record.code = CrashCode::CppException;
        record.parameterCount = 0;
    } else {
        record.code = CrashCode::FatalAppExit;
        record.parameterCount = 1;
        record.parameters[0] = 1;
    }
    // There is no interrupted context here as in a signal handler, so the registers are those of
    // this function.
    ucontext_t context{};
    ::getcontext(&context);
    copyRegisters(context, snapshot);
    record.address = snapshot.registers.rip;
    fillThread(snapshot);
    void* frames[kMaxCrashFrames];
    int n = ::backtrace(frames, kMaxCrashFrames);
    snapshot.frameCount = 0;
    // Index 0 is this function itself and is left out.
    for (int i = 1; i < n; ++i) {
        snapshot.frames[snapshot.frameCount++] = reinterpret_cast<uint64_t>(frames[i]);
    }
    handleCrash(snapshot);
}

} // namespace

CrashScratch& crashScratch() { return g_scratch; }
const CrashSnapshot* crashSnapshot() { return g_snapshot; }
int64_t crashLocalOffset() { return g_localOffset; }
const char* crashDumpId() { return g_dumpId; }
const char* crashReportId() { return g_reportId; }

[[noreturn]] void endCrashedProcess(const CrashSnapshot& snapshot) {
    // Exit codes are eight bits here: the process ends by its signal, so a
    // parent sees the crash as such (an uncaught exception as SIGABRT).
    resetToDefaults();
    // A record without a signal ends as SIGABRT.
    int sig = snapshot.record.signal != 0 ? snapshot.record.signal : SIGABRT;
    sigset_t set;
    sigemptyset(&set);
    // onCrashSignal runs with all signals blocked, so the raise would only leave the signal
    // pending. If the signal still does not end the process, _exit reports it in the shell's way,
    // for example 139 for SIGSEGV.
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
}

} // namespace Detail

void installCrashHandler(const std::string& dumpFolder, DumpType, AutoPtr<AbstractCrashHandler> handler) {
    using namespace Detail;
    reserveMemory();
    // A copy, because createPrivateFolders writes into the path while it works.
    std::string folder = dumpFolder;
    if (!folder.empty()) createPrivateFolders(folder.data());
    // Must run before a crash can reach the handler: it gathers the texts that the report later
    // only copies.
    handler->prepare();
    makeId(g_dumpId);
    makeId(g_reportId);
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // Seconds east of UTC, 3600 for UTC+1. The crash path adds this to time() and so needs no
    // localtime_r, which may take locks and read time-zone data.
    g_localOffset = local.tm_gmtoff;
    // The unwinder is loaded on first use; load it now, not in the crash.
    void* warm[4];
    ::backtrace(warm, 4);
    Dl_info info{};
    ::dladdr(reinterpret_cast<void*>(&installCrashHandler), &info);

    // The new pair is in place before the old one is destroyed, so a crash in between does not
    // meet a deleted handler.
    Installed* previous = g_installed;
    g_installed = new Installed{dumpFolder, std::move(handler)};
    delete previous;
    Norix::Detail::noteCrashHandlerInstalled(); // the layers below ask there

    // Registered last, when all that the handlers read has been set up.
    for (int sig : kCrashSignals) {
        struct sigaction action{};
        action.sa_sigaction = &onCrashSignal;
        // SA_ONSTACK lets the handler run when the thread's ordinary stack is used up, as after a
        // stack overflow. SA_SIGINFO supplies the fault address and the registers.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigfillset(&action.sa_mask);
        ::sigaction(sig, &action, nullptr);
    }
    struct sigaction terminate{};
    terminate.sa_handler = &onTerminateSignal;
    sigfillset(&terminate.sa_mask);
    ::sigaction(SIGTERM, &terminate, nullptr);
    std::set_terminate(&onTerminate);
}

bool isCrashHandlerInstalled() { return Detail::g_installed != nullptr; }

// Not inlined: the dump describes this function's caller from its frame.
__attribute__((noinline)) Expected<std::string, std::string> writeDebugDump(const std::string& folder, DumpType) {
    using namespace Detail;
    std::string created = folder;
    if (!created.empty()) createPrivateFolders(created.data());
    std::error_code error;
    // createPrivateFolders reports no errors, so the result is checked here. The error_code
    // overload keeps the check from throwing.
    if (!std::filesystem::is_directory(folder, error)) {
        return Unexpected("Unable to create directory \"" + folder + "\".");
    }
    reserveMemory();
    if (g_snapshot == nullptr) {
        return Unexpected(std::string("Unknown error."));
    }
    // A snapshot of its own: the crash path's stays untouched.
    auto snapshot = std::make_unique<CrashSnapshot>();
    // The registers of the caller: this function's return address, and the
    // stack and frame pointers as they are once it has returned.
    ucontext_t context{};
    ::getcontext(&context);
    copyRegisters(context, *snapshot);
    // The frame address points at the saved rbp, with the return address in the next word. The
    // caller's rsp after the return is therefore two words up: a frame at 0x1000 gives 0x1010.
    void* const* frame = static_cast<void* const*>(__builtin_frame_address(0));
    snapshot->registers.rip = reinterpret_cast<uint64_t>(__builtin_return_address(0));
    snapshot->registers.rbp = reinterpret_cast<uint64_t>(frame[0]);
    snapshot->registers.rsp = reinterpret_cast<uint64_t>(frame + 2);
    fillThread(*snapshot);
    snapshot->record.code = CrashCode::Breakpoint;
    snapshot->record.address = snapshot->registers.rip;
    char id[37];
    // A fresh id for each call, so repeated dumps get different names and g_dumpId stays reserved
    // for the crash.
    makeId(id);
    std::string path = (std::filesystem::path(folder) / (std::string(id) + ".dmp")).string();
    static std::mutex writing; // the dump buffer is shared
    std::lock_guard lock(writing);
    if (!writeMinidump(path.c_str(), *snapshot)) {
        return Unexpected(std::string(errno != 0 ? std::strerror(errno) : "Unknown error."));
    }
    return path;
}

} // namespace Norix

#pragma once
// Internal state of the crash handler, shared by its sources: the installed
// handler and the memory reserved for the crash path.

#include <cstddef>
#include <cstdint>

#include "NorixLib/platform/CrashContext.h"
#include "NorixLib/platform/CrashHandler.h"

namespace Norix::Detail {

inline constexpr int kMaxCrashFrames = 256;

/// What the crash path knows about one crash, filled before anything is written.
struct CrashSnapshot {
    CrashRecord record;
    CrashRegisters registers{};
    uint8_t floatingState[512] = {};
    uint32_t threadId = 0;
    bool mainThread = false;
    /// The thread's kernel name (cut to 15 bytes), empty when the library
    /// never named it: an unnamed thread carries the name of the thread that
    /// started it.
    char threadName[17] = {};
    uint64_t frames[kMaxCrashFrames] = {};
    int frameCount = 0;
    const std::exception* cppException = nullptr;
};

/// Scratch memory taken at installation: the crash path builds the dump, the
/// report texts and its view of /proc/self/maps in it.
struct CrashScratch {
    char* maps = nullptr;
    size_t mapsCapacity = 0;
    char* dump = nullptr;
    size_t dumpCapacity = 0;
    char* text = nullptr;
    size_t textCapacity = 0;
};

CrashScratch& crashScratch();
/// The crash being reported (filled only while one is).
const CrashSnapshot* crashSnapshot();
/// Seconds to add to UTC for local time, taken at installation.
int64_t crashLocalOffset();
/// The dump identifier and a spare identifier for a report without a dump.
const char* crashDumpId();
const char* crashReportId();

/// mkdir -p without allocating: folders it creates are mode 0700 whatever
/// the umask, existing ones are left as they are. The path buffer is
/// modified and restored.
void createPrivateFolders(char* path);
/// Writes the minidump; false when the file could not be written completely.
bool writeMinidump(const char* path, const CrashSnapshot& snapshot);
/// "[0x...] module: symbol (+0x..)" without allocating (symbols stay mangled).
void describeFrameSafe(uint64_t address, CrashText& out);
/// The crash context the handler sees.
void describeOriginSafe(const CrashSnapshot& snapshot, int maxFrames, CrashText& out);
[[noreturn]] void endCrashedProcess(const CrashSnapshot& snapshot);

} // namespace Norix::Detail

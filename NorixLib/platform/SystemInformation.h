#pragma once
// What the system says about itself, from /proc, /sys and uname.

#include <cstdint>
#include <string>

#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Flags.h"
#include "NorixLib/base/FlatMap.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/string/String.h"

namespace Norix {

struct SystemInformation {
    String operatingSystem; ///< PRETTY_NAME of os-release, else the kernel name
    String kernelRelease;
    String hostName;
    String processorName;   ///< "model name" of /proc/cpuinfo; empty when absent
    int32_t logicalProcessors = 0;
    uint64_t totalMemoryBytes = 0;
    uint64_t availableMemoryBytes = 0;
};

NORIX_API SystemInformation getSystemInformation();

// The processor, by the CPUID instruction (zeros on other processors).
struct CpuIdResult {
    uint32_t eax = 0;
    uint32_t ebx = 0;
    uint32_t ecx = 0;
    uint32_t edx = 0;
};
enum class CpuVendor : int32_t { Unknown = 0, Intel = 1, Amd = 2 };
enum class CpuFeatures : uint32_t {
    Sse3 = 1, Ssse3 = 2, Sse41 = 4, Sse42 = 8, Avx = 16, Avx2 = 32, Bmi1 = 64, Bmi2 = 128,
    Fma = 256, F16c = 512, Rdrand = 1024, Hle = 2048,
};
NORIX_API CpuIdResult cpuId(int leaf, int subLeaf);
NORIX_API CpuVendor getCpuVendor();
/// Avx and Avx2 also need the system to save the AVX state (XGETBV).
NORIX_API Flags<CpuFeatures> getCpuFeatures();
/// Every feature that the twelve register bits say, for given leaf 1 ECX,
/// leaf 7 EBX and XCR0 (the part of getCpuFeatures without the instruction).
NORIX_API Flags<CpuFeatures> cpuFeaturesOf(uint32_t leaf1Ecx, uint32_t leaf7Ebx, uint64_t xcr0);
/// "model name" of /proc/cpuinfo, runs of spaces made one. Worked out once.
NORIX_API String getCpuInfo();

enum class CacheLevel : int32_t { L1 = 1, L2 = 2, L3 = 3 };
struct CacheLevelInfo {
    int32_t lineSize = -1;
    int32_t size = -1;
};
/// Caches of the first processor by level (the first cache listed of each
/// level), from /sys/devices/system/cpu/cpu0/cache; at most three levels.
NORIX_API FlatMap<CacheLevel, CacheLevelInfo> getCpuCacheInfo();
/// The same from another cache folder (tests).
NORIX_API FlatMap<CacheLevel, CacheLevelInfo> getCpuCacheInfoFrom(const std::string& cacheFolder);

struct SystemProcessorInformation {
    int32_t packageCount = 0;
    int32_t coreCount = 0;
    int32_t logicalProcessorCount = 0;
};
/// Packages, cores and logical processors of the machine from the
/// processors' topology in /sys (not limited to this process's affinity).
NORIX_API SystemProcessorInformation getSystemProcessorInformation();

// The operating system.
struct OsVersion {
    uint8_t major = 255; ///< 255: unknown
    uint8_t minor = 255;
};
/// The kernel's major and minor number.
NORIX_API OsVersion getOsVersion();
/// "a.b" of a release text; a part that is no 8-bit number gives 255.
NORIX_API OsVersion osVersionOf(const std::string& release);
/// The system's name and, in parentheses, the kernel release. Worked out once.
NORIX_API Expected<String, String> getOsInfoString();
/// The language of the user's locale (LC_ALL, LC_MESSAGES, LANG) in lower
/// case, e.g. "en" for en_US.UTF-8.
NORIX_API Expected<String, String> getOsUserLanguage();
NORIX_API Expected<String, String> languageOfLocaleName(const std::string& localeName);
/// The host name; "[---]" when there is none. Worked out once.
NORIX_API String getComputerName();
NORIX_API String getLoggedInUserName();

// Memory, in bytes: physical memory (MemTotal); virtual memory is physical
// memory and swap together; a process's use is its private memory (RssAnon
// and VmSwap), its peak the peak resident size (VmHWM).
NORIX_API Expected<uint64_t, String> getSystemPhysicalMemorySize();
NORIX_API Expected<uint64_t, String> getSystemVirtualMemorySize();
NORIX_API Expected<uint64_t, String> getSystemUsedVirtualMemory();
NORIX_API Expected<uint64_t, String> getProcessUsedVirtualMemory();
NORIX_API Expected<uint64_t, String> getProcessPeakUsedVirtualMemory();
// The report of these figures is getFormattedMemoryStatistics (common/Diagnostics.h).

enum class GpuVendor : uint32_t { Other = 1, Nvidia = 2, Amd = 4 };
/// The vendors of the display controllers on the PCI bus.
NORIX_API Flags<GpuVendor> getGpuVendors();
/// The memory clock; the system does not tell it to a user here, so this
/// is an error.
NORIX_API Expected<uint32_t, String> getRamFrequency();

struct ProcessInfo {
    String name;
    uint32_t pid = 0;
    uint32_t parentPid = 0;
};
/// Every process in /proc, in id order.
NORIX_API Stack<ProcessInfo> listRunningProcesses();
/// A process of that name (compared without regard to case) is running.
NORIX_API bool isProcessRunning(const String& name);

} // namespace Norix

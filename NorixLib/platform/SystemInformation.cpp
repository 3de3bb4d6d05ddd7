/*
 * Gathers facts about the machine, the system and the process from uname, sysconf, cpuid, the
 * environment and the text files under /proc, /sys and /etc. Two small readers carry much of it:
 * fieldOf finds a keyed line, firstLine reads a one-value file, and both give an empty text when
 * the file cannot be read. The memory queries turn that into an error, while the structs fall back
 * on defaults or other counts. Some texts are worked out once and kept in function statics; memory
 * figures are read anew on each call. Static initialisation also registers getOsInfoString with
 * the diagnostics.
 */
#include "NorixLib/platform/SystemInformation.h"
#include "NorixLib/common/Diagnostics.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>

namespace Norix {

namespace {

String fromUtf8(const std::string& text) { return String::fromUtf8(text.c_str(), int(text.size()), '?'); }

// Quotes go as well as blanks, so the quoted value of PRETTY_NAME comes out bare.
std::string trimmed(const std::string& text) {
    const size_t start = text.find_first_not_of(" \t\"");
    const size_t end = text.find_last_not_of(" \t\"\r\n");
    return start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
}

/// The value after the first line "key<separator>" of a file, trimmed.
std::string fieldOf(const char* file, const std::string& key, char separator) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // Splits at the first separator, so the value may contain more of them. The whole trimmed
        // key must match: "MemTotal" does not find a longer name that starts with it.
        const size_t at = line.find(separator);
        if (at != std::string::npos && trimmed(line.substr(0, at)) == key) {
            return trimmed(line.substr(at + 1));
        }
    }
    return std::string();
}

// stoull stops at the first non-digit, so "16384 kB" gives 16384 * 1024 = 16777216. It throws on
// text without a leading number and on overflow, and both become 0.
uint64_t kibibytesOf(const std::string& text) {
    try {
        return std::stoull(text) * 1024;
    } catch (...) {
        return 0;
    }
}

} // namespace

SystemInformation getSystemInformation() {
    SystemInformation info;
    utsname names{};
    if (::uname(&names) == 0) {
        info.kernelRelease = fromUtf8(names.release);
        info.hostName = fromUtf8(names.nodename);
        info.operatingSystem = fromUtf8(names.sysname);
    }
    // Comes after uname so that the plain system name remains when the file or the key is missing.
    const std::string pretty = fieldOf("/etc/os-release", "PRETTY_NAME", '=');
    if (!pretty.empty()) {
        info.operatingSystem = fromUtf8(pretty);
    }
    info.processorName = fromUtf8(fieldOf("/proc/cpuinfo", "model name", ':'));
    const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 on failure; the count is then 1, never 0.
    info.logicalProcessors = processors > 0 ? int32_t(processors) : 1;
    info.totalMemoryBytes = kibibytesOf(fieldOf("/proc/meminfo", "MemTotal", ':'));
    info.availableMemoryBytes = kibibytesOf(fieldOf("/proc/meminfo", "MemAvailable", ':'));
    return info;
}

} // namespace Norix

// ---- Processor, system, memory and processes ----

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <dirent.h>
#include <pwd.h>
#include <set>
#include <sstream>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "NorixLib/platform/ErrorText.h"
#include "NorixLib/platform/Process.h"
#include "NorixLib/string/StringUtils.h"
#include "NorixLib/thread/ThreadUtils.h"

namespace Norix {

namespace {

// getline drops the line end, so callers can compare the text or convert it directly. A missing
// file looks like an empty one.
std::string firstLine(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// Appends to `names` in the order of readdir, which is not sorted, and includes "." and "..".
// Callers must filter, and sort where order matters.
bool listFolder(const std::string& folder, std::vector<std::string>& names) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return false;
    }
    while (const dirent* entry = ::readdir(dir)) {
        names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return true;
}

/// The number after a "name[digits]" entry, -1 for anything else.
long numberAfter(const std::string& entry, const std::string& prefix) {
    // At least one character must follow the prefix. With "cpu", "cpu0" gives 0, while "cpu" and
    // "cpufreq" give -1; the latter because strtol stops at the 'f'.
    if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) {
        return -1;
    }
    char* end = nullptr;
    const long number = std::strtol(entry.c_str() + prefix.size(), &end, 10);
    return *end == '\0' ? number : -1;
}

/// A field of /proc/meminfo or /proc/self/status in bytes; errno set when absent.
Expected<uint64_t, String> kibibyteField(const char* file, const std::string& key) {
    const std::string text = fieldOf(file, key, ':');
    if (text.empty()) {
        errno = ENOENT;
        return Unexpected(WinApi::getLastErrorMessage());
    }
    // A field that is present but holds no number gives 0, not an error.
    return kibibytesOf(text);
}

// One missing part fails the whole sum with that part's error, the first in list order; a partial
// sum is never returned.
Expected<uint64_t, String> sumOf(std::initializer_list<Expected<uint64_t, String>> parts) {
    uint64_t sum = 0;
    for (const Expected<uint64_t, String>& part : parts) {
        if (!part.hasValue()) {
            return Unexpected(part.error());
        }
        sum += *part;
    }
    return sum;
}

} // namespace

// On other processor families the result keeps its default values, so callers need no platform
// test of their own.
CpuIdResult cpuId(int leaf, int subLeaf) {
    CpuIdResult result;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid_count(unsigned(leaf), unsigned(subLeaf), a, b, c, d);
    result = {a, b, c, d};
#else
    (void)leaf;
    (void)subLeaf;
#endif
    return result;
}

CpuVendor getCpuVendor() {
    const CpuIdResult r = cpuId(0, 0);
    char name[13] = {};
    // The name is spread over ebx, edx and ecx in that order, four characters each, lowest byte
    // first: ebx 0x756E6547 gives "Genu", then "ineI" and "ntel" follow.
    for (int i = 0; i < 4; ++i) {
        name[i] = char(r.ebx >> (8 * i));
        name[4 + i] = char(r.edx >> (8 * i));
        name[8 + i] = char(r.ecx >> (8 * i));
    }
    const std::string vendor(name, 12);
    if (vendor == "AuthenticAMD" || vendor == "AMDisbetter!") {
        return CpuVendor::Amd;
    }
    return vendor == "GenuineIntel" ? CpuVendor::Intel : CpuVendor::Unknown;
}

// Works on register values alone and runs no processor instruction itself; getCpuFeatures collects
// the values.
Flags<CpuFeatures> cpuFeaturesOf(uint32_t ecx, uint32_t ebx7, uint64_t xcr0) {
    const auto bit = [](uint32_t value, int n) { return ((value >> n) & 1u) != 0; };
    // AVX needs the system to save the wide registers on a task switch: XSAVE (bit 26), OSXSAVE
    // (bit 27), and both the SSE and AVX state bits in xcr0. With xcr0 7 the mask gives 6 and
    // passes; with 3 it gives 2 and fails.
    const bool avxState = bit(ecx, 26) && bit(ecx, 27) && (xcr0 & 6) == 6;
    Flags<CpuFeatures> features;
    features.set(CpuFeatures::Sse3, bit(ecx, 0));
    features.set(CpuFeatures::Ssse3, bit(ecx, 9));
    features.set(CpuFeatures::Sse41, bit(ecx, 19));
    features.set(CpuFeatures::Sse42, bit(ecx, 20));
    features.set(CpuFeatures::Avx, bit(ecx, 28) && avxState);
    features.set(CpuFeatures::Avx2, bit(ebx7, 5) && avxState);
    features.set(CpuFeatures::Bmi1, bit(ebx7, 3));
    features.set(CpuFeatures::Bmi2, bit(ebx7, 8));
    features.set(CpuFeatures::Fma, bit(ecx, 12));
    features.set(CpuFeatures::F16c, bit(ecx, 29));
    features.set(CpuFeatures::Rdrand, bit(ecx, 30));
    features.set(CpuFeatures::Hle, bit(ebx7, 4));
    return features;
}

Flags<CpuFeatures> getCpuFeatures() {
    const CpuIdResult leaf1 = cpuId(1, 0);
    // Leaf 0 tells the highest leaf there is. Asking beyond it can return data of another leaf,
    // which would be misread as feature bits.
    const CpuIdResult leaf7 = cpuId(0, 0).eax >= 7 ? cpuId(7, 0) : CpuIdResult{};
    // Stays 0 when the register cannot be read, and cpuFeaturesOf then leaves out Avx and Avx2.
    uint64_t xcr0 = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (((leaf1.ecx >> 27) & 1u) != 0) { // XGETBV is there only with OSXSAVE
        uint32_t low = 0, high = 0;
        __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        xcr0 = (uint64_t(high) << 32) | low;
    }
#endif
    return cpuFeaturesOf(leaf1.ecx, leaf7.ebx, xcr0);
}

String getCpuInfo() {
    static const String info = [] {
        std::ifstream in("/proc/cpuinfo");
        std::string line;
        // The file repeats the name for each logical processor; the first one found is returned.
        while (std::getline(in, line)) {
            const size_t colon = line.find(':');
            if (colon == std::string::npos || trimmed(line.substr(0, colon)) != "model name") {
                continue;
            }
            std::string name = line.substr(colon + 1);
            if (!name.empty() && name[0] == ' ') {
                name.erase(0, 1); // the separator after the colon
            }
            // Removes one space per round until no pair is left: three spaces become two, then
            // one.
            for (size_t at; (at = name.find("  ")) != std::string::npos;) {
                name.erase(at, 1);
            }
            return fromUtf8(name);
        }
        return String();
    }();
    return info;
}

// A folder that cannot be listed gives an empty table, not an error.
FlatMap<CacheLevel, CacheLevelInfo> getCpuCacheInfoFrom(const std::string& cacheFolder) {
    FlatMap<CacheLevel, CacheLevelInfo> table;
    std::vector<std::string> entries;
    listFolder(cacheFolder, entries);
    std::vector<long> indexes;
    for (const std::string& entry : entries) {
        const long index = numberAfter(entry, "index");
        if (index >= 0) {
            indexes.push_back(index);
        }
    }
    // The order decides the result, as the first entry of a level wins below. On common x86
    // systems index0 is the level 1 data cache and index1 the instruction cache, so level 1 then
    // describes the data cache. Sorting numbers also puts 10 after 2.
    std::sort(indexes.begin(), indexes.end());
    for (const long index : indexes) {
        const std::string folder = cacheFolder + "/index" + std::to_string(index) + "/";
        const int level = std::atoi(firstLine(folder + "level").c_str());
        // An unreadable level file converts to 0 and is skipped here too.
        if (level <= 0 || table.contains(CacheLevel(level))) {
            continue;
        }
        CacheLevelInfo info;
        info.lineSize = std::atoi(firstLine(folder + "coherency_line_size").c_str());
        const std::string size = firstLine(folder + "size"); // "32K", "8192K", "1M"
        char* unit = nullptr;
        const long number = std::strtol(size.c_str(), &unit, 10);
        // "32K" gives 32 * 1024 = 32768. For an empty text strtol leaves `unit` at the terminator,
        // so the size is 0.
        const long scale = *unit == 'K' ? 1024 : *unit == 'M' ? 1024 * 1024 : 1;
        info.size = int32_t(number * scale);
        table.insert(CacheLevel(level), info);
        if (table.size() == 3) {
            break;
        }
    }
    return table;
}

FlatMap<CacheLevel, CacheLevelInfo> getCpuCacheInfo() {
    return getCpuCacheInfoFrom("/sys/devices/system/cpu/cpu0/cache");
}

SystemProcessorInformation getSystemProcessorInformation() {
    SystemProcessorInformation info;
    std::set<long> packages;
    // Core ids may repeat in each package, so a core is known by package and id together: core 0
    // of two packages counts as two.
    std::set<std::pair<long, long>> cores;
    int32_t threads = 0; // every online processor of the machine, whatever this process may run on
    std::vector<std::string> entries;
    listFolder("/sys/devices/system/cpu", entries);
    for (const std::string& entry : entries) {
        if (numberAfter(entry, "cpu") < 0) {
            continue;
        }
        const std::string topology = "/sys/devices/system/cpu/" + entry + "/topology/";
        const std::string package = firstLine(topology + "physical_package_id");
        const std::string core = firstLine(topology + "core_id");
        // An offline processor has no topology files and is left out.
        if (package.empty() || core.empty()) {
            continue;
        }
        packages.insert(std::atol(package.c_str()));
        cores.insert({std::atol(package.c_str()), std::atol(core.c_str())});
        ++threads;
    }
    // Without readable topology the counts fall back: threads to getLogicalProcessorCount,
    // packages to 1, and cores to the thread count, which is why that one is set first. One
    // package with four cores of two threads each gives 8, 1 and 4.
    info.logicalProcessorCount = threads > 0 ? threads : getLogicalProcessorCount();
    info.packageCount = packages.empty() ? 1 : int32_t(packages.size());
    info.coreCount = cores.empty() ? info.logicalProcessorCount : int32_t(cores.size());
    return info;
}

OsVersion osVersionOf(const std::string& release) {
    // 255 stands for a part that is empty, not all digits, longer than three digits or above 255;
    // "5.300" therefore gives 5 and 255.
    const auto part = [](const std::string& text) -> uint8_t {
        if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) {
            return 255;
        }
        const int value = std::atoi(text.c_str());
        return value <= 255 ? uint8_t(value) : uint8_t(255);
    };
    const size_t first = release.find('.');
    if (first == std::string::npos) {
        return OsVersion{};
    }
    // For "6.8.0-45" the dot is at 1 and `end` is 3, so the parts are "6" and "8". For "6.8"
    // nothing follows the digits and `end` is npos; substr then cuts the huge count at the end of
    // the text.
    const size_t end = release.find_first_not_of("0123456789", first + 1);
    return OsVersion{part(release.substr(0, first)), part(release.substr(first + 1, end - first - 1))};
}

OsVersion getOsVersion() {
    utsname names{};
    return ::uname(&names) == 0 ? osVersionOf(names.release) : OsVersion{};
}

Expected<String, String> getOsInfoString() {
    // Built on the first call and kept, in the form "Linux (6.8.0)"; without a kernel release the
    // brackets are left out.
    static const String text = [] {
        const SystemInformation info = getSystemInformation();
        String result(info.operatingSystem);
        if (!info.kernelRelease.isEmpty()) {
            result << u" (" << info.kernelRelease << u")";
        }
        return result;
    }();
    return text;
}

namespace {
// The assertion report (common/) names the system as this does.
const bool g_osInfoProvided = (Detail::setOsInfoProvider(&getOsInfoString), true);
} // namespace

Expected<String, String> languageOfLocaleName(const std::string& localeName) {
    if (localeName.empty()) {
        return Unexpected(String(u"Failed to retrieve user default locale with GetUserDefaultLocaleName."));
    }
    // "de_DE.UTF-8" gives "de". A name without any of these marks is taken whole, so "C" and
    // "POSIX" fail the length test below.
    std::string language = localeName.substr(0, localeName.find_first_of("_.@-"));
    if (language.size() < 2 || language.size() > 3) {
        return Unexpected(String(u"The language code retrieved from the locale name had incorrect length"));
    }
    for (char& c : language) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return fromUtf8(language);
}

Expected<String, String> getOsUserLanguage() {
    // The order is the POSIX precedence for message language. The first variable that is set and
    // not empty decides alone: if it holds "C", the result is an error and the later ones are not
    // tried.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') {
            return languageOfLocaleName(value);
        }
    }
    // With nothing set, the empty name produces the matching error text.
    return languageOfLocaleName("");
}

String getComputerName() {
    // Kept after the first call, so a later change of the host name is not seen here, whereas
    // getSystemInformation reads it anew.
    static const String name = [] {
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') {
            return String(u"[---]");
        }
        return fromUtf8(host);
    }();
    return name;
}

String getLoggedInUserName() {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    // Asks for the effective user, which differs from the one who logged in when the program runs
    // under another account's rights. A return of 0 with `found` null means there is no entry; the
    // USER variable is then tried.
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
        return fromUtf8(found->pw_name);
    }
    const char* user = std::getenv("USER");
    return user != nullptr ? fromUtf8(user) : String();
}

Expected<uint64_t, String> getSystemPhysicalMemorySize() { return kibibyteField("/proc/meminfo", "MemTotal"); }

// Virtual size here means physical memory plus swap space.
Expected<uint64_t, String> getSystemVirtualMemorySize() {
    return sumOf({kibibyteField("/proc/meminfo", "MemTotal"), kibibyteField("/proc/meminfo", "SwapTotal")});
}

Expected<uint64_t, String> getSystemUsedVirtualMemory() {
    const Expected<uint64_t, String> total = getSystemVirtualMemorySize();
    // MemAvailable includes cache that can be reclaimed, so such cache does not count as used.
    // With 16 GiB of memory and 4 GiB of swap, 10 GiB available and all swap free, the result is
    // 20 - 14 = 6 GiB.
    const Expected<uint64_t, String> free =
        sumOf({kibibyteField("/proc/meminfo", "MemAvailable"), kibibyteField("/proc/meminfo", "SwapFree")});
    if (!total.hasValue()) {
        return total;
    }
    if (!free.hasValue()) {
        return free;
    }
    // The file is read anew for each field, so the figures may not match exactly; the test keeps
    // the unsigned difference from wrapping round.
    return *total > *free ? *total - *free : 0;
}

// Counts anonymous pages, in memory or swapped out. Pages mapped from files are not included.
Expected<uint64_t, String> getProcessUsedVirtualMemory() {
    return sumOf({kibibyteField("/proc/self/status", "RssAnon"), kibibyteField("/proc/self/status", "VmSwap")});
}

// VmHWM is the highest resident size so far. It includes file-backed pages and leaves out swapped
// ones, so it need not match the figure above.
Expected<uint64_t, String> getProcessPeakUsedVirtualMemory() { return kibibyteField("/proc/self/status", "VmHWM"); }

// Flags add up over all display devices, so a machine with two graphics processors can report two
// vendors. An unlistable device folder gives no flags.
Flags<GpuVendor> getGpuVendors() {
    Flags<GpuVendor> vendors;
    std::vector<std::string> devices;
    listFolder("/sys/bus/pci/devices", devices);
    for (const std::string& device : devices) {
        if (device == "." || device == "..") {
            continue;
        }
        const std::string folder = "/sys/bus/pci/devices/" + device + "/";
        if (firstLine(folder + "class").rfind("0x03", 0) != 0) { // display controllers
            continue;
        }
        // Two ids count as Amd. An unreadable vendor file gives an empty text and ends up as
        // Other.
        const std::string vendor = firstLine(folder + "vendor");
        if (vendor == "0x10de") {
            vendors.set(GpuVendor::Nvidia);
        } else if (vendor == "0x1002" || vendor == "0x1022") {
            vendors.set(GpuVendor::Amd);
        } else {
            vendors.set(GpuVendor::Other);
        }
    }
    return vendors;
}

Expected<uint32_t, String> getRamFrequency() {
    return Unexpected(String(u"The memory clock is not available on this system"));
}

Stack<ProcessInfo> listRunningProcesses() {
    Stack<ProcessInfo> processes;
    for (ProcessEntry& entry : listProcesses()) {
        // The name is moved out, since the entry is not used again.
        processes.push(ProcessInfo{std::move(entry.name), entry.pid, entry.parentPid});
    }
    return processes;
}

// Compares the whole name without regard to case. The answer describes the moment of listing; a
// process may start or end right after.
bool isProcessRunning(const String& name) {
    for (const ProcessEntry& entry : listProcesses()) {
        if (StringView::equalsCi(entry.name, name)) {
            return true;
        }
    }
    return false;
}

} // namespace Norix

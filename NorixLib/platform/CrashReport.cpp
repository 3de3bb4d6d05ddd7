// The default crash report: a UTF-8 text file beside the dump, and its
// essential sections on the standard error stream. The texts that do not
// change are gathered in prepare(); the crash path itself only formats into
// the reserved buffer and writes with write(2).
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "NorixLib/common/Assert.h"
#include "NorixLib/common/Diagnostics.h"
#include "NorixLib/platform/Console.h"
#include "NorixLib/platform/CrashState.h"
#include "NorixLib/platform/CrashText.h"
#include "NorixLib/platform/ErrorText.h"
#include "NorixLib/platform/FileAccess.h"
#include "NorixLib/platform/SystemInformation.h"
#include "NorixLib/string/StringUtils.h"
#include "NorixLib/utility/VersionInfo.h"
#include <ToolVersion.h> // the revision of the build (cmake/version)

namespace Norix {
namespace Detail {
namespace {

// Builds the crash report section by section and writes it to a text file and, in part, to
// standard error. prepare() runs at installation and stores the texts that may allocate.
// handleException runs in the crashed process, names the files, formats one section after another
// into the reserved scratch buffer, passes each to writeToCrashReport and finally ends the process
// through the context. The formatting helpers write into a CrashText over memory that the caller
// supplies, so the crash path and ordinary callers can share them.
constexpr const char* kHeader = "*** CRASH REPORT ***\n--------------------";
constexpr const char* kFooter = "---------------------\n*** END OF REPORT ***";

// Goes on after a partial write and retries one that a signal interrupted. Any other error, or a
// write of nothing, gives up silently, since the crash path has nowhere to report it and must not
// loop forever.
void writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        text.remove_prefix(size_t(n));
    }
}

/// The value (in kB) of a "Name:   123 kB" line of a /proc file, without allocating.
bool readProcValue(const char* file, std::string_view name, uint64_t& kilobytes) {
    // On the stack, which may be the alternate one, so it has to stay small beside that stack's
    // 256 KiB. One read fills it; a field beyond the first 8191 bytes counts as not found.
    char buffer[8192];
    int fd = ::open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0) {
        return false;
    }
    std::string_view text(buffer, size_t(n));
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string_view line = text.substr(at, end == std::string_view::npos ? end : end - at);
        // The name must start the line and be followed directly by the colon, so a longer field
        // name with the same beginning does not match. The size test comes first and keeps the
        // index of the colon in range.
        if (line.size() > name.size() && line.substr(0, name.size()) == name && line[name.size()] == ':') {
            uint64_t v = 0;
            for (char c : line.substr(name.size() + 1)) {
                // Collects the digits and skips the blanks and the unit: "MemTotal:  16384 kB"
                // gives 16384.
                if (c >= '0' && c <= '9') {
                    v = v * 10 + uint64_t(c - '0');
                }
            }
            kilobytes = v;
            return true;
        }
        // The last line has no newline after it, so the search ends here.
        if (end == std::string_view::npos) {
            break;
        }
        at = end + 1;
    }
    return false;
}

void addProcMemory(CrashText& out, const char* label, bool ok, uint64_t kilobytes, std::string_view missing) {
    out.add(label);
    if (ok) {
        // /proc counts in units of 1024 bytes, while addMemorySize is given bytes.
        addMemorySize(out, kilobytes * 1024);
    } else {
        out.add(missing);
    }
}

// Turns seconds since 1970 into year, month, day, hour, minute and second by arithmetic alone, so
// that it can run in a crashed process. The caller has already added the offset from UTC.
void civilFromSeconds(int64_t seconds, int fields[6]) {
    // Rounds down for times before 1970 too: -1 gives day -1 and a rest of 86399, which is
    // 23:59:59 of the day before.
    int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    int64_t rest = seconds - days * 86400;
    // Days since 1970-01-01 to year, month, day (proleptic Gregorian).
    days += 719468;
    // An era is 400 years, or 146097 days, and the shifted count starts at 1 March of year 0. For
    // 2024-03-05 the shifted day is 739255, so era is 5 and doe is 8770.
    int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    int64_t doe = days - era * 146097;
    // Takes out the leap days before dividing by 365. In the example (8770 - 6) / 365 gives 24,
    // and doy becomes 8770 - 8766 = 4.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March, so the leap day falls at the end of the year and the month lengths
    // follow one linear formula. A doy of 4 gives mp 0, day 5 and month 3.
    int64_t mp = (5 * doy + 2) / 153;
    int64_t day = doy - (153 * mp + 2) / 5 + 1;
    int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February close a year that began in March, so they belong to the next calendar
    // year.
    int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    fields[0] = int(year);
    fields[1] = int(month);
    fields[2] = int(day);
    fields[3] = int(rest / 3600);
    fields[4] = int(rest / 60 % 60);
    fields[5] = int(rest % 60);
}

} // namespace

void formatIsoTime(int64_t localSeconds, CrashText& out) {
    int f[6];
    civilFromSeconds(localSeconds, f);
    // The casts to unsigned suppose a year that is not negative, which holds for times taken from
    // the clock.
    out.addDecimal(uint64_t(f[0]), 4).add("-").addDecimal(uint64_t(f[1]), 2).add("-").addDecimal(uint64_t(f[2]), 2);
    out.add(" ").addDecimal(uint64_t(f[3]), 2).add(":").addDecimal(uint64_t(f[4]), 2).add(":");
    out.addDecimal(uint64_t(f[5]), 2);
}

// Year first and fixed widths make the file names sort by time. The final dash joins the stamp to
// the id that follows.
void formatFileStamp(int64_t localSeconds, CrashText& out) {
    int f[6];
    civilFromSeconds(localSeconds, f);
    out.addDecimal(uint64_t(f[0]), 4).addDecimal(uint64_t(f[1]), 2).addDecimal(uint64_t(f[2]), 2).add("_");
    out.addDecimal(uint64_t(f[3]), 2).addDecimal(uint64_t(f[4]), 2).addDecimal(uint64_t(f[5]), 2).add("-");
}

void formatReportLocation(std::string_view dumpPath, std::string_view reportPath, CrashText& out) {
    if (!dumpPath.empty()) {
        // The blanks after the two labels differ so that both paths start in the same column.
        out.add("Crash dump written to:   ").add(dumpPath);
    } else {
        out.add("Crash dump could not be written!");
    }
    if (!reportPath.empty()) {
        out.add("\nCrash report written to: ").add(reportPath);
    } else {
        out.add("\nCrash report could not be written!");
    }
}

std::string formatProcessorConfiguration(int packages, int cores, int threads) {
    auto counted = [](int n, const char* noun) {
        // Only exactly one stays singular: 2, 8 and 16 give "2 dies, 8 cores, 16 threads".
        return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
    };
    return counted(packages, "die") + ", " + counted(cores, "core") + ", " + counted(threads, "thread");
}

// Adds the address, then as much as dladdr knows: module, symbol and offset. An address outside
// every loaded module gets the bracketed address alone.
void describeFrameSafe(uint64_t address, CrashText& out) {
    out.add("[").addPointer(address).add("]");
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(address), &info) == 0 || info.dli_fname == nullptr) {
        return;
    }
    const char* slash = std::strrchr(info.dli_fname, '/');
    out.add(" ").add(slash != nullptr ? slash + 1 : info.dli_fname);
    // The offset counts from the module's base until a symbol is found, then from the symbol. With
    // a base of 0x1000 and no symbol, address 0x1234 has the offset 0x234.
    uint64_t reference = reinterpret_cast<uint64_t>(info.dli_fbase);
    if (info.dli_sname != nullptr && info.dli_sname[0] != 0) {
        out.add(": ").add(cutArgumentList(info.dli_sname));
        reference = reinterpret_cast<uint64_t>(info.dli_saddr);
    }
    if (reference < address) {
        out.add(" (+").addHex(address - reference).add(")");
    }
}

void describeOriginSafe(const CrashSnapshot& snapshot, int maxFrames, CrashText& out) {
    out.add("Thread: ").addDecimal(snapshot.threadId);
    // A name given by the library takes precedence over the mark of the main thread.
    if (snapshot.threadName[0] != 0) {
        out.add(" (").add(snapshot.threadName).add(")");
    } else if (snapshot.mainThread) {
        out.add(" (Main Thread)");
    }
    // Zero or a negative limit asks for the thread line only.
    if (maxFrames <= 0) {
        return;
    }
    out.add("\nStack trace:");
    for (int i = 0; i < snapshot.frameCount; ++i) {
        // Reached only when frames are left over: a limit of 2 with 5 frames prints two of them
        // and then the dots.
        if (i == maxFrames) {
            out.add("\n    ...");
            break;
        }
        out.add("\n    ");
        describeFrameSafe(snapshot.frames[i], out);
    }
}

// Creates each missing folder of the path, cutting the string at every slash in place and
// restoring it, so no copy is needed. The path must therefore be writable, and must not be empty,
// since the scan starts at its second character to pass over a leading slash. "/a/b" makes "/a"
// and then "/a/b". Failures are not reported; the callers notice when they use the folder.
void createPrivateFolders(char* path) {
    auto create = [](const char* folder) {
        // The chmod undoes what the umask took from the mode. It runs only for a folder created
        // here, so one that already existed keeps its permissions.
        if (::mkdir(folder, 0700) == 0) ::chmod(folder, 0700);
    };
    for (char* p = path + 1; *p != 0; ++p) {
        if (*p == '/') {
            *p = 0;
            create(path);
            *p = '/';
        }
    }
    create(path);
}

} // namespace Detail

AbstractCrashHandler::AbstractCrashHandler(std::string reportFolder, std::string productName)
    : m_reportFolder(std::move(reportFolder)), m_productName(std::move(productName)) {}

AbstractCrashHandler::~AbstractCrashHandler() = default;

bool AbstractCrashHandler::shouldHandleException(const ICrashContext&) const { return true; }

void AbstractCrashHandler::onReserved() {}

namespace {

// A failed query is formatted as well, so the line appears in the report with the error in place
// of the size.
std::string memoryLine(const char* label, const Expected<uint64_t, String>& bytes) {
    return label + Str::getFormattedMemorySize(bytes).toStdString();
}

} // namespace

void AbstractCrashHandler::prepare() {
    std::string date = __DATE__; // "Mmm dd yyyy", the day space-padded
    // "Mar  5 2024" has a blank at index 4 and becomes "Mar 5 2024"; a day of two digits stays as
    // it is.
    if (date.size() > 4 && date[4] == ' ') {
        date.erase(4, 1);
    }
#if defined(NDEBUG) || defined(__OPTIMIZE__)
    // An optimised build counts as Release even when NDEBUG is not defined.
    const char* buildType = "Release";
#else
    const char* buildType = "Debug";
#endif
#if defined(__clang__)
    // Clang is tested first because it defines the GCC version macros too.
    std::string compiler = "Clang " + std::to_string(__clang_major__) + "." + std::to_string(__clang_minor__) + "." +
                           std::to_string(__clang_patchlevel__);
#else
    std::string compiler = "GCC " + std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__) + "." +
                           std::to_string(__GNUC_PATCHLEVEL__);
#endif
    const VersionInfo version = getLibVersion();
    m_applicationInfo = "Application information:";
    m_applicationInfo += "\n    Product name:     " + m_productName;
    m_applicationInfo += "\n    Library version:  " + version.toString(VersionInfo::Format::Descriptive).toStdString();
    m_applicationInfo += std::string("\n    Build version:    ") + ZnVersion::revision() + " (" +
                         version.tag.toStdString() + ")";
    m_applicationInfo += "\n    Build time-stamp: " + date + " " __TIME__;
    m_applicationInfo += std::string("\n    Build type:       ") + buildType;
    m_applicationInfo += "\n    Compiler version: " + compiler;

    const Expected<String, String> os = getOsInfoString();
    m_fixedSystemInfo = "System information:";
    // An error of the query is shown in the line itself, so the section keeps its shape.
    m_fixedSystemInfo += "\n    Operating system:      " +
                         (os.hasValue() ? os->toStdString() : "error[ " + os.error().toStdString() + " ]");
    m_fixedSystemInfo += memoryLine("\n    Physical memory:       ", getSystemPhysicalMemorySize());
    m_fixedSystemInfo += memoryLine("\n    Virtual memory:        ", getSystemVirtualMemorySize());
    // What the memory queries give for a field /proc does not hold.
    m_missingMemoryText = memoryLine("", Unexpected(WinApi::getErrorMessage(ENOENT)));

    const SystemProcessorInformation processors = getSystemProcessorInformation();
    m_hardwareInfo = "Hardware information:";
    m_hardwareInfo += "\n    CPU model:         " + getCpuInfo().toStdString();
    m_hardwareInfo += "\n    CPU configuration: " +
                      Detail::formatProcessorConfiguration(processors.packageCount, processors.coreCount,
                                                           processors.logicalProcessorCount);
}

// For use outside a crash, since it allocates. handleException puts the same two lines together by
// hand, so the labels have to be changed in both places.
std::string AbstractCrashHandler::getSystemInfo() const {
    return m_fixedSystemInfo + memoryLine("\n    Used memory (system):  ", getSystemUsedVirtualMemory()) +
           memoryLine("\n    Used memory (process): ", getProcessUsedVirtualMemory());
}

void AbstractCrashHandler::beginCrashReport() {
    // The console colour as setConsoleColor sets it, but by write(2): no
    // stdio flush, since its locks may be held by the crashed thread.
    Detail::writeAll(1, consoleColorEscape(ConsoleColor::Red));
}

void AbstractCrashHandler::writeToCrashReport(Section section, std::string_view text) {
    // Each section arrives here, whether or not the file could be opened. The ones not listed are
    // left out of the console output and stand in the file alone.
    switch (section) {
    case Section::Header:
    case Section::Exception:
    case Section::ExceptionOrigin:
    case Section::ReportLocation:
    case Section::Footer:
        Detail::writeAll(2, "\n\n");
        Detail::writeAll(2, text);
        break;
    default: break;
    }
}

void AbstractCrashHandler::endCrashReport() {
    Detail::writeAll(2, "\n");
    // The colour goes to descriptor 1, as in beginCrashReport, while the text goes to 2. This
    // restores the terminal before the process ends.
    Detail::writeAll(1, consoleColorEscape(ConsoleColor::Default));
}

std::string AbstractCrashHandler::getReportLocationInfo(const std::string& dumpPath, const std::string& reportPath) const {
    // The fixed texts need at most 67 characters, when neither path was written, so 128 leaves
    // room to spare.
    std::string buffer(dumpPath.size() + reportPath.size() + 128, '\0');
    Detail::CrashText text(buffer.data(), buffer.size());
    Detail::formatReportLocation(dumpPath, reportPath, text);
    return std::string(text.view());
}

bool AbstractCrashHandler::hasCrashReports() const {
    // The extension in any case, as the file listing that archives the dumps takes it.
    for (const std::string& file : Platform::listFiles(m_reportFolder)) {
        // The size test keeps the four indices in range and passes over a bare ".dmp". The casts
        // are needed because tolower is undefined for negative char values.
        if (file.size() > 4 && file[file.size() - 4] == '.' && std::tolower((unsigned char)file[file.size() - 3]) == 'd' &&
            std::tolower((unsigned char)file[file.size() - 2]) == 'm' &&
            std::tolower((unsigned char)file[file.size() - 1]) == 'p') {
            return true;
        }
    }
    return false;
}

void AbstractCrashHandler::handleException(const ICrashContext& context, const char* dumpPath) {
    using namespace Detail;
    // No assertion may report, recurse or wait for an answer while the report is written.
    suppressAllAsserts();
    CrashScratch& scratch = crashScratch();
    const CrashSnapshot* snapshot = crashSnapshot();
    int64_t local = int64_t(::time(nullptr)) + crashLocalOffset();
    char stampBuffer[32];
    // The stamp takes 16 characters, as in "20240305_140709-".
    CrashText stamp(stampBuffer, sizeof stampBuffer);
    formatFileStamp(local, stamp);

    // Paths in the reserved buffer, each NUL-terminated.
    CrashText dump(scratch.text + 4096, 4096);
    // The first 4096 bytes are left alone, because the dumpPath that handleCrash passes points
    // into them and is still read below.
    CrashText report(scratch.text + 8192, 4096);
    if (dumpPath != nullptr) {
        std::string_view original(dumpPath);
        size_t slash = original.rfind('/');
        std::string_view folder = slash == std::string_view::npos ? std::string_view() : original.substr(0, slash + 1);
        std::string_view file = slash == std::string_view::npos ? original : original.substr(slash + 1);
        // Puts the stamp before the file name and keeps the folder: "/d/3f.dmp" becomes
        // "/d/20240305_140709-3f.dmp", and its report ends in ".txt" instead.
        dump.add(folder).add(stamp.view()).add(file).add(std::string_view("\0", 1));
        if (::rename(dumpPath, dump.view().data()) != 0) {
            // The dump still has its old name, so that name is used for the report's location and
            // for the report's own file name.
            dump.clear();
            dump.add(original).add(std::string_view("\0", 1));
        }
        // Without the terminating zero, which would otherwise end up in the middle of the report's
        // name.
        std::string_view moved = dump.view().substr(0, dump.size() - 1);
        size_t dot = moved.rfind('.');
        // A dot counts as the start of the extension only after the last slash: in "/a.b/dump" it
        // is at 2, before 5, and the whole path is kept. With no slash, npos + 1 wraps to 0 and
        // any dot counts.
        report.add(dot == std::string_view::npos || dot < moved.rfind('/') + 1 ? moved : moved.substr(0, dot));
        report.add(".txt").add(std::string_view("\0", 1));
    } else {
        report.add(m_reportFolder).add(std::string_view("\0", 1));
        createPrivateFolders(scratch.text + 8192);
        // Built anew, because the text so far ends in the zero byte that createPrivateFolders
        // needed.
        report.clear();
        report.add(m_reportFolder);
        if (!m_reportFolder.empty() && m_reportFolder.back() != '/') {
            report.add("/");
        }
        report.add(stamp.view()).add(crashReportId()).add(".txt").add(std::string_view("\0", 1));
    }
    // A failure is not fatal: the sections still go to writeToCrashReport, and the location
    // section says that the report could not be written.
    int fd = ::open(report.view().data(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0 && fd <= 2) {
        // The standard streams were closed: keep the report off their numbers,
        // or the echo on standard error would land in the file.
        int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        ::close(fd);
        // If the duplication failed this is -1, which is treated below like a file that could not
        // be opened.
        fd = moved;
    }

    beginCrashReport();
    // One buffer serves all sections. It is cleared for each, so a section must be written out
    // before the next one is formatted.
    CrashText text(scratch.text + 12288, scratch.textCapacity - 12288);
    // Relies on the sections being numbered without gaps from Header to Footer; their order in the
    // enum is their order in the report.
    for (int index = 0; index <= int(Section::Footer); ++index) {
        Section section = Section(index);
        text.clear();
        switch (section) {
        case Section::Header: text.add(kHeader); break;
        case Section::Exception: describeCrashRecord(context.getExceptionRecord(), text); break;
        case Section::ExceptionOrigin:
            if (snapshot != nullptr) {
                describeOriginSafe(*snapshot, 256, text);
            }
            break;
        case Section::ApplicationInfo: text.add(m_applicationInfo); break;
        case Section::SystemInfo: {
            // The two figures of the moment, read from /proc by hand with the
            // fields of getSystemUsedVirtualMemory and getProcessUsedVirtualMemory:
            // those allocate, and a crashed process must not.
            text.add(m_fixedSystemInfo);
            uint64_t total = 0, available = 0, swapTotal = 0, swapFree = 0, anonymous = 0, swapped = 0;
            // One missing field makes the whole figure missing, since a partial sum would look
            // like a valid one.
            bool system = readProcValue("/proc/meminfo", "MemTotal", total) &&
                          readProcValue("/proc/meminfo", "MemAvailable", available) &&
                          readProcValue("/proc/meminfo", "SwapTotal", swapTotal) &&
                          readProcValue("/proc/meminfo", "SwapFree", swapFree);
            // The values come from separate reads and are unsigned, so the comparison keeps the
            // difference from wrapping. Totals of 16000 and 2000 with 9000 and 1500 free give 7500
            // kB in use.
            uint64_t used = total + swapTotal > available + swapFree ? total + swapTotal - available - swapFree : 0;
            addProcMemory(text, "\n    Used memory (system):  ", system, used, m_missingMemoryText);
            bool process = readProcValue("/proc/self/status", "RssAnon", anonymous) &&
                           readProcValue("/proc/self/status", "VmSwap", swapped);
            addProcMemory(text, "\n    Used memory (process): ", process, anonymous + swapped, m_missingMemoryText);
            break;
        }
        case Section::HardwareInfo: text.add(m_hardwareInfo); break;
        case Section::ReportLocation:
            // The last byte is the terminating zero and is cut off. Without a dump the buffer is
            // empty and its size minus one would wrap, hence the test of dumpPath.
            formatReportLocation(dumpPath != nullptr ? dump.view().substr(0, dump.size() - 1) : std::string_view(),
                                 fd >= 0 ? report.view().substr(0, report.size() - 1) : std::string_view(), text);
            break;
        case Section::GenerationTime:
            text.add("Generated on: ");
            formatIsoTime(local, text);
            text.add(".");
            break;
        case Section::Footer: text.add(kFooter); break;
        }
        if (fd >= 0) {
            // The separator goes before each section but the first, so the file does not start
            // with blank lines.
            if (index > 0) {
                writeAll(fd, "\n\n");
            }
            writeAll(fd, text.view());
        }
        writeToCrashReport(section, text.view());
    }
    // The file is flushed to disk and closed before the last call, which ends the process and does
    // not return.
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    endCrashReport();
    context.terminateWithExceptionCode();
}

} // namespace Norix

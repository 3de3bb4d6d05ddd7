#pragma once
// The process-wide crash handler. installCrashHandler catches SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT (on an alternate stack) and uncaught C++
// exceptions; on a crash it writes a minidump ("MDMP") into the dump folder
// and hands the crash to an AbstractCrashHandler, whose default writes the
// text report beside the dump and ends the process. Everything the crash
// path needs (buffers, texts about the system) is prepared at installation:
// after the crash only async-signal-safe calls are made and nothing is
// allocated. SIGTERM ends the process at once with exit status 3, without a
// report.

#include <cstdint>
#include <string>
#include <string_view>

#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Object.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/platform/CrashContext.h"
#include "NorixLib/utility/TaskProgress.h"

namespace Norix {

/// How much the dump holds. Here every kind writes system information, the
/// exception, the crashing thread with its context and stack, and the modules.
enum class DumpType { Minimal = 0, Standard = 1, Extended = 2, Full = 3 };

class NORIX_API AbstractCrashHandler : public Polymorphic {
public:
    enum class Section {
        Header = 0,
        Exception,
        ExceptionOrigin,
        ApplicationInfo,
        SystemInfo,
        HardwareInfo,
        ReportLocation,
        GenerationTime,
        Footer
    };

    AbstractCrashHandler(std::string reportFolder, std::string productName);
    ~AbstractCrashHandler() override;

    virtual bool shouldHandleException(const ICrashContext& context) const;
    /// Writes the report (beside the dump when dumpPath is not null, else
    /// into the report folder) and ends the process.
    virtual void handleException(const ICrashContext& context, const char* dumpPath);
    /// For derived classes; the library never calls it.
    virtual void onReserved();

    /// Gathers the texts of the application, system and hardware sections;
    /// installCrashHandler calls it so the crash path need not allocate.
    void prepare();

protected:
    virtual void beginCrashReport();
    /// Shows sections 0, 1, 2, 6 and 8 on the standard error stream.
    virtual void writeToCrashReport(Section section, std::string_view text);
    virtual void endCrashReport();

    std::string_view getApplicationInfo() const { return m_applicationInfo; }
    /// The system section with the memory in use at the moment of the call.
    std::string getSystemInfo() const;
    std::string_view getHardwareInfo() const { return m_hardwareInfo; }
    /// Where the dump and the report went; an empty path reads "could not be written!".
    std::string getReportLocationInfo(const std::string& dumpPath, const std::string& reportPath) const;
    /// True when the report folder holds a ".dmp" file.
    bool hasCrashReports() const;
    /// Archives every dump of the report folder (archiveCrashReport), one
    /// progress step each; the archive of the dump created last, or none.
    /// A cancelled progress throws CancelException; what is archived stays.
    Optional<std::string> archiveCrashReports(TaskProgress progress) const;
    /// Packs the dump and its ".txt" report (when there is one) under their
    /// file names into "<dump>.zip" beside them (mode 0600, written under a
    /// temporary name and renamed) and removes the originals. The archive's
    /// path, or the error ("Crash dump does not exist.").
    static Expected<std::string, std::string> archiveCrashReport(const std::string& dumpPath);

private:
    std::string m_reportFolder;
    std::string m_productName;
    std::string m_applicationInfo;
    std::string m_fixedSystemInfo; ///< the system section without the memory in use
    std::string m_missingMemoryText;
    std::string m_hardwareInfo;
};

/// Installs the handler (replacing and destroying an earlier one). The
/// handler must not be null.
NORIX_API void installCrashHandler(const std::string& dumpFolder, DumpType type,
                                   AutoPtr<AbstractCrashHandler> handler);
NORIX_API bool isCrashHandlerInstalled();

/// Writes a minidump of the running process (the calling thread, as at a
/// breakpoint) into the folder, creating it. The dump's path, or an error
/// text ("Unable to create directory \"...\".", the system's message).
NORIX_API Expected<std::string, std::string> writeDebugDump(const std::string& folder, DumpType type);

namespace Detail {
/// "One package, 8 cores, 16 threads" as "1 die, 8 cores, 16 threads".
NORIX_API std::string formatProcessorConfiguration(int packages, int cores, int threads);
/// "20240305_140709-" for 2024-03-05 14:07:09: the report's file-name stamp.
NORIX_API void formatFileStamp(int64_t localSeconds, CrashText& out);
/// "2024-03-05 14:07:09".
NORIX_API void formatIsoTime(int64_t localSeconds, CrashText& out);
/// The report's location section; an empty path was not written.
NORIX_API void formatReportLocation(std::string_view dumpPath, std::string_view reportPath, CrashText& out);
} // namespace Detail

} // namespace Norix

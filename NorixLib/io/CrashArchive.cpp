// Crash reports packed for sending: each dump and its text report go into a
// zip archive beside them, and the originals are removed once the archive is
// in place. Here rather than beside the crash handler because the archive
// builder sits in the files layer.
#include <exception>
#include <optional>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/FileSystem.h"
#include "NorixLib/io/ZipVfs.h"
#include "NorixLib/platform/CrashHandler.h"
#include "NorixLib/platform/FileSystem.h"

namespace Norix {
namespace {

Io::Path toPath(const std::string& utf8) { return Io::Path(String::fromUtf8(utf8.c_str(), int(utf8.size()), '?')); }
std::string toUtf8(const Io::Path& path) { return path.genericStr().toStdString(); }

/// Removes a temporary file unless it was handed on.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : m_path(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!m_path.empty()) Platform::removeFile(m_path);
    }
    const std::string& path() const { return m_path; }
    void release() { m_path.clear(); }

private:
    std::string m_path;
};

} // namespace

Expected<std::string, std::string> AbstractCrashHandler::archiveCrashReport(const std::string& dumpPath) {
    const Io::Path dump = toPath(dumpPath);
    if (dumpPath.empty() || !Io::fileExists(dump)) return Unexpected(std::string("Crash dump does not exist."));
    const Io::Path archive = Io::changeExtension(dump, String(u"zip"));
    const Io::Path report = Io::changeExtension(dump, String(u"txt"));
    try {
        // Built under a private name (created 0600, a mode the archive keeps
        // when it replaces it) and renamed: a failed step leaves no archive
        // and never a half-written one under the final name.
        const Io::Path folder = dump.parentDirectory();
        const std::optional<std::string> temporary =
            Platform::createUniqueFile(folder.genericStr().isEmpty() ? std::string(".") : toUtf8(folder));
        if (!temporary) {
            throw Exception(String(u"Failed to create zip archive: ") << archive.genericStr() << u": "
                                                                       << String::fromUtf8(Platform::lastErrorText().c_str(), '?'));
        }
        TemporaryFile building(*temporary);
        const bool withReport = Io::fileExists(report);
        {
            ZipArchiveBuilder builder(toPath(building.path()));
            builder.addFile(Io::Path(String(dump.fileName())), dump);
            if (withReport) builder.addFile(Io::Path(String(report.fileName())), report);
            builder.finalize();
        }
        if (!Platform::moveEntry(building.path(), toUtf8(archive))) {
            throw Exception(String(u"Failed to create zip archive: ") << archive.genericStr());
        }
        building.release();
        // The dump first: while it exists the report is archived again with
        // it. Once it is gone the archive alone holds it, so the archive stays
        // even when the report cannot be removed.
        if (!Io::removeFile(dump)) {
            Io::removeFile(archive);
            throw Exception(String(u"Failed to remove crash dump: ") << dump.genericStr());
        }
        if (withReport) Io::removeFile(report);
        return toUtf8(archive);
    } catch (const std::exception& exception) {
        return Unexpected(exceptionToString(exception).toStdString());
    }
}

Optional<std::string> AbstractCrashHandler::archiveCrashReports(TaskProgress progress) const {
    const String extension(u"dmp");
    const Stack<Io::Path> dumps =
        Io::getFiles(toPath(m_reportFolder), {}, ArrayView<const String>(&extension, 1));
    if (dumps.size() > 0) progress.setTaskSize(dumps.size());
    Optional<std::string> newest;
    Optional<Io::TimeStamp> newestCreated;
    for (const Io::Path& dump : dumps) {
        const Optional<Io::TimeStamp> created = Io::getFileTimeStamp(dump, Io::TimeStampType::Creation);
        Expected<std::string, std::string> archived = archiveCrashReport(toUtf8(dump));
        progress.advance(1);
        if (archived && created && (!newestCreated || *created > *newestCreated)) {
            newest = std::move(archived).value();
            newestCreated = created;
        }
    }
    return newest;
}

} // namespace Norix

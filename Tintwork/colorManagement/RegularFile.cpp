/*
 * Judges a path by its directory entry before anything opens it for its contents. All the rules
 * sit in regularFileRefusal; the other two functions turn its answer into a size or a yes or no.
 */
#include "Tintwork/colorManagement/RegularFile.h"

#include <limits>

#include "NorixLib/platform/FileSystem.h"
#include "Tintwork/platform/EmptyFileProbe.h"

namespace Norix::ColorFiles {

std::string regularFileRefusal(const std::string& path, int64_t maxBytes, int64_t* size) {
    const Platform::EntryInfo info = Platform::entryInfo(path);
    const std::string quoted = "\"" + path + "\"";
    if (info.kind != Platform::EntryKind::File) {
        return quoted + " is not a regular file";
    }
    // The kind test has to come first, so that the probe only ever meets regular files. It runs
    // only when 0 bytes are reported.
    if (info.size == 0 && !Tintwork::Platform::readsAsEmpty(path)) {
        return quoted + " reports 0 bytes but does not read as empty";
    }
    if (info.size > maxBytes) {
        return quoted + " holds " + std::to_string(info.size) + " bytes, more than the limit of " +
               std::to_string(maxBytes) + " bytes";
    }
    // Written only on acceptance; after a refusal the caller's value is unchanged.
    if (size) {
        *size = info.size;
    }
    return {};
}

Optional<int64_t> regularFileSize(const std::string& path) {
    int64_t size = 0;
    // With the largest int64_t as the limit, the size test can never refuse.
    if (!regularFileRefusal(path, std::numeric_limits<int64_t>::max(), &size).empty()) {
        return NONE;
    }
    return size;
}

bool opensAsRegularFile(const Io::IVirtualFileSystem& fileSystem, const Io::Path& path) {
    if (fileSystem.getVfsId() != Io::getSystemVfs()->getVfsId()) {
        return true;
    }
    // Tests whether a size is present, not its value, so an empty regular file still answers true.
    return bool(regularFileSize(path.nativeStr().toStdString()));
}

} // namespace Norix::ColorFiles

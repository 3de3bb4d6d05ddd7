#include "Tintwork/colorManagement/RegularFile.h"

#include "NorixLib/platform/FileSystem.h"

namespace Norix::ColorFiles {

Optional<int64_t> regularFileSize(const std::string& path) {
    const Platform::EntryInfo info = Platform::entryInfo(path);
    if (info.kind != Platform::EntryKind::File) {
        return NONE;
    }
    return info.size;
}

bool opensAsRegularFile(const Io::IVirtualFileSystem& fileSystem, const Io::Path& path) {
    if (fileSystem.getVfsId() != Io::getSystemVfs()->getVfsId()) {
        return true;
    }
    return bool(regularFileSize(path.nativeStr().toStdString()));
}

} // namespace Norix::ColorFiles

/*
 * Extracts resources embedded in a module to real files, on demand. The constructor makes a
 * randomly named folder with a "Resources" folder inside; getResourcePath writes a file there once
 * and records it in m_extracted, which answers repeated requests and tells the destructor what to
 * delete.
 */
#include "NorixLib/io/Resources.h"

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/FileStream.h"
#include "NorixLib/io/FileSystem.h"
#include "NorixLib/io/StandardPaths.h"
#include "NorixLib/io/VirtualFileSystem.h"
#include "NorixLib/platform/ModuleResources.h"

namespace Norix {

namespace {

const char16_t kFolderError[] = u"Could not create temporary resources directory.";

Io::Path temporaryFolder() {
    const Io::StandardPaths::Result temporary = Io::StandardPaths::temporary();
    if (!temporary) {
        throw Exception(kFolderError);
    }
    return *temporary;
}

} // namespace

Resources::Resources() : Resources(Io::Path(), temporaryFolder()) {}

Resources::Resources(const Io::Path& modulePath, const Io::Path& parentFolder) : m_modulePath(modulePath) {
    const Expected<Io::Path, String> made = Io::createRandomNamedDirectory(parentFolder);
    if (!made) {
        throw Exception(kFolderError);
    }
    m_folder = *made / String(u"Resources");
    Io::createDirs(m_folder);
}

// Goes from the inside out, since a folder can only be removed once empty: files, then
// "Resources", then the random folder around it.
Resources::~Resources() {
    for (const Io::Path& file : m_extracted) {
        Io::removeFile(file);
    }
    Io::removeDir(m_folder);
    Io::removeDir(m_folder.parentDirectory());
}

Optional<Io::Path> Resources::getResourcePath(const String& name) {
    const Io::Path target = m_folder / name;
    // The whole relative name is compared: a name with folder parts must not
    // be taken for an extracted file of the same file name elsewhere.
    for (const Io::Path& file : m_extracted) {
        if (file == target) {
            return target;
        }
    }
    const Optional<ArrayView<const uint8_t>> data =
        Platform::getFileResourceData(m_modulePath.platformStr().text(), name);
    if (!data) {
        return {};
    }
    // Recorded before the file is created, so a failure to grow the list leaves no untracked file
    // behind. The handler can undo it with pop() because it is the last entry. Unwinding destroys
    // the stream before the handler deletes the file.
    m_extracted.add(target);
    try {
        Io::FileOutputStream out(target, Io::FileOutputStream::Open::Truncate);
        out.write(data->data(), data->size());
        out.close();
    } catch (...) {
        // Not kept as extracted: a later request tries again.
        Io::removeFile(target);
        m_extracted.pop();
        throw;
    }
    return target;
}

} // namespace Norix

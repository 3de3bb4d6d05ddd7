#pragma once
// Files embedded in a module (see platform/ModuleResources.h), extracted on
// first request into a private, randomly named temporary folder
// ("<random>/Resources") so that code needing a real file can open them.
// The object deletes the files it extracted and the folders (when nothing
// else was put in them) on destruction. One thread at a time.

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/io/Path.h"
#include "NorixLib/string/String.h"

namespace Norix {

class NORIX_API Resources {
public:
    /// Resources of the executable, in the user's temporary folder.
    Resources();
    /// Resources of the loaded module at `modulePath` (the executable when
    /// it is empty or names no loaded module), extracted inside
    /// `parentFolder`. Throws Exception "Could not create temporary resources
    /// directory." when the folder cannot be made.
    Resources(const Io::Path& modulePath, const Io::Path& parentFolder);
    Resources(const Resources&) = delete;
    Resources& operator=(const Resources&) = delete;
    ~Resources();

    /// The extracted file of the resource `name` (written on the first
    /// request), or nothing when the module has no such resource. A name with
    /// folder parts needs that sub-folder of the resources folder to exist.
    /// Throws the file stream's exception when the file cannot be written.
    Optional<Io::Path> getResourcePath(const String& name);

    /// The folder the files are extracted to.
    const Io::Path& getFolder() const noexcept { return m_folder; }

private:
    Io::Path m_folder;
    Stack<Io::Path> m_extracted;
    Io::Path m_modulePath;
};

} // namespace Norix

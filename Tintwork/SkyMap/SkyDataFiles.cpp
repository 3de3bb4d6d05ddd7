/*
 * Finds a data file by trying up to three folders in a fixed order.
 * SkyDataSearchFolders::current() collects the folders of this process, and findSkyDataFileIn()
 * returns the first existing candidate or an error text. Exceptions from the lookups are absorbed
 * here, so callers deal with a result value only.
 */
#include "Tintwork/SkyMap/SkyDataFiles.h"

#include "NorixLib/common/Environment.h"
#include "NorixLib/io/FileSystem.h"
#include "NorixLib/io/StandardPaths.h"
#include "NorixLib/platform/SystemHelpers.h"

namespace Norix {

SkyDataSearchFolders SkyDataSearchFolders::current() noexcept {
    SkyDataSearchFolders folders;
    // Each lookup has its own try block: one that throws leaves its folder empty and the others
    // still run.
    try {
        if (isDevelopmentEnviro()) {
            folders.workspace = Io::StandardPaths::norixWorkspaceDir() / String(u"resources/IrrinCommonInstallerResources/prgSkyModel");
        }
    } catch (...) {
    }
    try {
        const Io::StandardPaths::Result installed = Io::StandardPaths::prgSkyModelData(Io::StandardPaths::Type::MultiLoader);
        if (installed.hasValue()) {
            folders.installation = installed.value();
        }
    } catch (...) {
    }
    try {
        const String executable = getExecutableFilePath().genericStr();
        // Without an executable path there is no parent folder to derive, and the entry stays
        // empty.
        if (!executable.isEmpty()) {
            folders.executable = Io::Path(executable).parentDirectory() / String(u"resources");
        }
    } catch (...) {
    }
    return folders;
}

SkyDataFileResult findSkyDataFileIn(const String& name, const SkyDataSearchFolders& folders) noexcept {
    try {
        // The order of this list is the priority: a file in the workspace hides one of the same
        // name in the installation.
        for (const Optional<Io::Path>* folder : {&folders.workspace, &folders.installation, &folders.executable}) {
            if (folder->hasValue()) {
                Io::Path candidate = folder->value() / name;
                if (Io::fileExists(candidate)) {
                    return candidate;
                }
            }
        }
        return Unexpected(String(u"Could not find data file ") + name);
    } catch (...) {
        return Unexpected(String(u"Could not find data file ") + name);
    }
}

SkyDataFileResult findSkyDataFile(const String& name) noexcept {
    return findSkyDataFileIn(name, SkyDataSearchFolders::current());
}

} // namespace Norix

/*
 * Chooses the preset folder, scans it for "ctm" files and keeps the first scan's result for the
 * rest of the process.
 */
#include "Tintwork/ToneMappingPresets.h"

#include "NorixLib/io/FileSystem.h"
#include "NorixLib/io/StandardPaths.h"

namespace Norix {

FlatMap<String, Io::Path> listToneMappingPresets(const Io::Path& folder) {
    FlatMap<String, Io::Path> presets;
    // A missing folder gives an empty map and is never passed to getFiles.
    if (!Io::dirExists(folder)) {
        return presets;
    }
    const String extensions[] = {String(u"ctm")};
    for (const Io::Path& file : Io::getFiles(folder, {}, ArrayView<const String>(extensions))) {
        presets.insert(String(file.fileName(Io::Path::SplitFlag::RemoveExtension)), file);
    }
    return presets;
}

Io::Path toneMappingPresetsFolder() {
    const Io::StandardPaths::Result bundle =
        Io::StandardPaths::toneMappingPresetsBundle(Io::StandardPaths::Type::MultiLoader);
    if (bundle && Io::dirExists(bundle.value())) {
        return bundle.value();
    }
    return Io::StandardPaths::norixWorkspaceDir() / Io::Path(String(u"resources")) /
           Io::Path(String(u"IrrinCommonInstallerResources")) / Io::Path(String(u"toneMapping"));
}

FlatMap<String, Io::Path> findToneMappingPresets() { return listToneMappingPresets(toneMappingPresetsFolder()); }

FlatMap<String, Io::Path> getToneMappingPresets() {
    // Concurrent first calls wait for a single scan. Callers receive a copy, so their changes do
    // not reach the kept map, and presets added later do not appear in it.
    static const FlatMap<String, Io::Path> presets = findToneMappingPresets();
    return presets;
}

} // namespace Norix

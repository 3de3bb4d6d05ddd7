#pragma once
// Tone-mapping preset files (extension "ctm") of the preset bundle folder:
// the list of presets by name, found once per process.

#include "NorixLib/base/FlatMap.h"
#include "NorixLib/io/Path.h"
#include "NorixLib/string/String.h"
#include "Tintwork/Export.h"

namespace Norix {

/// The preset bundle folder when it exists, else "resources/
/// IrrinCommonInstallerResources/toneMapping" below the workspace folder.
TINTWORK_API Io::Path toneMappingPresetsFolder();
/// Preset name (the file name without its extension) to file, in name
/// order; a repeated name keeps its first file; none when the folder
/// chosen does not exist. Scanned on every call.
TINTWORK_API FlatMap<String, Io::Path> findToneMappingPresets();
/// findToneMappingPresets as it answered on the first call in the process.
TINTWORK_API FlatMap<String, Io::Path> getToneMappingPresets();
/// The same for a given folder (no caching).
TINTWORK_API FlatMap<String, Io::Path> listToneMappingPresets(const Io::Path& folder);

} // namespace Norix

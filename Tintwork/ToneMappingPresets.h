#pragma once
// Tone-mapping preset files (extension "ctm") of the preset bundle folder:
// the list of presets by name, found once per process, and the text of a
// preset (UTF-8 with or without a byte-order mark, or UTF-16 with one) with
// its pipeline bytes (the Base64 string form of a pipeline stream).

#include <cstddef>
#include <cstdint>

#include "NorixLib/base/Array.h"
#include "NorixLib/base/FlatMap.h"
#include "NorixLib/base/Optional.h"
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

/// The text of a preset file's bytes; none for UTF-16 of an odd length.
TINTWORK_API Optional<String> decodePresetText(const std::byte* bytes, int64_t size);
/// The pipeline bytes of a preset's text; throws "The color-mapping
/// pipeline data is corrupted." when it is no padded Base64.
TINTWORK_API Array<std::byte> decodePresetPipelineBytes(StringView text);

} // namespace Norix

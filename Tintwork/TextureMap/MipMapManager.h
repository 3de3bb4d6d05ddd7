#pragma once
// Out-of-core mip-map levels: the offload folder, the disk budget that
// level files may take, moving the levels of the cached textures when the
// host changes the settings, removing folders left by processes that no
// longer run, and the statistics report.
//
// On disk: <offload folder>/Irrin_Out_Of_Core_Texture_<pid>_<uuid>/
// Irrin_Mip_Map_<level>.data, each file exactly the level's bytes. Folders
// are made 0700; a folder that is a symbolic link or belongs to another user
// is not used. Level files are made afresh (O_EXCL, no link followed) after
// the budget granted their bytes.
//
// Levels are paged out finest first. A sampler reads the levels it finds in
// memory without locks, so the host samples no texture while updateCache or
// a change of folder runs.

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/io/Path.h"
#include "NorixLib/string/String.h"
#include "Tintwork/Export.h"

namespace Norix {

class ImageTexture;

namespace MipMapManager {

/// Applies the host's settings: the folder (when files can be made there),
/// then the limit (0 when `enable` is false or the folder is unusable; the
/// smaller of maxSizeGiB GiB and the space above minFreeDiskPercent of the
/// disk; NaN or negative settings give 0, huge ones the largest int64),
/// then reads levels back or pages further ones out to match. The error is
/// "Unable to store files in the given out-of-core textures folder: " and
/// the folder.
TINTWORK_API Expected<std::true_type, String> updateCache(bool enable, Optional<float> maxSizeGiB,
                                                          Optional<float> minFreeDiskPercent, const Io::Path& folder);
/// The temporary folder joined with "IrrinRenderer/ImageTextureCache".
TINTWORK_API Io::Path getDefaultOffloadDirectory();
TINTWORK_API Io::Path getOffloadDirectory();
/// The report text; also writes "textureStats.csv" to the application-data
/// folder. Empty (and nothing written) without a valid loaded texture.
TINTWORK_API String getStatsAndSaveReport();
TINTWORK_API void resetStats();

// Level files of one texture. REQUIRES: the texture's mutex held.
/// Pages levels out from the first one in memory while the budget allows.
TINTWORK_API void offloadLevels(ImageTexture& texture, const Optional<Io::Path>& folder);
/// Reads levels [firstLevel, offloadedLevelCount) back; a file that cannot
/// be read makes the texture rebuild itself from its source.
TINTWORK_API void reloadLevels(ImageTexture& texture, int32_t firstLevel);

// The manager's parts, for the texture and the cache.
TINTWORK_API Io::Path getOutOfCoreFolder(const String& offloadId, const Optional<Io::Path>& folder);
TINTWORK_API Io::Path getLevelFilePath(const Io::Path& textureFolder, int32_t level);
TINTWORK_API bool isOffloadLimited();
TINTWORK_API bool tryReserveOffloadSpace(int64_t bytes);
TINTWORK_API void releaseOffloadSpace(int64_t bytes);
TINTWORK_API void addOffloadTime(int64_t milliseconds);
TINTWORK_API void addReloadTime(int64_t milliseconds);
/// Removes the folder's level files and the folder (when then empty).
TINTWORK_API void removeOffloadFile(const Io::Path& textureFolder);
/// Removes this user's folders of this process and of processes that no
/// longer run.
TINTWORK_API void removeStaleOutOfCoreFiles();
TINTWORK_API bool canStoreFilesIn(const Io::Path& folder);
TINTWORK_API void setOffloadDirectory(bool reoffload, const Io::Path& folder);
/// Bytes reserved by level files now (for tests and the probe).
TINTWORK_API int64_t getOffloadedBytes();
/// The limit in bytes that the settings give (clamped as updateCache says).
TINTWORK_API int64_t computeOffloadLimit(bool enable, Optional<float> maxSizeGiB, Optional<float> minFreeDiskPercent,
                                         const Io::Path& folder);

} // namespace MipMapManager
} // namespace Norix

#pragma once
// Finding the files a scene names: the scene file itself, nested scenes and
// the mesh files of GeomMeshFile geometries. A relative name is tried below
// ZUNO_SCENE_BASE_PATH, then as it is, then in the asset folders: the
// folders of the scene files read so far (newest first), then the
// ';'-separated list of ZUNO_ASSETS_PATH. Both variables are read once,
// when the search paths are made; the process environment is never written.

#include <cstdint>
#include <string>
#include <vector>

#include "znutils/core/CharString.h"

namespace ZnUtils::Znscene::Preview {

class SceneSearchPaths {
public:
  /// Reads the two environment variables.
  SceneSearchPaths();
  /// Explicit folders, for tests; `assets` as ZUNO_ASSETS_PATH would hold it.
  SceneSearchPaths(const char *base, const char *assets);

  /// Replaces path by the first candidate that opens for reading and
  /// returns true; false leaves path as it was.
  bool resolve(CharString &path) const;
  /// Puts a folder in front of the asset folders (once).
  void addAssetsFolder(const char *folder);

  /// The name below the folder; the name itself when it is absolute or the
  /// folder empty.
  static CharString join(const char *name, const char *folder);
  /// a;;b gives a, "", b; a trailing ';' adds nothing.
  static std::vector<std::string> splitList(const char *value);

  const std::vector<std::string> &assetFolders() const noexcept { return assets_; }

private:
  bool findInAssets(CharString &path) const;

  std::string base_;
  std::vector<std::string> assets_;
};

/// Whether the file opens for reading (a folder does not count).
bool canOpenForReading(const char *name);

/// Identity of a scene file: where it was found and its time and size
/// (both 0 when it was not found).
struct SceneFileInfo {
  SceneFileInfo(const char *name, const SceneSearchPaths &paths);
  CharString path;
  bool found = false;
  int64_t time = 0;
  int64_t size = 0;
};

} // namespace ZnUtils::Znscene::Preview

#pragma once
// Finding the files a scene names: the scene file itself, nested scenes and
// the mesh files of GeomMeshFile geometries. A relative name is tried below
// ZUNO_SCENE_BASE_PATH, then as it is, then in the ';'-separated asset
// folders of ZUNO_ASSETS_PATH. Reading a nested scene puts its folder in
// front of that variable, for the rest of the process.

#include <cstdint>

#include "znutils/core/CharString.h"

namespace ZnUtils::Znscene::Preview {

/// Replaces path by the first candidate that opens for reading and returns
/// true; false leaves path as it was.
bool resolveSceneFilePath(CharString &path);
/// The name below the folder; the name itself when it is absolute or the
/// folder empty.
CharString joinSearchPath(const char *name, const char *folder);
/// Puts a folder (with a '/' appended) in front of ZUNO_ASSETS_PATH, unless
/// the variable already holds it, and makes the next lookup read it again.
void addAssetsSearchPath(const char *folder);
/// Splits ZUNO_ASSETS_PATH into the process-wide folder table when that is
/// empty.
void loadAssetsSearchPaths();
/// Tries the file name of path, then the whole path, in each asset folder.
bool findInAssetsSearchPaths(CharString &path);

/// Whether the file opens for reading (a folder does not count).
bool canOpenForReading(const char *name);

/// Identity of a scene file: where it was found and its time and size
/// (both 0 when it was not found).
struct SceneFileInfo {
  explicit SceneFileInfo(const char *name);
  CharString path;
  bool found = false;
  uint64_t time = 0;
  uint64_t size = 0;
};

} // namespace ZnUtils::Znscene::Preview

#pragma once
// Reading a scene file into its preview description, and the cache of
// descriptions the scene input keeps: a description is read once per file
// and kept while the file on disk and the preview settings stay the same.

#include <memory>
#include <string>
#include <unordered_map>

#include "znutils/core/CharString.h"
#include "znutils/znscene/preview/ZnsceneDesc.h"

namespace ZnUtils {
class ProgressCallback;
}

namespace ZnUtils::Znscene::Preview {

class ZnsceneDescCache {
public:
  /// The description of the file, or null (a missing, unparsable or
  /// non-znscene file; the reasons go to the settings' log). It stays owned
  /// by the cache and valid until the next call for the same name.
  ZnsceneDesc *readScene(const CharString &fileName, const ZnscenePreviewSettings *settings);
  void clear() { descs_.clear(); }

  ProgressCallback *log = nullptr;

private:
  std::unordered_map<std::string, std::unique_ptr<ZnsceneDesc>> descs_;
};

/// Fills an empty description from its filePath: parse, settings objects,
/// assets, preview objects. False when the file could not be parsed.
bool loadScene(ZnsceneDesc &desc, const ZnscenePreviewSettings *settings, ProgressCallback *log);

/// Takes the new settings; when a compared field differs the description is
/// emptied and read again. Returns whether it was read again.
bool updateSettings(ZnsceneDesc &desc, const ZnscenePreviewSettings &settings);

/// The parser of a scene file read for the description (parsed on first
/// use, kept by the description). nested 0: the description's own file;
/// 1: a file named by an object, refused when it is the top-level file or
/// one being read (a cycle). `key` receives the file's identity.
Parser *loadNestedScene(ZnsceneDesc &desc, const char *fileName, int nested, std::string *key);

/// The absolute, normalised form of a path: the identity of a scene file.
std::string sceneFileKey(const char *path);

/// 1 for the geometry plug-in types the preview knows.
int isPreviewGeometryType(Object *object);
/// The object holding the mesh data of a displaced, smoothed or local
/// ray-server geometry; null when a reference is missing, not an object
/// or loops.
Object *resolveMeshSource(Object *object);

} // namespace ZnUtils::Znscene::Preview

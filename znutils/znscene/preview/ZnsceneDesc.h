#pragma once
// The preview description of one scene file: its preview objects by name,
// the geometry previews, the parsers of the files read, the scene settings,
// the assets and the per-time caches. Built by SceneReader, read by the
// scene input's voxels; one thread at a time.
//
// Objects are registered under their full names (a nested scene's objects
// under "/parent/name"), so names of nested files never collide with those
// of the top level, and a nested file used twice gives both copies.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "znutils/core/CharString.h"
#include "znutils/core/ErrorCode.h"
#include "znutils/znscene/parser/Parser.h"
#include "znutils/znscene/preview/PreviewObjects.h"

namespace ZnUtils::Znscene::Assets {
struct SceneAsset;
}

namespace ZnUtils::Znscene::Preview {

/// Objects by name in registration order; the first object of a name is
/// the one found. Later objects of a taken name stay alive (nested objects
/// may point at them) but are not listed.
template <class T> class OrderedRegistry {
public:
  /// False when the name was taken.
  bool add(std::unique_ptr<T> object, const char *key) {
    T *p = object.get();
    auto [it, inserted] = byName_.emplace(key ? key : "", p);
    (void)it;
    (inserted ? order_ : shadowed_).push_back(p);
    owned_.push_back(std::move(object));
    return inserted;
  }
  T *find(const char *key) const {
    auto it = byName_.find(key ? key : "");
    return it == byName_.end() ? nullptr : it->second;
  }
  const std::vector<T *> &items() const noexcept { return order_; }
  size_t size() const noexcept { return order_.size(); }
  /// Deletes newest first, so children go before their parents.
  void clear() {
    byName_.clear();
    order_.clear();
    shadowed_.clear();
    while (!owned_.empty())
      owned_.pop_back();
  }
  ~OrderedRegistry() { clear(); }

private:
  std::unordered_map<std::string, T *> byName_;
  std::vector<T *> order_;
  std::vector<T *> shadowed_;
  std::vector<std::unique_ptr<T>> owned_;
};

/// One frame of a referenced mesh file's preview.
struct MeshFileFrame {
  PtrArray<Vector> vertices;
  PtrArray<int32_t> faces;
  PtrArray<Vector> hairVertices;
  PtrArray<int32_t> hairVertexCounts;
  Box box;
};

struct ParserDeleter {
  void operator()(Parser *p) const { destroyParser(p); }
};
using ParserPtr = std::unique_ptr<Parser, ParserDeleter>;

class ZnsceneDesc : public ObjectContainerInterface {
public:
  ZnsceneDesc();
  ~ZnsceneDesc() override;

  /// Registers a node, instancer, nested scene or light under its full name
  /// and checks its scene path.
  void addObject(std::unique_ptr<ZnsceneNodeBase> object) override;
  void addMaterial(std::unique_ptr<ZnsceneObjectMaterial> material);
  /// Code 0: no usable "scene_name"; 1 and 2: a malformed scene path.
  static ErrorCode addSceneObject(ZnsceneNodeBase *object);
  /// Destroys everything a read made (not the mesh-file cache).
  void clear();

  /// The object a name refers to from inside `scope` (a nested-scene
  /// object, or null for the top level).
  ZnsceneNodeBase *findObject(ZnsceneNodeBase *scope, const char *name) const;
  ZnsceneObjectMaterial *findMaterial(ZnsceneNodeBase *scope, const char *name) const;
  /// The full name an object of that name gets inside `scope`.
  static std::string scopedName(ZnsceneNodeBase *scope, const char *name);

  /// The geometry preview of a parsed object used inside `scope`; instancer
  /// geometries are kept per scope, data geometries once.
  ZnsceneObjectDataBase *findGeometry(Object *object, ZnsceneNodeBase *scope) const;
  ZnsceneObjectDataBase *addGeometry(Object *object, ZnsceneNodeBase *scope,
                                     std::unique_ptr<ZnsceneObjectDataBase> geometry);

  /// Mesh instances and triangles of the visible nodes and instancers.
  SceneCounts getSceneCounts(double time);

  /// The frames of one (file, object path) pair of the mesh-file cache.
  std::unordered_map<int32_t, MeshFileFrame> &meshFileFrames(const CharString &file, const CharString &path);

  /// Keeps the first record of a name.
  void registerAsset(std::unique_ptr<Assets::SceneAsset> asset);

  ProgressCallback *log() const noexcept { return settings.log; }

  OrderedRegistry<ZnsceneNodeBase> objects;
  OrderedRegistry<ZnsceneObjectMaterial> materials;
  std::map<std::pair<Object *, ZnsceneNodeBase *>, std::unique_ptr<ZnsceneObjectDataBase>> geometries;
  std::unordered_map<int32_t, SceneCounts> sceneCounts;
  std::map<std::pair<std::string, std::string>, std::unordered_map<int32_t, MeshFileFrame>> meshFileCache;
  ZnscenePreviewSettings settings;

  CharString filePath;
  bool fileFound = false;
  uint64_t fileTime = 0;
  uint64_t fileSize = 0;

  /// Resolved scene file (as the search gave it) -> its parser.
  std::unordered_map<std::string, ParserPtr> parsers;
  /// Parsers replaced in `parsers` by a later parse of the same file; their
  /// objects stay in use until the description is emptied.
  std::vector<ParserPtr> replacedParsers;
  /// The top-level file name, as the description read it.
  std::unordered_set<std::string> sceneFiles;
  /// Files whose objects are being read (resolved, made absolute),
  /// outermost first.
  std::vector<std::string> readingStack;

  int32_t upAxis = -1;
  float metersScale = 1.0f;
  float photometricScale = 0.001f;
  float secondsScale = 1.0f;
  float framesScale = 0.0f;
  int32_t frameStart = -1;
  int32_t frameEnd = -1;
  int32_t framesPerSecond = 1;

  std::unordered_map<std::string, std::unique_ptr<Assets::SceneAsset>> assets;

private:
  bool countingScene_ = false;
};

} // namespace ZnUtils::Znscene::Preview

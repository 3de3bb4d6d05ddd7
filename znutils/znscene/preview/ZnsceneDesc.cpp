/*
 * Owns what reading a scene makes and finds it again by name or by parsed object. Registration and
 * lookup must build names alike: scopedName gives the form that findObject and findMaterial search
 * for, while addObject and addMaterial register under the object's own fullName. The scene path
 * check comes after registration and only reports, so an object with a bad path stays in the
 * description. Counts are computed on demand and kept per time key until clear.
 */
#include "znutils/znscene/preview/ZnsceneDesc.h"

#include "znutils/core/ProgressCallback.h"
#include "znutils/core/Table.h"
#include "znutils/core/TextTools.h"
#include "znutils/znscene/preview/AssetImporter.h"
#include "znutils/znscene/preview/PropertyReaders.h"

namespace ZnUtils::Znscene::Preview {

namespace {
const char *const kAddSceneObject = "ZnUtils::Znscene::Preview::ZnsceneDesc::addSceneObject";
}

ZnsceneDesc::ZnsceneDesc() = default;

ZnsceneDesc::~ZnsceneDesc() { clear(); }

// Name "x" stays "x" at the top level, becomes "/p/x" in a scope called "p", and "/p/q/x" in a
// scope called "/p/q".
std::string ZnsceneDesc::scopedName(ZnsceneNodeBase *scope, const char *name) {
  std::string n = name ? name : "";
  if (!scope)
    return n;
  std::string prefix = scope->fullName.c_str() ? scope->fullName.c_str() : "";
  if (prefix.empty() || prefix[0] != '/')
    prefix.insert(prefix.begin(), '/');
  return prefix + "/" + n;
}

// Empty chunks are not counted, so "/scene//box" has two and passes. "scene" alone gives code 1,
// and "world/box" gives code 2. The count is checked first, so first is not null when it is
// compared.
ErrorCode ZnsceneDesc::addSceneObject(ZnsceneNodeBase *object) {
  CharString path;
  if (!object || !getSceneNameEntry(object->object, 1, path))
    return ErrorCode(kAddSceneObject, 0, "ZnsceneDesc: \"scene_name\" is not found or incomplete!");
  Table<CharString> chunks;
  splitString(path.c_str(), '/', chunks);
  int32_t n = 0;
  const char *first = nullptr;
  for (int32_t i = 0; i < chunks.count; ++i)
    if (chunks[i].c_str() && *chunks[i].c_str()) {
      if (!first)
        first = chunks[i].c_str();
      ++n;
    }
  if (n < 2)
    return ErrorCode(kAddSceneObject, 1,
                     "ZnsceneDesc: Expecting scene path to contain at least 2 chunks! For example, "
                     "\"scene/objectName\".");
  if (std::string(first) != "scene")
    return ErrorCode(kAddSceneObject, 2,
                     "ZnsceneDesc: Expecting path to start with the \"scene\" token! For example, "
                     "\"scene/objectName\".");
  return {};
}

namespace {

void reportScenePath(ZnsceneDesc &desc, ZnsceneNodeBase *object) {
  ErrorCode err = ZnsceneDesc::addSceneObject(object);
  // Code 0, an object without a usable name entry, is passed over silently; just the malformed
  // paths are logged.
  if (err.getCode(0) > 0 && desc.log())
    desc.log()->error("ZunoScene: Error processing \"scene_name\" for \"%s\"!\n", object->fullName.c_str());
}

} // namespace

void ZnsceneDesc::addObject(std::unique_ptr<ZnsceneNodeBase> object) {
  if (!object)
    return;
  ZnsceneNodeBase *p = object.get();
  // The plain pointer p stays valid after the move even when the name was taken, because the
  // registry keeps such objects alive too.
  objects.add(std::move(object), p->fullName.c_str());
  reportScenePath(*this, p);
}

void ZnsceneDesc::addMaterial(std::unique_ptr<ZnsceneObjectMaterial> material) {
  if (!material)
    return;
  ZnsceneObjectMaterial *p = material.get();
  materials.add(std::move(material), p->fullName.c_str());
  reportScenePath(*this, p);
}

// Parsers go after the objects, geometries and materials, which refer to parsed objects the
// parsers own. The counts must go as well, since they describe the deleted objects.
void ZnsceneDesc::clear() {
  objects.clear();
  geometries.clear();
  materials.clear();
  assets.clear();
  parsers.clear();
  replacedParsers.clear();
  sceneFiles.clear();
  readingStack.clear();
  sceneCounts.clear();
}

ZnsceneNodeBase *ZnsceneDesc::findObject(ZnsceneNodeBase *scope, const char *name) const {
  // The search covers the given scope alone; a name missing there is not looked for in an outer
  // one.
  return name ? objects.find(scopedName(scope, name).c_str()) : nullptr;
}

ZnsceneObjectMaterial *ZnsceneDesc::findMaterial(ZnsceneNodeBase *scope, const char *name) const {
  return name ? materials.find(scopedName(scope, name).c_str()) : nullptr;
}

ZnsceneObjectDataBase *ZnsceneDesc::findGeometry(Object *object, ZnsceneNodeBase *scope) const {
  auto it = geometries.find({object, scope});
  return it == geometries.end() ? nullptr : it->second.get();
}

// When the pair already has a geometry, that one is returned and the one passed in is destroyed,
// so callers must go on with the returned pointer.
ZnsceneObjectDataBase *ZnsceneDesc::addGeometry(Object *object, ZnsceneNodeBase *scope,
                                                std::unique_ptr<ZnsceneObjectDataBase> geometry) {
  auto &slot = geometries[{object, scope}];
  if (!slot)
    slot = std::move(geometry);
  return slot.get();
}

SceneCounts ZnsceneDesc::getSceneCounts(double time) {
  const int32_t key = timeKey(time);
  auto it = sceneCounts.find(key);
  if (it != sceneCounts.end())
    return it->second;
  SceneCounts total;
  // A call that arrives while a count is running gets zeros, and these are not stored, so the
  // outer call alone fills the cache.
  if (countingScene_)
    return total;
  countingScene_ = true;
  for (ZnsceneNodeBase *o : objects.items()) {
    if (!o->isVisible(time))
      continue;
    const SceneCounts c = countNodeGeometry(time, o);
    // The sum stops at INT64_MAX instead of overflowing: with room for 5 more and 10 to add, 10 >
    // 5 selects the maximum. The test subtracts first because the addition itself could overflow.
    total.meshInstances = c.meshInstances > INT64_MAX - total.meshInstances ? INT64_MAX : total.meshInstances + c.meshInstances;
    total.triangles = c.triangles > INT64_MAX - total.triangles ? INT64_MAX : total.triangles + c.triangles;
  }
  countingScene_ = false;
  sceneCounts.emplace(key, total);
  return total;
}

std::unordered_map<int32_t, MeshFileFrame> &ZnsceneDesc::meshFileFrames(const CharString &file,
                                                                        const CharString &path) {
  // A pair asked for the first time gets an empty frame map. The reference survives later
  // insertions, as std::map does not move its elements.
  return meshFileCache[{file.c_str() ? file.c_str() : "", path.c_str() ? path.c_str() : ""}];
}

void ZnsceneDesc::registerAsset(std::unique_ptr<Assets::SceneAsset> asset) {
  if (!asset)
    return;
  // The key is copied out before the asset is moved. An asset whose name is already held is
  // destroyed on return.
  std::string key = asset->name.c_str() ? asset->name.c_str() : "";
  assets.emplace(std::move(key), std::move(asset));
}

} // namespace ZnUtils::Znscene::Preview

/*
 * Turns a *.znscene file into a ZnsceneDesc holding nodes, instancers, lights, materials, shared
 * geometry and the unit and frame settings. ZnsceneDescCache::readScene() keeps one description
 * per file name and fills it through loadScene(), which parses the file, then reads the settings,
 * the assets and last the scene objects. SceneObjectReader sorts those objects into the
 * description, and for a nested file it runs again with another parent and container. The steps
 * share the description: it owns the parsers, and its readingStack names the files being read,
 * which stops cycles.
 */
#include "znutils/znscene/preview/SceneReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "znutils/core/FileQueries.h"
#include "znutils/core/Paths.h"
#include "znutils/core/ProgressCallback.h"
#include "znutils/znscene/preview/AssetImporter.h"
#include "znutils/znscene/preview/PropertyReaders.h"
#include "znutils/znscene/preview/SearchPaths.h"

namespace ZnUtils::Znscene::Preview {

namespace {

// Null text matches nothing, so a null type name can go straight into the type tests below.
bool is(const char *text, const char *word) { return text && std::strcmp(text, word) == 0; }

bool hasSceneExtension(const char *name) {
  CharString ext = getFileExtension(name);
  return ext.c_str() && std::strcmp(ext.c_str(), "znscene") == 0;
}

// Adapts a lambda to the parser's enumeration callback. A nonzero result goes on to the next
// object and 0 stops; a null object is passed over without calling the lambda.
template <class F> class ObjectVisitor final : public EnumObjCallback {
public:
  explicit ObjectVisitor(F f) : f_(f) {}
  int process(Object *object) override { return object ? f_(object) : 1; }

private:
  F f_;
};

// Returns the number of objects visited (the stopping one included).
template <class F> int forEachObject(Parser *parser, F f) {
  ObjectVisitor<F> visitor(f);
  return parser->enumObjects(&visitor, 0);
}

// ---- settings objects ----

void readUnitsInfo(ZnsceneDesc &desc, Object *o) {
  Value up;
  if (readValue(o, "scene_upDir", 0.0, up).evaluated && up.getType() == Value::VECTOR) {
    const DoubleVector v = up.vector();
    // The axis needs a component within 1e-6 of 1: (0, 0, 1) gives 0 and (0, 1, 0) gives 1.
    // Another direction, such as (1, 0, 0), leaves upAxis as it was.
    if (std::fabs(v.z - 1.0) < 1e-6)
      desc.upAxis = 0;
    else if (std::fabs(v.y - 1.0) < 1e-6)
      desc.upAxis = 1;
  }
  desc.metersScale = readParamFloat(o, "meters_scale", 0.0, 1.0f);
  desc.photometricScale = readParamFloat(o, "photometric_scale", 0.0, 0.001f);
  desc.secondsScale = readParamFloat(o, "seconds_scale", 0.0, 1.0f);
  desc.framesScale = readParamFloat(o, "frames_scale", 0.0, 0.0f);
}

// Numbers of a "frames" value, nested generic lists included at any depth
// (walked with a stack of its own, not by recursion).
void walkFrames(const Value &v, int32_t &first, int32_t &last) {
  auto take = [&](const Value &n) {
    int32_t i = 0;
    n.getInt(i);
    first = std::min(first, i);
    last = std::max(last, i);
  };
  if (v.getType() == Value::NUMBER) {
    take(v);
    return;
  }
  if (v.getType() != Value::LIST)
    return;
  struct Level {
    PtrArray<Value> items;
    int32_t next;
  };
  // Each level remembers its next entry, so the walk goes on after a nested list where it left
  // off. For 1, (5, 10), 3 the numbers are taken in the order 1, 5, 10, 3, and the range is 1 to
  // 10.
  std::vector<Level> stack{{v.valueList(), 0}};
  while (!stack.empty()) {
    Level &top = stack.back();
    if (top.next >= top.items.count) {
      stack.pop_back();
      continue;
    }
    // `next` moves on before a nested list is pushed, because push_back may move the levels in
    // memory.
    const Value &e = top.items[top.next++];
    if (e.getType() == Value::NUMBER)
      take(e);
    else if (e.getType() == Value::LIST)
      stack.push_back({e.valueList(), 0}); // `top` is not used after this
  }
}

void readOutputSettings(ZnsceneDesc &desc, Object *o) {
  int found = 0;
  // Counts the properties that exist, whether or not they evaluate. The count decides below if a
  // frame range can be worked out from times.
  auto number = [&](const char *name, float def) {
    if (o->findProperty(name))
      ++found;
    return readParamFloat(o, name, 0.0, def);
  };
  const float start = number("anim_start", -1.0f);
  const float end = number("anim_end", -1.0f);
  const float frameStart = number("frame_start", -1.0f);
  int32_t fps = 1;
  if (o->findProperty("frames_per_second")) {
    ++found;
    fps = readParamInt(o, "frames_per_second", 0.0, 1);
  }
  desc.framesPerSecond = fps;
  // An explicit "frames" value wins over the animation times. Without it the range is computed
  // only if all four of anim_start, anim_end, frame_start and frames_per_second exist; otherwise
  // the frame range is left alone.
  if (Property *frames = o->findProperty("frames")) {
    Value v;
    int32_t first = INT32_MAX, last = 0;
    if (frames->getValue(v, 0.0, 0))
      walkFrames(v, first, last);
    desc.frameStart = first;
    desc.frameEnd = last;
  } else if (found == 4) {
    auto frame = [&](float t) {
      // Time to frame number, cut toward zero: 24 frames per second, time 0.5 and first frame 1
      // give 13. The bound of 2.0e9 lies inside the int32_t range, since casting a float outside
      // it is undefined; such values and NaN give -1.
      const float f = float(fps) * t + frameStart;
      return std::isfinite(f) && std::fabs(f) < 2.0e9f ? static_cast<int32_t>(f) : -1;
    };
    desc.frameStart = frame(start);
    desc.frameEnd = frame(end);
  }
}

void readSettingsObjects(ZnsceneDesc &desc, Parser *parser) {
  int handled = 0;
  forEachObject(parser, [&](Object *o) {
    if (is(o->getType(), "SettingsUnitsInfo")) {
      readUnitsInfo(desc, o);
      ++handled;
    } else if (is(o->getType(), "SettingsOutput")) {
      readOutputSettings(desc, o);
      ++handled;
    }
    return handled != 2;
  });
}

// ---- preview objects ----

int lightTypeOf(const char *type) {
  struct Entry {
    const char *type;
    int light; ///< 0: makes no object
  };
  // Types listed with 0 end like unknown types: process() adds no object for them. The constants
  // used for real lights must therefore not be 0.
  static const Entry kLights[] = {
      {"LightAmbient", 0},        {"LightAmbientMax", 0},     {"MayaLightDirect", 0}, {"LightMesh", 0},
      {"LightOmni", 0},           {"LightOmniMax", 0},        {"LightDirect", kLightDirect},
      {"LightDirectMax", kLightDirect}, {"LightDirectModo", kLightDirect}, {"LightDome", kLightDome},
      {"LightIES", kLightIES},    {"LightIESMax", kLightIES}, {"LightRectangle", kLightRectangle},
      {"LightSphere", kLightSphere}, {"LightSpot", kLightSpot}, {"LightSpotMax", kLightSpot},
      {"SunLight", kLightSun}};
  for (const Entry &e : kLights)
    if (is(type, e.type))
      return e.light;
  return 0;
}

bool isInstancerGeometry(const char *type) { return is(type, "Instancer2") || is(type, "GeomRayserverInstancer"); }

std::unique_ptr<ZnsceneObjectDataBase> makeGeometry(ZnsceneDesc &desc, Object *g, ZnsceneNodeBase *scope) {
  // Only the two instancer types take the scope, because they resolve to separate geometry for
  // each parent. A type without a class here, such as a GeomDisplacedMesh that has no "mesh"
  // property, gives null, and readNode() then reports the node as unsupported.
  const char *type = g->getType();
  if (is(type, "GeomStaticMesh"))
    return std::make_unique<ZnsceneGeomStaticMesh>(&desc, g);
  if (is(type, "GeomMeshFile"))
    return std::make_unique<ZnsceneGeomMeshFile>(&desc, g);
  if (is(type, "GeomPlane"))
    return std::make_unique<ZnsceneGeomPlane>(&desc, g);
  if (is(type, "GeomMayaHair"))
    return std::make_unique<ZnsceneGeomMayaHair>(&desc, g);
  if (is(type, "Instancer2"))
    return std::make_unique<ZnsceneKeyedInstancer>(&desc, g, scope);
  if (is(type, "GeomParticleSystem"))
    return std::make_unique<ZnsceneGeomParticleSystem>(&desc, g);
  if (is(type, "GeomRayserverInstancer"))
    return std::make_unique<ZnsceneRayserverInstancer>(&desc, g, scope);
  return nullptr;
}

// Reads one parser's objects. `parent` is handed to the objects as they are made, while
// `container` receives the nodes, lights, instancers and nested scenes. Materials and geometry go
// to the description whatever the container is.
class SceneObjectReader {
public:
  SceneObjectReader(ZnsceneDesc &desc, ZnsceneNodeBase *parent, ObjectContainerInterface *container)
      : desc_(desc), parent_(parent), container_(container) {}

  /// The number of objects visited: 0 for a file without objects.
  int read(Parser *parser) {
    return forEachObject(parser, [&](Object *o) {
      process(o);
      return 1;
    });
  }

private:
  ProgressCallback *log() const { return desc_.log(); }

  void process(Object *o) {
    const char *type = o->getType();
    // The order matters: MtlMulti also begins with "Mtl", so it must be tested before the prefix.
    // "enabled" is read only for types that reach the last branch, so it switches off lights but
    // not nodes or materials.
    if (is(type, "Node"))
      readNode(o);
    else if (is(type, "Instancer"))
      container_->addObject(std::make_unique<ZnsceneObjectInstancer>(&desc_, o, parent_));
    else if (is(type, "ZunoScene"))
      readNestedScene(o);
    else if (is(type, "GeomRayserverInstancer"))
      readRayserverInstancer(o);
    else if (is(type, "MtlMulti"))
      desc_.addMaterial(std::make_unique<ZnsceneObjectMtlMulti>(&desc_, o, parent_, readParamObject(o, "mtlid_gen", 0.0)));
    else if (type && std::strncmp(type, "Mtl", 3) == 0)
      desc_.addMaterial(std::make_unique<ZnsceneObjectMaterial>(&desc_, o, parent_));
    else if (readParamInt(o, "enabled", 0.0, 1) != 0)
      if (const int light = lightTypeOf(type))
        container_->addObject(std::make_unique<ZnsceneObjectLight>(&desc_, o, parent_, light));
  }

  void readNode(Object *o) {
    auto node = std::make_unique<ZnsceneObjectNode>(&desc_, o, parent_);
    Value v;
    PropertyRead r = readValue(o, "geometry", 0.0, v);
    if (r.failed())
      warnFailedProperty(log(), r.property, node->fullName.c_str(), "the node has no geometry");
    Object *g = r.evaluated ? v.object() : nullptr;
    // Keeps the object the node names, even if the preview cannot show it; `geometry` below may
    // come from a different object after resolveMeshSource().
    node->geometryObject = g;
    if (g && (isPreviewGeometryType(g) || is(g->getType(), "GeomParticleSystem"))) {
      if (Object *source = resolveMeshSource(g)) {
        // Instancer geometry is looked up per parent, other geometry with a null scope. Two nodes
        // in different nested scenes that share one mesh object thus share its data, but not an
        // instancer's.
        ZnsceneNodeBase *scope = isInstancerGeometry(source->getType()) ? parent_ : nullptr;
        ZnsceneObjectDataBase *geometry = desc_.findGeometry(source, scope);
        if (!geometry)
          if (auto made = makeGeometry(desc_, source, scope))
            geometry = desc_.addGeometry(source, scope, std::move(made));
        node->geometry = geometry;
      }
    }
    // The node is moved into the container here, so the return is needed: the message below still
    // reads node->fullName. A node without geometry is reported and then destroyed.
    if (node->geometry) {
      container_->addObject(std::move(node));
      return;
    }
    if (log())
      log()->error("ZunoScene: Preview for Node \"%s\" is not supported [%s].\n", node->fullName.c_str(),
                   g && g->getType() ? g->getType() : "UNKNOWN");
  }

  // Reads the objects of a nested file under `parent` into `container`,
  // unless the file is refused.
  void readNested(const char *file, ZnsceneNodeBase *parent, ObjectContainerInterface *container) {
    std::string key;
    Parser *parser = loadNestedScene(desc_, file, 1, &key);
    if (!parser)
      return;
    // The key stays on the stack exactly while the objects of the file are read, so the same file
    // may be nested twice side by side but not inside itself.
    desc_.readingStack.push_back(key);
    SceneObjectReader(desc_, parent, container).read(parser);
    desc_.readingStack.pop_back();
  }

  void readNestedScene(Object *o) {
    CharString path;
    Value v;
    PropertyRead r = readValue(o, "filepath", 0.0, v);
    if (r.evaluated)
      path = v.getString();
    auto scene = std::make_unique<ZnsceneObjectZunoScene>(&desc_, o, parent_);
    if (r.failed())
      warnFailedProperty(log(), r.property, scene->fullName.c_str(), "the nested scene has no objects");
    // The nested objects go straight into the description with the scene as their parent. The
    // pointer stays good after the move below, which passes on ownership without moving the object
    // itself.
    readNested(path.c_str(), scene.get(), &desc_);
    container_->addObject(std::move(scene));
  }

  void readRayserverInstancer(Object *o) {
    bool found = false;
    CharString file = readParamString(o, "file", 0.0, &found);
    if (!found || !file.c_str() || !*file.c_str())
      return;
    // A node visited earlier may have made this instancer under the same object and parent, still
    // without sources. That one is filled instead of making a second, so the order of node and
    // instancer in the file does not matter.
    auto *instancer = dynamic_cast<ZnsceneRayserverInstancer *>(desc_.findGeometry(o, parent_));
    if (!instancer) {
      // The cast also gives null for geometry of another class; this second lookup tells that case
      // from no geometry at all.
      if (desc_.findGeometry(o, parent_))
        return;
      instancer = static_cast<ZnsceneRayserverInstancer *>(
          desc_.addGeometry(o, parent_, std::make_unique<ZnsceneRayserverInstancer>(&desc_, o, parent_)));
    }
    if (!instancer->sources.empty())
      return; // its file was read for an earlier object of the same scope
    readNested(file.c_str(), instancer, instancer);
  }

  ZnsceneDesc &desc_;
  // Null for the objects of the top-level file.
  ZnsceneNodeBase *parent_;
  ObjectContainerInterface *container_;
};

} // namespace

std::string sceneFileKey(const char *path) {
  if (!path || !*path)
    return std::string();
  std::string text = path;
  // Makes the key independent of how the path was written: with the current directory /a,
  // "b.znscene" becomes "/a/b.znscene", the same key as the absolute path.
  if (!isAbsolutePath(path)) {
    CharString cwd = getCurrentDirectory();
    text = std::string(cwd.c_str() ? cwd.c_str() : "") + "/" + text;
  }
  CharString full = getNormalizedPath(text.c_str());
  return full.c_str() ? full.c_str() : "";
}

int isPreviewGeometryType(Object *object) {
  // GeomParticleSystem is not listed; readNode() accepts it beside this test.
  static const char *const kTypes[] = {"GeomStaticMesh",     "GeomDisplacedMesh",      "GeomStaticSmoothedMesh",
                                       "GeomMeshFile",       "GeomMayaHair",           "GeomLocalRayserver",
                                       "GeomRayserverInstancer", "Instancer2",         "GeomPlane"};
  const char *type = object ? object->getType() : nullptr;
  for (const char *t : kTypes)
    if (is(type, t))
      return 1;
  return 0;
}

Object *resolveMeshSource(Object *object) {
  std::unordered_set<Object *> seen;
  while (object) {
    // Ends a chain of GeomLocalRayserver objects that comes back to itself or visits more than
    // kMaxPreviewDepth objects.
    if (!seen.insert(object).second || seen.size() > size_t(kMaxPreviewDepth))
      return nullptr;
    const char *type = object->getType();
    if (is(type, "GeomDisplacedMesh") || is(type, "GeomStaticSmoothedMesh")) {
      Value v;
      PropertyRead r = readValue(object, "mesh", 0.0, v);
      // A displaced or smoothed mesh without a "mesh" property stands for itself. One whose
      // property fails gives null, and the object found through "mesh" is returned without being
      // resolved further.
      if (!r.property)
        return object;
      return r.evaluated ? v.object() : nullptr;
    }
    if (!is(type, "GeomLocalRayserver"))
      return object;
    Value v;
    if (!readValue(object, "source_geometry", 0.0, v).evaluated)
      return nullptr;
    object = v.object();
  }
  return nullptr;
}

Parser *loadNestedScene(ZnsceneDesc &desc, const char *fileName, int nested, std::string *keyOut) {
  if (!fileName || !hasSceneExtension(fileName))
    return nullptr;
  ProgressCallback *log = desc.log();
  // The top-level file and the parsers are known by their name texts; the
  // files being read (the cycle test) by their absolute resolved paths.
  SceneFileInfo info(fileName);
  const std::string key = sceneFileKey(info.found ? info.path.c_str() : fileName);
  // Set before the checks, so the caller has the key even when null is returned.
  if (keyOut)
    *keyOut = key;
  // These checks must come before the parser lookup: a file still being read already has a parser,
  // and returning it would let a cycle go on. The top-level file skips them and only records its
  // name.
  if (!nested) {
    desc.sceneFiles.insert(fileName);
  } else if (desc.sceneFiles.count(fileName)) {
    if (log)
      log->error("ZunoScene: Resolved nested *.znscene file \"%s\" is pointing to the parent file!\n", fileName);
    return nullptr;
  } else if (std::find(desc.readingStack.begin(), desc.readingStack.end(), key) != desc.readingStack.end()) {
    if (log)
      log->error("ZunoScene: Nested *.znscene file \"%s\" is already being read; the cycle is left out!\n",
                 fileName);
    return nullptr;
  } else if (desc.readingStack.size() >= size_t(kMaxPreviewDepth)) {
    if (log)
      log->error("ZunoScene: Nested *.znscene file \"%s\" lies more than %d scenes deep; it is left out!\n",
                 fileName, kMaxPreviewDepth);
    return nullptr;
  }
  if (auto it = desc.parsers.find(fileName); it != desc.parsers.end())
    return it->second.get();
  if (!info.found) {
    if (log)
      log->error("ZunoScene: File \"%s\" is not found!\n", fileName);
    return nullptr;
  }
  ParserPtr parser(createParser());
  if (!parser)
    return nullptr;
  // Must be set before parseFile(), so that includes are looked up from the folder of this file
  // and not of the one that nests it.
  CharString folder = getFileDirectory(info.path.c_str());
  parser->setIncludePaths(folder.c_str() ? folder.c_str() : "", 1);
  addAssetsSearchPath(folder.c_str());
  // Parsed without a progress callback: the log gets the failure below,
  // never the parser's progress lines or warnings.
  if (!parser->parseFile(info.path.c_str(), static_cast<ProgressCallback *>(nullptr), nullptr, 0)) {
    if (log) {
      ParseInfo pi = parser->getParseInfo();
      log->error("ZunoScene: Error parsing file \"%s\": \"%s\"!\n", fileName, pi.text.c_str() ? pi.text.c_str() : "");
    }
    return nullptr;
  }
  // Taken before the move into the map empties `parser`. The description keeps ownership, so
  // callers must not delete the result.
  Parser *p = parser.get();
  ParserPtr &slot = desc.parsers[info.path.c_str()];
  // An older parser for this path is kept instead of destroyed, so pointers to it that were handed
  // out earlier stay valid.
  if (slot)
    desc.replacedParsers.push_back(std::move(slot));
  slot = std::move(parser);
  return p;
}

bool loadScene(ZnsceneDesc &desc, const ZnscenePreviewSettings *settings, ProgressCallback *log) {
  // Null settings keep those already in the description, which updateSettings() relies on.
  if (settings)
    desc.settings = *settings;
  std::string key;
  Parser *parser = loadNestedScene(desc, desc.filePath.c_str(), 0, &key);
  if (!parser)
    return false;
  readSettingsObjects(desc, parser);
  Assets::importAssets(desc, parser, log);
  // The top-level file counts as a level too. With it on the stack, a nested file that leads back
  // to it under another spelling of the path is caught.
  desc.readingStack.push_back(key);
  const int visited = SceneObjectReader(desc, nullptr, &desc).read(parser);
  desc.readingStack.pop_back();
  // A file that parses but holds no objects counts as a failed load.
  return visited != 0;
}

bool updateSettings(ZnsceneDesc &desc, const ZnscenePreviewSettings &settings) {
  const bool changed = !desc.settings.sameAs(settings);
  desc.settings = settings;
  if (changed) {
    // The reload takes filePath and settings from the description after clear(), so clear() must
    // leave both in place. With equal settings nothing is read again, and pointers into the
    // description stay valid.
    desc.clear();
    loadScene(desc, nullptr, nullptr);
  }
  return changed;
}

ZnsceneDesc *ZnsceneDescCache::readScene(const CharString &fileName, const ZnscenePreviewSettings *settings) {
  const char *name = fileName.c_str();
  if (!name || !*name || !hasSceneExtension(name))
    return nullptr;
  auto it = descs_.find(name);
  if (it != descs_.end()) {
    SceneFileInfo info(name);
    ZnsceneDesc &d = *it->second;
    // The same name can resolve to a different file later, so the resolved path is compared along
    // with existence, time and size.
    const bool samePath = std::strcmp(info.path.c_str() ? info.path.c_str() : "",
                                      d.filePath.c_str() ? d.filePath.c_str() : "") == 0;
    if (samePath && info.found == d.fileFound && info.time == d.fileTime && info.size == d.fileSize) {
      if (settings)
        updateSettings(d, *settings);
      return &d;
    }
    // Destroys the outdated description: pointers returned earlier for this name end here.
    descs_.erase(it);
  }
  auto desc = std::make_unique<ZnsceneDesc>();
  // Taken before parsing, so that a file whose time or size changes during the load no longer
  // matches at the next call.
  SceneFileInfo info(name);
  desc->filePath = info.path;
  desc->fileFound = info.found;
  desc->fileTime = info.time;
  desc->fileSize = info.size;
  // A description that fails to load is not stored, so the next call for the name tries again.
  if (!loadScene(*desc, settings, log)) {
    if (log)
      log->error("ZunoScene: Error reading file \"%s\"!\n", name);
    return nullptr;
  }
  ZnsceneDesc *result = desc.get();
  descs_[name] = std::move(desc);
  return result;
}

} // namespace ZnUtils::Znscene::Preview

// Instancers: their instance records and boxes at a time, the counts of
// what they place, and the materials of their instances.
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "znutils/core/ProgressCallback.h"
#include "znutils/znscene/preview/PreviewObjects.h"
#include "znutils/znscene/preview/PropertyReaders.h"
#include "znutils/znscene/preview/ZnsceneDesc.h"

namespace ZnUtils::Znscene::Preview {

namespace {

// Nesting depth of the instancers now between enter and leave on this thread. All instancers share
// it, so a chain of different instancers is bounded too, not just one that comes back to itself.
thread_local int tInstancerDepth = 0;

// A null text matches nothing here and in is(), so the result of getType() can be passed on
// without a check.
bool startsWith(const char *text, const char *prefix) {
  return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}
bool is(const char *text, const char *word) { return text && std::strcmp(text, word) == 0; }

// The list of "instances" that applies at the time.
PtrArray<Value> selectInstanceList(Property *property, double time) {
  // With at most one key there is no choice to make: the list is taken at time 0, and the time in
  // its first element is not compared.
  Value v;
  if (property->getNumKeys() <= 1) {
    if (property->getValue(v, 0.0, 0) && v.getType() == Value::LIST)
      return v.valueList();
    return PtrArray<Value>();
  }
  // Otherwise the first element of each list holds its time, and the last key in key order that is
  // not later than the wanted time wins. With lists stamped 0, 1 and 2, time 1.5 gives the list
  // stamped 1. A time before all stamps gives an empty list.
  PtrArray<Value> result;
  const int keys = property->getNumKeys();
  for (int i = 0; i < keys; ++i) {
    Value k;
    if (!property->getValue(k, property->getKeyTime(i), 1) || k.getType() != Value::LIST)
      continue;
    PtrArray<Value> list = k.valueList();
    if (list.empty())
      continue;
    const double t = list[0].number();
    const double d = std::fabs(t - time);
    // The second test lets a stamp that lies above the time by less than 1e-6 still count as
    // equal.
    if (t < time || d < std::max(d * 1e-6, 1e-6))
      result = list;
  }
  return result;
}

// The flags decide how each entry of the list is laid out, so parseEntry can only find the node
// references with the flags of the same object.
struct InstancerParams {
  Property *instances = nullptr;
  bool additional = false;
  bool visibility = false;
  bool timeInstancing = false;
};

// Each flag also asks that its property exists, so a missing property gives false whatever
// readParamBool returns for it.
InstancerParams readInstancerParams(Object *object, double time) {
  InstancerParams p;
  p.instances = object->findProperty("instances");
  p.additional = readParamBool(object->findProperty("use_additional_params"), time, true) &&
                 object->findProperty("use_additional_params");
  p.visibility = readParamBool(object->findProperty("use_visibility"), time, true) &&
                 object->findProperty("use_visibility");
  p.timeInstancing = readParamBool(object->findProperty("use_time_instancing"), time, true) &&
                     object->findProperty("use_time_instancing");
  return p;
}

// One instance entry taken apart; false when it is shorter than its flags
// say.
struct InstanceEntry {
  int32_t index = 0;
  TraceTransform tm = identityTransform();
  CharString userAttributes;
  // The scene object as found in the entry; findMaterial has to turn it into a preview material.
  Object *material = nullptr;
  bool hidden = false;
  // Position of the first node reference. It may equal the entry's length, and then the entry
  // places nothing.
  int32_t firstNode = 0;
};

// An entry is index, transform and one slot not read here, two more slots with time instancing,
// then the optional parts, then the nodes. With additional parameters, visibility and a mask of
// 0x28 (bits 3 and 5), the mask is at 3, the user attributes at 4, the material at 5, the
// visibility at 6, and the nodes start at 7.
bool parseEntry(const InstancerParams &p, const PtrArray<Value> &e, InstanceEntry &out) {
  int32_t pos = p.timeInstancing ? 5 : 3;
  if (e.count < 2 || e.count < pos)
    return false;
  e[0].getInt(out.index);
  out.tm = canonical(e[1].getTransform());
  if (p.additional) {
    if (pos >= e.count)
      return false;
    int32_t mask = 0;
    e[pos].getInt(mask);
    const uint32_t bits = static_cast<uint32_t>(mask);
    // One value follows for each set bit. Checking them all here lets the loop below read without
    // a bounds test.
    if (pos + 1 + std::popcount(bits) > e.count)
      return false;
    int32_t next = pos + 1;
    for (int b = 0; b < 32; ++b) {
      if (!(bits & (1u << b)))
        continue;
      if (b == 3)
        out.userAttributes = e[next].getString();
      else if (b == 5)
        out.material = e[next].object();
      // Set bits whose value is not used still take up a slot. Without this step for them, the
      // later values and the nodes would be read from the wrong place.
      ++next;
    }
    pos = next;
  }
  if (p.visibility) {
    if (pos >= e.count)
      return false;
    out.hidden = e[pos].number() == 0.0;
    ++pos;
  }
  out.firstNode = pos;
  return true;
}

// Counts of deeply shared instancers grow as products; they saturate.
int64_t saturatingMul(int64_t a, int64_t b) {
  int64_t r = 0;
  return __builtin_mul_overflow(a, b, &r) ? INT64_MAX : r;
}
int64_t saturatingAdd(int64_t a, int64_t b) {
  int64_t r = 0;
  return __builtin_add_overflow(a, b, &r) ? INT64_MAX : r;
}

// Invalid boxes are passed over, so that a node without an extent does not spoil the union.
void widenBy(Box &result, const Box &box, const TraceTransform &tm) {
  if (isValidBox(box))
    result.extend(transformBox(box, tm));
}

} // namespace

ZnsceneInstancer::ZnsceneInstancer(ZnsceneDesc *d, Object *o, ZnsceneNodeBase *s)
    : ZnsceneObjectDataBase(d, o), scope(s) {}

// Guards a recursive walk. The flag marks this instancer as already on the path, and the shared
// depth bounds long chains. After true the caller must call leave with the same flag; after false
// nothing was changed that needs undoing. Both kinds of refusal share one report per instancer.
bool ZnsceneInstancer::enter(bool &busy) {
  const bool cycle = busy;
  if (cycle || tInstancerDepth >= kMaxPreviewDepth) {
    if (!cycleReported_ && settings->log)
      settings->log->error(cycle ? "ZunoScene: Instancer \"%s\" places itself through its instances; the cycle is "
                                   "left out.\n"
                                 : "ZunoScene: Instancer \"%s\" lies more than 32 instancers deep; it is left "
                                   "out.\n",
                           fullName.c_str());
    cycleReported_ = true;
    return false;
  }
  busy = true;
  ++tInstancerDepth;
  return true;
}

void ZnsceneInstancer::leave(bool &busy) {
  busy = false;
  --tInstancerDepth;
}

// Appends to the records already in out and returns the box of the placed nodes, or an empty Box
// when enter refuses. A step of -1 tells collect to work out the thinning itself; 1 keeps each
// placement.
Box ZnsceneInstancer::getInstances(std::vector<PreviewInstance> &out, double time, bool forPreview) {
  if (!enter(collecting_))
    return Box();
  const Box box = collect(out, time, forPreview ? -1 : 1);
  leave(collecting_);
  return box;
}

Box ZnsceneInstancer::getBBox(double time) {
  const int32_t key = timeKey(time);
  auto it = bboxCache.find(key);
  if (it != bboxCache.end())
    return it->second;
  // The box needs a full walk anyway, so the unthinned records are stored along with it and
  // getInstancesAt can reuse them when it is not called for a preview.
  std::vector<PreviewInstance> records;
  const Box box = getInstances(records, time, false);
  bboxCache.emplace(key, box);
  instancesCache_.emplace(key, std::move(records));
  return box;
}

void ZnsceneInstancer::getInstancesAt(double time, std::vector<PreviewInstance> &out, bool forPreview) {
  const int32_t key = timeKey(time);
  // Unlike getInstances, this replaces what the caller had in the vector.
  out.clear();
  // In this mode records are collected anew on each call and the stored box is overwritten, so
  // getBBox sees the newest one.
  if (settings->timeMode == 1) {
    const Box box = getInstances(out, time, forPreview);
    bboxCache[key] = box;
    return;
  }
  // Thinned and full records are kept apart, since the same time gives different lists for the
  // two.
  auto &cache = forPreview ? previewInstancesCache_ : instancesCache_;
  auto it = cache.find(key);
  if (it != cache.end()) {
    out = it->second;
    return;
  }
  // Mode 0 drops the records stored for other times before this time is added; the other modes
  // that get here let them pile up.
  if (settings->timeMode == 0)
    cache.clear();
  const Box box = getInstances(out, time, forPreview);
  bboxCache.emplace(key, box);
  cache.emplace(key, out);
}

// Counting has its own flag, so a count that starts while this instancer is still collecting is
// not mistaken for a cycle.
void ZnsceneInstancer::getSourceCounts(SourceCounts &table, double time) {
  if (!enter(counting_))
    return;
  collectSourceCounts(table, time);
  leave(counting_);
}

// Multiplies what each source holds by how often it is placed. As countNodeGeometry comes back
// here for nested instancers, the products chain: 100 triangles placed 3 times, inside something
// placed 4 times, make 1200.
SceneCounts ZnsceneInstancer::countInstancedGeometry(double time) {
  const int32_t key = timeKey(time);
  if (auto it = countsCache_.find(key); it != countsCache_.end())
    return it->second;
  SceneCounts total;
  SourceCounts table;
  getSourceCounts(table, time);
  // getSourceCounts has already left the guard, so it is taken again for the recursion below. A
  // refusal returns zeros without storing them, so they do not become this instancer's count for
  // the time.
  if (!enter(counting_))
    return total;
  for (const auto &[object, count] : table) {
    const SceneCounts c = countNodeGeometry(time, object);
    total.meshInstances = saturatingAdd(total.meshInstances, saturatingMul(c.meshInstances, count));
    total.triangles = saturatingAdd(total.triangles, saturatingMul(c.triangles, count));
  }
  leave(counting_);
  countsCache_.emplace(key, total);
  return total;
}

SceneCounts countNodeGeometry(double time, ZnsceneNodeBase *object) {
  SceneCounts c;
  if (!object)
    return c;
  if (object->getObjectType() == kObjectNode) {
    ZnsceneObjectDataBase *g = static_cast<ZnsceneObjectNode *>(object)->geometry;
    if (!g)
      return c;
    const int type = g->getGeometryType();
    // Tested before the mesh bit, so geometry that carries both is counted by its placements.
    if ((type & (kGeomObjectInstancer | kGeomRayserverInstancer)) && g->asInstancer())
      return g->asInstancer()->countInstancedGeometry(time);
    if (type & kGeomStaticMesh) {
      Property *faces = g->object ? g->object->findProperty("faces") : nullptr;
      const int n = faces ? faces->getNumElements(time) : -1;
      c.meshInstances = 1;
      // Three indexes make a triangle, so 36 elements give 12. The -1 for a missing property
      // divides to 0, which leaves one mesh instance without triangles.
      c.triangles = n / 3;
    }
    return c;
  }
  if (object->getObjectType() == kObjectInstancer && object->asInstancer())
    return object->asInstancer()->countInstancedGeometry(time);
  return c;
}

// The step follows from the mesh instances of the whole scene, not from n, so that all instancers
// thin alike. 10000 instances against a previewParticles of 3000 give 3. As the division rounds
// down, somewhat more than the limit can remain.
int ZnsceneInstancer::getPreviewStep(int64_t n, double time) {
  if (n <= 1 || settings->decimationMode != 2 || settings->previewParticles <= 0)
    return 1;
  const SceneCounts counts = desc->getSceneCounts(time);
  if (counts.meshInstances > settings->previewParticles)
    return static_cast<int>(std::max<int64_t>(1, counts.meshInstances / settings->previewParticles));
  return 1;
}

ZnsceneObjectMaterial *ZnsceneInstancer::findMaterial(Object *o) {
  // Follows wrappers down to their base material. The limit of five objects ends loops that run
  // through several wrappers, which the self-reference test below does not catch.
  for (int examined = 0; o && examined < 5; ++examined) {
    const char *type = o->getType();
    const char *base = nullptr;
    if (is(type, "MtlWrapper"))
      base = "base_material";
    else if (is(type, "MtlRenderStats") || is(type, "MtlMaterialID"))
      base = "base_mtl";
    else if (startsWith(type, "Mtl"))
      return desc->findMaterial(scope, o->getName());
    else
      return nullptr;
    Object *next = readParamObject(o, base, 0.0);
    if (next == o)
      return nullptr;
    o = next;
  }
  return nullptr;
}

// ---- Instancer, Instancer2 ----

Box ZnsceneKeyedInstancer::collect(std::vector<PreviewInstance> &out, double time, int step) {
  Box box;
  const InstancerParams p = readInstancerParams(object, time);
  if (!p.instances)
    return box;
  PtrArray<Value> list = selectInstanceList(p.instances, time);
  // Element 0 is not an instance, so entries run from 1 to n. An empty list gives -1 and ends here
  // too.
  const int32_t n = list.count - 1;
  if (n <= 0)
    return box;
  if (step < 0)
    step = getPreviewStep(n, time);
  // Only an estimate, as an entry may hold several nodes or none.
  out.reserve(out.size() + size_t(n / step));
  int32_t shortEntries = 0;
  for (int32_t e = 1; e <= n; ++e) {
    PtrArray<Value> entry = list[e].valueList();
    InstanceEntry ie;
    if (!parseEntry(p, entry, ie)) {
      ++shortEntries;
      continue;
    }
    if (ie.hidden)
      continue;
    ZnsceneObjectMaterial *material = findMaterial(ie.material);
    for (int32_t k = ie.firstNode; k < entry.count; ++k) {
      Object *ref = entry[k].object();
      ZnsceneNodeBase *node = ref ? desc->findObject(scope, ref->getName()) : nullptr;
      if (!node)
        continue;
      // The box grows before the step is tested, so a thinned preview still reports the full
      // extent.
      widenBy(box, node->getBBox(time), ie.tm);
      // The entry number decides, not the node, so the nodes of one entry are kept or dropped
      // together. A step of 3 keeps entries 3, 6, 9 and so on.
      if (e % step == 0) {
        PreviewInstance r;
        r.node = node;
        r.tm = ie.tm;
        r.material = material;
        r.index = ie.index;
        if (settings->keepUserAttributes)
          r.userAttributes = ie.userAttributes;
        out.push_back(std::move(r));
      }
    }
  }
  if (shortEntries && settings->log)
    settings->log->warning("ZunoScene: %d instance entries of \"%s\" are shorter than its flags need; they are "
                           "left out.\n",
                           shortEntries, fullName.c_str());
  return box;
}

// Takes the entries by the same rules as collect but without thinning, and says nothing of short
// entries, which collect reports. A node named twice, in one entry or in two, counts twice.
void ZnsceneKeyedInstancer::collectSourceCounts(SourceCounts &table, double time) {
  const InstancerParams p = readInstancerParams(object, time);
  if (!p.instances)
    return;
  PtrArray<Value> list = selectInstanceList(p.instances, time);
  for (int32_t e = 1; e < list.count; ++e) {
    PtrArray<Value> entry = list[e].valueList();
    InstanceEntry ie;
    if (!parseEntry(p, entry, ie) || ie.hidden)
      continue;
    for (int32_t k = ie.firstNode; k < entry.count; ++k) {
      Object *ref = entry[k].object();
      if (ZnsceneNodeBase *node = ref ? desc->findObject(scope, ref->getName()) : nullptr)
        ++table[node];
    }
  }
}

// ---- GeomRayserverInstancer ----

ZnsceneRayserverInstancer::ZnsceneRayserverInstancer(ZnsceneDesc *d, Object *o, ZnsceneNodeBase *s)
    : ZnsceneInstancer(d, o, s) {}

// Takes ownership. Null is ignored, and an object of another kind is destroyed on return.
void ZnsceneRayserverInstancer::addObject(std::unique_ptr<ZnsceneNodeBase> object) {
  if (object && (object->getObjectType() == kObjectNode || object->getObjectType() == kObjectInstancer))
    sources.push_back(std::move(object));
}

// Sources of its own take precedence. When all of them are hidden the result is empty, with no
// fallback to "source_geometry", of which only the first element is used. The pointers stay owned
// elsewhere.
std::vector<ZnsceneNodeBase *> ZnsceneRayserverInstancer::pickSources(double time) {
  std::vector<ZnsceneNodeBase *> picked;
  if (!sources.empty()) {
    for (auto &s : sources)
      if (s->isVisible(time))
        picked.push_back(s.get());
    return picked;
  }
  PtrArray<Value> geometry = readParamValueList(object, "source_geometry", time);
  Object *first = geometry.empty() ? nullptr : geometry[0].object();
  if (ZnsceneNodeBase *node = first ? desc->findObject(scope, first->getName()) : nullptr)
    picked.push_back(node);
  return picked;
}

Box ZnsceneRayserverInstancer::collect(std::vector<PreviewInstance> &out, double time, int step) {
  Box result;
  PtrArray<Vector> vectors = readParamVectorList(object, "transforms_vector", time);
  std::vector<TraceTransform> transforms;
  // Four vectors make a transform: three matrix rows and the offset. An incomplete group at the
  // end is dropped, so 9 vectors give 2 transforms.
  for (int32_t i = 0; i + 3 < vectors.count; i += 4) {
    TraceTransform t = identityTransform();
    for (int c = 0; c < 3; ++c) {
      t.m.e[3 * c] = vectors[i + c].x;
      t.m.e[3 * c + 1] = vectors[i + c].y;
      t.m.e[3 * c + 2] = vectors[i + c].z;
    }
    t.offset[0] = vectors[i + 3].x;
    t.offset[1] = vectors[i + 3].y;
    t.offset[2] = vectors[i + 3].z;
    transforms.push_back(t);
  }
  // Without transforms the sources are placed once, where they are.
  if (transforms.empty())
    transforms.push_back(identityTransform());
  const std::vector<ZnsceneNodeBase *> picked = pickSources(time);
  if (picked.empty())
    return result;

  PtrArray<CharString> attributes = readParamStringList(object, "user_attributes_ascii", time);
  PtrArray<Value> shaders = readParamValueList(object, "shaders", time);
  PtrArray<int32_t> shaderIndexes = readParamIntList(object, "shader_indexes", time);
  const int32_t T = static_cast<int32_t>(transforms.size());
  std::vector<ZnsceneObjectMaterial *> materials;
  // Shaders apply only if there is exactly one index per transform. Materials that were not found
  // stay in the list as null, so that the indexes still fit.
  if (shaderIndexes.count == T)
    for (const Value &s : shaders)
      materials.push_back(findMaterial(s.object()));

  // Widened before multiplying, since the product of two 32-bit counts may not fit in 32 bits.
  const int64_t total = int64_t(T) * int64_t(picked.size());
  if (step < 0)
    step = getPreviewStep(total, time);
  out.reserve(out.size() + size_t(total / step));
  int64_t k = 0;
  for (int32_t t = 0; t < T; ++t) {
    CharString attrs = t < attributes.count ? attributes[t] : CharString();
    ZnsceneObjectMaterial *material = nullptr;
    // A non-empty list means the index count equals T, so this test has to come before
    // shaderIndexes[t] is read. An index out of range leaves the record without a material.
    if (!materials.empty() && shaderIndexes[t] >= 0 && size_t(shaderIndexes[t]) < materials.size())
      material = materials[size_t(shaderIndexes[t])];
    // The sources of one transform share this index, which counts on from the records already in
    // out.
    const int32_t index = static_cast<int32_t>(out.size());
    for (ZnsceneNodeBase *s : picked) {
      // The record keeps the instance transform alone: every user of a record
      // places the source by its own world transform afterwards. The box
      // likewise takes each source's world box under the instance transform.
      widenBy(result, s->getBBox(time), transforms[size_t(t)]);
      // k runs over pairs of transform and source. With 3 transforms, 2 sources and a step of 3,
      // pairs 0 and 3 stay: the first source under transform 0 and the second under transform 1.
      if (k % step == 0) {
        PreviewInstance r;
        r.node = s;
        r.tm = canonical(transforms[size_t(t)]);
        r.material = material;
        r.index = index;
        if (settings->keepUserAttributes)
          r.userAttributes = attrs;
        out.push_back(std::move(r));
      }
      ++k;
    }
  }
  return result;
}

void ZnsceneRayserverInstancer::collectSourceCounts(SourceCounts &table, double time) {
  bool found = false;
  PtrArray<Vector> vectors = readParamVectorList(object, "transforms_vector", time, &found);
  // A missing list counts as one placement, in step with the identity transform that collect uses.
  const int64_t c = found ? vectors.count / 4 : 1;
  if (!sources.empty()) {
    for (auto &s : sources)
      if (s->isVisible(time))
        table[s.get()] = c;
    return;
  }
  PtrArray<Value> geometry = readParamValueList(object, "source_geometry", time);
  Object *first = geometry.empty() ? nullptr : geometry[0].object();
  if (ZnsceneNodeBase *node = first ? desc->findObject(scope, first->getName()) : nullptr)
    table[node] = c;
}

} // namespace ZnUtils::Znscene::Preview

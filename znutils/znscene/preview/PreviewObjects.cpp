// Construction, naming and the queries shared by every preview object:
// world transforms, visibility, boxes and the value-cache getters.
#include "znutils/znscene/preview/PreviewObjects.h"

#include <cstdio>
#include <string>

#include "znutils/znscene/preview/PropertyReaders.h"
#include "znutils/znscene/preview/ZnsceneDesc.h"

namespace ZnUtils::Znscene::Preview {

// The name is composed in the body because fullName is declared before parentScene: in the
// initializer list it would read a parentScene that is not set yet.
ZnsceneNodeBase::ZnsceneNodeBase(ZnsceneDesc *d, Object *o, ZnsceneNodeBase *parent)
    : desc(d), settings(&d->settings), object(o), parentScene(parent) {
  fullName = CharString(ZnsceneDesc::scopedName(parentScene, name()).c_str());
}

const char *ZnsceneNodeBase::name() const {
  const char *n = object ? object->getName() : nullptr;
  return n ? n : "";
}

bool ZnsceneNodeBase::getSceneName(CharString &out) const { return getSceneNameEntry(object, 0, out); }

// Walks up the parentScene links to gather the ancestors, then multiplies their own transforms
// back down from the outermost one.
TraceTransform ZnsceneNodeBase::getWorldTransform(double time) {
  // The parent's world transform is composed first, from the top down, and
  // then applied after this object's own: (G o P) o L, not G o (P o L); the
  // float matrices round differently in the two orders.
  ZnsceneNodeBase *chain[kMaxPreviewDepth];
  // chain[0] is the direct parent and chain[count - 1] the outermost ancestor reached. Ancestors
  // past kMaxPreviewDepth (32) do not enter the product.
  int count = 0;
  for (ZnsceneNodeBase *p = parentScene; p && count < kMaxPreviewDepth; p = p->parentScene)
    chain[count++] = p;
  TraceTransform result = identityTransform();
  // While `first` is set there is no product yet: the outermost transform is taken as it is, and
  // an object without parents returns its own transform without any composing.
  bool first = true;
  while (count > 0) {
    const TraceTransform own = chain[--count]->ownTransform(time);
    result = first ? own : compose(result, own);
    first = false;
  }
  return first ? ownTransform(time) : compose(result, ownTransform(time));
}

// Geometry data has no parent scene, so its boxes and points stay in its own space; the node or
// instancer object using it applies the placement.
ZnsceneObjectDataBase::ZnsceneObjectDataBase(ZnsceneDesc *d, Object *o) : ZnsceneNodeBase(d, o, nullptr) {}

// Times that round to the same timeKey share one box. The boxes are kept in every time mode:
// clearLists drops the lists but leaves bboxCache alone.
Box ZnsceneObjectDataBase::getBBox(double time) {
  const int32_t key = timeKey(time);
  auto it = bboxCache.find(key);
  if (it != bboxCache.end())
    return it->second;
  const Box box = buildPreview(time);
  bboxCache.emplace(key, box);
  return box;
}

ZnsceneObjectDataMesh::ZnsceneObjectDataMesh(ZnsceneDesc *d, Object *o)
    : ZnsceneObjectDataBase(d, o), points(&d->settings.timeMode), faces(&d->settings.timeMode),
      radii(&d->settings.timeMode), hairVertices(&d->settings.timeMode), hairVertexCounts(&d->settings.timeMode),
      faceMaterialIds(&d->settings.timeMode) {}

void ZnsceneObjectDataMesh::clearLists() {
  points.clear();
  faces.clear();
  radii.clear();
  hairVertices.clear();
  hairVertexCounts.clear();
  faceMaterialIds.clear();
}

// All six lists are stored, empty ones too, so that a list the geometry does not have still counts
// as built for this time and does not cause another build.
void ZnsceneObjectDataMesh::storePreview(double t, const PtrArray<Vector> &p, const PtrArray<int32_t> &f,
                                         const PtrArray<float> &r, const PtrArray<Vector> &hv,
                                         const PtrArray<int32_t> &hc, const PtrArray<int32_t> &ids) {
  points.store(t, p);
  faces.store(t, f);
  radii.store(t, r);
  hairVertices.store(t, hv);
  hairVertexCounts.store(t, hc);
  faceMaterialIds.store(t, ids);
}

// Gets one list, building the preview when needed. A build that ends in storePreview fills all six
// caches, so outside mode 1 getFaces right after getPoints at the same time finds its list ready.
template <class T> T ZnsceneObjectDataMesh::builtList(AnimatedValueCache<T> &cache, double t) {
  const int32_t mode = cache.mode();
  if (mode == 1) {
    const Box box = buildPreview(t);
    bboxCache.emplace(timeKey(t), box);
    // The result has to be taken before clearLists, which empties the very cache it comes from.
    T result = cache.getAtTime(t);
    clearLists();
    return result;
  }
  if (!cache.hasTime(t)) {
    if (mode == 0)
      cache.clear(); // the requested list keeps one time at most
    const Box box = buildPreview(t);
    bboxCache.emplace(timeKey(t), box);
  }
  return cache.getAtTime(t);
}

// The getters in the header call builtList, but its body is visible only here, so each list type
// needs its instantiation; a cache of a new type needs another line.
template PtrArray<Vector> ZnsceneObjectDataMesh::builtList(AnimatedValueCache<PtrArray<Vector>> &, double);
template PtrArray<int32_t> ZnsceneObjectDataMesh::builtList(AnimatedValueCache<PtrArray<int32_t>> &, double);
template PtrArray<float> ZnsceneObjectDataMesh::builtList(AnimatedValueCache<PtrArray<float>> &, double);

ZnsceneObjectBase::ZnsceneObjectBase(ZnsceneDesc *d, Object *o, ZnsceneNodeBase *parent)
    : ZnsceneNodeBase(d, o, parent), visible(&d->settings.timeMode), transform(&d->settings.timeMode) {}

namespace {

// The fetching getter: one evaluation per time the cache does not hold. In
// time mode 0 the cache holds the latest time only (the values are
// evaluated at that time, so animated transforms reach every frame).
template <class T, class Read>
T fetch(AnimatedValueCache<T> &cache, double t, Read read) {
  // Mode 1 clears before the lookup, which turns every call into a miss and makes read() run each
  // time.
  const int32_t mode = cache.mode();
  if (mode == 1)
    cache.clear();
  if (!cache.hasTime(t)) {
    if (mode == 0)
      cache.clear();
    cache.store(t, read());
  }
  return cache.getAtTime(t);
}

} // namespace

// The cache remembers neither the parameter name nor the source object, so one cache must serve
// one such pair only; a second name would get the first one's value at a cached time. A null
// `from` means this object.
int32_t ZnsceneObjectBase::getCachedInt(AnimatedValueCache<int32_t> &cache, const char *name, double t, int32_t def,
                                        Object *from) {
  Object *o = from ? from : object;
  return fetch(cache, t, [&] { return readParamInt(o, name, t, def); });
}

PtrArray<int32_t> ZnsceneObjectBase::getCachedIntList(AnimatedValueCache<PtrArray<int32_t>> &cache, const char *name,
                                                      double t, Object *from) {
  Object *o = from ? from : object;
  return fetch(cache, t, [&] { return readParamIntList(o, name, t); });
}

TraceTransform ZnsceneObjectBase::getCachedTransform(AnimatedValueCache<TraceTransform> &cache, const char *name,
                                                     double t, const TraceTransform &def, Object *from) {
  Object *o = from ? from : object;
  return fetch(cache, t, [&] { return canonical(readParamTransform(o, name, t, def)); });
}

int ZnsceneObjectBase::isVisible(double time) {
  const int type = getObjectType();
  // Without a "visible" parameter nodes and instancers count as visible, while lights, nested
  // scenes and materials count as hidden.
  const int32_t def = (type == kObjectNode || type == kObjectInstancer) ? 1 : 0;
  return getCachedInt(visible, "visible", time, def);
}

TraceTransform ZnsceneObjectBase::ownTransform(double time) {
  return getCachedTransform(transform, "transform", time, identityTransform());
}

// Without geometry the box is empty, and transformBox keeps an empty geometry box empty. A rotated
// box is the axis-aligned box around its turned corners, so it can be larger than the geometry.
Box ZnsceneObjectNode::getBBox(double time) {
  if (!geometry)
    return Box();
  const TraceTransform w = getWorldTransform(time);
  return transformBox(geometry->getBBox(time), w);
}

ZnsceneObjectInstancer::ZnsceneObjectInstancer(ZnsceneDesc *d, Object *o, ZnsceneNodeBase *parent)
    : ZnsceneObjectBase(d, o, parent), part(std::make_unique<ZnsceneKeyedInstancer>(d, o, parent)) {}

// The part's box is in the instancer's own space. Since ownTransform is the identity here, only
// the parent scenes' transforms move it.
Box ZnsceneObjectInstancer::getBBox(double time) {
  const TraceTransform w = getWorldTransform(time);
  return transformBox(part->getBBox(time), w);
}

ZnsceneObjectMtlMulti::ZnsceneObjectMtlMulti(ZnsceneDesc *d, Object *o, ZnsceneNodeBase *parent, Object *gen)
    : ZnsceneObjectMaterial(d, o, parent), mtlidGen(gen), generatorIds_(&d->settings.timeMode),
      ids_(&d->settings.timeMode) {}

PtrArray<int32_t> ZnsceneObjectMtlMulti::getIds() { return getCachedIntList(ids_, "ids_list", 0.0); }

PtrArray<int32_t> ZnsceneObjectMtlMulti::getGeneratorIds() {
  if (!mtlidGen)
    return PtrArray<int32_t>();
  return getCachedIntList(generatorIds_, "ids_list", 0.0, mtlidGen);
}

// The names are read once and kept; an empty result is not remembered, so an empty list is read
// again on the next call.
PtrArray<CharString> ZnsceneObjectMtlMulti::getMaterialNames() {
  if (!materialNames_.empty())
    return materialNames_;
  PtrArray<Value> list = readParamValueList(object, "mtls_list", 0.0);
  PtrArray<CharString> names = PtrArray<CharString>::allocate(list.count);
  for (int32_t i = 0; i < names.count; ++i) {
    CharString n;
    if (!getSceneNameEntry(list[i].object(), 0, n)) {
      // Numbers start at 1, so an unnamed entry 0 becomes "Material_1". Nine letters, ten digits
      // and the terminator fit the 32 bytes.
      char text[32];
      std::snprintf(text, sizeof text, "Material_%d", i + 1);
      n = CharString(text);
    }
    names[i] = n;
  }
  materialNames_ = names;
  return names;
}

} // namespace ZnUtils::Znscene::Preview

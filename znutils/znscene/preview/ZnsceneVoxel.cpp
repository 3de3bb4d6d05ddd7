/*
 * Builds the channels, flags and boxes of a voxel from the properties of its scene object,
 * evaluated at one time. The type name of the object picks the mesh, particle or hair builder;
 * each reads its properties, checks counts or indices against each other, and reports and leaves
 * out what does not fit, so the node still converts. A voxel with a parent copies no geometry: it
 * stores the index of its source and takes its world box from the local box of the root, which
 * therefore has to be built first.
 */
#include "znutils/znscene/preview/ZnsceneVoxel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "znutils/core/ProgressCallback.h"
#include "znutils/meshfile/MeshSetsData.h"
#include "znutils/readers/FileFormatInterface.h"
#include "znutils/znscene/preview/PreviewObjects.h"
#include "znutils/znscene/preview/PropertyReaders.h"
#include "znutils/znscene/preview/ZnsceneDesc.h"

namespace ZnUtils {

using namespace Znscene::Preview;

// Clears what build produces. Name, transform, parent, material and the indices come from the load
// and stay, so the voxel can be built again.
void ZnsceneVoxel::resetVoxel() {
  freeData();
  localBox = Box();
  worldBox = Box();
  built = 0;
  flags = 0;
}

void ZnsceneVoxel::release() { resetVoxel(); }

// A voxel without a parent is its own root. The depth limit ends the walk even if the parent links
// formed a loop.
ZnsceneVoxel *ZnsceneVoxel::root() {
  ZnsceneVoxel *v = this;
  for (int depth = 0; v->parent && depth < kMaxPreviewDepth; ++depth)
    v = v->parent;
  return v;
}

// The first material that is not null wins; later calls from any voxel of the same chain change
// nothing.
void ZnsceneVoxel::setMaterial(ZnsceneObjectMaterial *m) {
  ZnsceneVoxel *r = root();
  if (m && !r->material)
    r->material = m;
}

MeshChannel *ZnsceneVoxel::newChannel(uint16_t id, uint32_t elementSize, uint32_t count, uint16_t dependsOn,
                                      uint32_t channelFlags) {
  MeshChannel *c = addChannel();
  if (!c)
    return nullptr;
  // addChannel has already counted the channel, so a failed init takes the count back and no
  // channel without data is left in the list.
  if (!c->init(elementSize, count, id, dependsOn, channelFlags, 1)) {
    --numChannels;
    return nullptr;
  }
  return c;
}

template <class T>
void ZnsceneVoxel::addCopy(uint16_t id, const T *data, int64_t count, uint16_t dependsOn, uint32_t channelFlags) {
  if (count <= 0 || !data || count > INT32_MAX)
    return;
  if (MeshChannel *c = newChannel(id, sizeof(T), static_cast<uint32_t>(count), dependsOn, channelFlags))
    std::memcpy(c->data, data, size_t(count) * sizeof(T));
}

template <>
void ZnsceneVoxel::addCopy<Vector>(uint16_t id, const Vector *data, int64_t count, uint16_t dependsOn,
                                   uint32_t channelFlags) {
  if (count <= 0 || count > INT32_MAX)
    return;
  FileFormatInterface::appendVectorChannel(*this, PtrArray<Vector>::borrow(const_cast<Vector *>(data), int32_t(count)),
                                           id, dependsOn, channelFlags);
}

void ZnsceneVoxel::addTriples(uint16_t id, const int32_t *data, int32_t triples, uint16_t dependsOn,
                              uint32_t channelFlags) {
  // The bound keeps 3 * triples within 32 bits: 715827882 triples give 2147483646 and still fit,
  // one more would overflow.
  if (triples <= 0 || triples > INT32_MAX / 3)
    return;
  FileFormatInterface::appendFaceChannel(
      *this, PtrArray<int32_t>::borrow(const_cast<int32_t *>(data), 3 * triples), id, dependsOn, channelFlags);
}

// The template body lives in this source file, so other source files can link just the element
// types instantiated here; a new type needs its own line.
template void ZnsceneVoxel::addCopy<int32_t>(uint16_t, const int32_t *, int64_t, uint16_t, uint32_t);
template void ZnsceneVoxel::addCopy<float>(uint16_t, const float *, int64_t, uint16_t, uint32_t);

void ZnsceneVoxel::writeMaterialChannel() {
  if (!material)
    return;
  DefaultMeshSetsData sets;
  // Ids and names are paired up to the shorter list, so 3 ids with 2 names give two entries. A
  // single material of type 0 is stored under id 0, as "Material" when it yields no name.
  if (material->getMaterialType() == 1) {
    auto *multi = static_cast<ZnsceneObjectMtlMulti *>(material);
    PtrArray<int32_t> ids = multi->getIds();
    PtrArray<CharString> names = multi->getMaterialNames();
    for (int32_t i = 0; i < std::min(ids.count, names.count); ++i)
      sets.setShaderName(ids[i], names[i].c_str() ? names[i].c_str() : "");
  } else if (material->getMaterialType() == 0) {
    CharString name;
    sets.setShaderName(0, material->getSceneName(name) && name.c_str() ? name.c_str() : "Material");
  }
  uint32_t size = 0;
  // The first save has no buffer and just reports the size; the second one writes into a channel
  // of that size.
  if (sets.save(nullptr, &size) || size == 0)
    return;
  if (MeshChannel *c = newChannel(kChSetsData, size, 1, 0, kChannelSets))
    if (sets.save(c->data, &size)) {
      // The channel is the last one added, so freeing its data and lowering the count removes
      // exactly this one.
      c->freeData();
      --numChannels;
    }
}

ZnsceneGeometryVoxel::ZnsceneGeometryVoxel(ZnsceneObjectNode *n, ZnsceneObjectDataBase *g, ZnsceneVoxel *p)
    : ZnsceneVoxel(p) {
  node = n;
  geometry = g;
}

namespace {

// Property values of one build, with the reports of those that fail.
class GeometryProps {
public:
  GeometryProps(Object *object, double time, ProgressCallback *log, const char *nodeName)
      : object_(object), time_(time), log_(log), nodeName_(nodeName) {}

  /// The value, or UNKNOWN (reported) when it fails to evaluate.
  Value get(const char *name) {
    Value v;
    return read(name, v) ? v : Value();
  }
  /// Whether the property evaluated into v; a failure is reported.
  bool read(const char *name, Value &v) {
    PropertyRead r = readValue(object_, name, time_, v);
    // Failing and not being evaluated are separate answers: a read that is neither failed nor
    // evaluated returns false without a report.
    if (r.failed())
      warnFailedProperty(log_, r.property, nodeName_, "the node converts without it");
    return r.evaluated;
  }
  void bad(const char *name, const char *problem) {
    warnBadProperty(log_, object_ ? object_->findProperty(name) : nullptr, nodeName_, problem);
  }
  Object *object() const { return object_; }
  // Later reads and reports go to the new object, while the messages keep the name of the original
  // node.
  void setObject(Object *o) { object_ = o; }

private:
  Object *object_;
  double time_;
  ProgressCallback *log_;
  const char *nodeName_;
};

// n counts indices, not triangles, and must not exceed faces.count. With 4 vertices the values 0
// to 3 pass and -1 or 4 fails; n = 0 passes.
bool indicesFit(const PtrArray<int32_t> &faces, int32_t n, int32_t vertexCount) {
  for (int32_t i = 0; i < n; ++i)
    if (faces[i] < 0 || faces[i] >= vertexCount)
      return false;
  return true;
}

void widen(Box &box, const Vector &p) {
  const float f[3] = {p.x, p.y, p.z};
  box.extend(f);
}

void grow(Box &box, float r) {
  // A box that took in no points is left as it is, so a radius alone cannot give an empty voxel an
  // extent.
  if (!isValidBox(box))
    return;
  for (int k = 0; k < 3; ++k) {
    box.pmin[k] -= r;
    box.pmax[k] += r;
  }
}

} // namespace

void ZnsceneGeometryVoxel::build(double time) {
  if (built)
    return;
  resetVoxel();
  if (parent) {
    auto *source = dynamic_cast<ZnsceneGeometryVoxel *>(root());
    // The content kind is worked out from the type of the root's geometry, not from its flags,
    // which are empty while it is unbuilt.
    flags |= (source ? source->contentFlags() : 0) | kVoxelInstance;
    // The index is read now, so the parent must already have its final position in the sorted set.
    if (MeshChannel *c = newChannel(kChInstanceSource, 4, 1, 0, kChannelBlock))
      *c->as<int32_t>() = parent->index;
    // -1 is the default and means that no instancer record set an index; the channel is then
    // absent.
    if (instanceIndex != -1)
      if (MeshChannel *c = newChannel(50, 4, 1, 0, kChannelBlock))
        *c->as<int32_t>() = instanceIndex;
  } else if (geometry && geometry->object) {
    const char *type = geometry->object->getType();
    if (type && std::strcmp(type, "GeomStaticMesh") == 0) {
      buildStaticMesh(time);
      flags |= kVoxelMesh;
    } else if (type && std::strcmp(type, "GeomParticleSystem") == 0) {
      buildParticles(time);
      flags |= kVoxelParticles;
    } else if (type && std::strcmp(type, "GeomMayaHair") == 0) {
      buildHair(time);
      flags |= kVoxelHair;
    }
  }
  // Outer placement first, then the node's own transform, the same order in which nested
  // instancers are composed.
  const TraceTransform T = canonical(compose(transform, node ? node->getWorldTransform(time) : identityTransform()));
  ZnsceneVoxel *r = root();
  // For a voxel without a parent the root is the voxel itself, so this has to follow the builders
  // that fill localBox.
  worldBox = transformBox(r->localBox, T);
  if (MeshChannel *c = newChannel(kChInstanceTransforms, sizeof(TraceTransform), 2, 0, kChannelBlock)) {
    std::memcpy(c->as<TraceTransform>(), &T, sizeof T);
    std::memcpy(c->as<TraceTransform>() + 1, &T, sizeof T);
  }
}

// The type names must match those in build: a kind added there but not here would leave its
// instances without a content flag.
uint32_t ZnsceneGeometryVoxel::contentFlags() const {
  const char *type = geometry && geometry->object ? geometry->object->getType() : nullptr;
  if (!type)
    return 0;
  if (std::strcmp(type, "GeomStaticMesh") == 0)
    return kVoxelMesh;
  if (std::strcmp(type, "GeomParticleSystem") == 0)
    return kVoxelParticles;
  if (std::strcmp(type, "GeomMayaHair") == 0)
    return kVoxelHair;
  return 0;
}

// All lists are read first, then checked against each other, then written, so no channel is made
// from a list that is later rejected. The material has to be set before this runs, since it can
// replace the face ids.
void ZnsceneGeometryVoxel::buildStaticMesh(double time) {
  ProgressCallback *log = node ? node->settings->log : nullptr;
  GeometryProps props(geometry->object, time, log, node ? node->fullName.c_str() : "");
  PtrArray<Vector> vertices = props.get("vertices").vectorList();
  PtrArray<Vector> normals = props.get("normals").vectorList();
  PtrArray<int32_t> faces = props.get("faces").intList();
  PtrArray<int32_t> faceNormals = props.get("faceNormals").intList();
  PtrArray<int32_t> ids = props.get("face_mtlIDs").intList();
  PtrArray<Vector> velocities = props.get("velocities").vectorList();
  PtrArray<Value> mapChannels = props.get("map_channels").valueList();
  for (const Vector &v : vertices)
    widen(localBox, v);

  // Only whole triangles count: 7 indices give n = 2, and the first 6 are checked. n keeps its
  // value when faces is released, hence the extra test for empty faces further down.
  const int32_t n = faces.count / 3;
  if (n > 0 && !indicesFit(faces, 3 * n, vertices.count)) {
    props.bad("faces", "face indices lie past the vertices; the node converts without faces");
    faces.release();
  }
  // The normals go together with their indices, as they could not be assigned to corners without
  // them.
  if (!faceNormals.empty() && !indicesFit(faceNormals, faceNormals.count / 3 * 3, normals.count)) {
    props.bad("faceNormals", "normal indices lie past the normals; the normals are left out");
    faceNormals.release();
    normals.release();
  }
  if (!velocities.empty() && velocities.count != vertices.count) {
    props.bad("velocities", "the count differs from the vertices; the velocities are left out");
    velocities.release();
  }
  if (material && material->getMaterialType() == 1) {
    PtrArray<int32_t> generated = static_cast<ZnsceneObjectMtlMulti *>(material)->getGeneratorIds();
    // Generated ids replace face_mtlIDs just when there is one for every triangle; otherwise the
    // ids read from the mesh stay.
    if (generated.count == n && n > 0)
      ids = generated;
  }

  // Vertex data names the face channel that indexes it as its dependency, so normals refer to
  // their own faces and velocities share those of the vertices.
  FileFormatInterface::appendVectorChannel(*this, vertices, kChVertices, kChFaces, kChannelPerVertex);
  FileFormatInterface::appendVectorChannel(*this, normals, kChNormals, kChNormalFaces, kChannelPerVertex);
  FileFormatInterface::appendVectorChannel(*this, velocities, kChVelocities, kChFaces, kChannelPerVertex);
  FileFormatInterface::appendFaceChannel(*this, faceNormals, kChNormalFaces, kChVertices, kChannelFaces);
  if (!faces.empty() && n > 0) {
    FileFormatInterface::appendFaceChannel(*this, faces, kChFaces, kChVertices, kChannelFaces);
    if (MeshChannel *c = newChannel(kChFaceInfo, 12, static_cast<uint32_t>(n), 0, kChannelPerFace))
      for (int32_t i = 0; i < n; ++i) {
        int32_t *info = c->as<int32_t>() + 3 * i;
        info[0] = 0;
        info[1] = 7;
        // The third int is the material id. A short list is allowed: with 10 faces and 4 ids,
        // faces 4 to 9 get 0.
        info[2] = i < ids.count ? ids[i] : 0;
      }
  }
  int32_t badMaps = 0;
  std::unordered_set<int32_t> seenMaps;
  for (const Value &entry : mapChannels) {
    PtrArray<Value> parts = entry.valueList();
    if (parts.count < 3) {
      ++badMaps;
      continue;
    }
    const double id = parts[0].number();
    PtrArray<Vector> mv = parts[1].vectorList();
    PtrArray<int32_t> mf = parts[2].intList();
    // The range is tested before the cast and in a form that also rejects NaN. The id is cut to an
    // integer, so 2.7 counts as 2 and collides with an earlier 2. An id stays taken even if its
    // indices then fail the check.
    if (!(id >= 0.0 && id < 1000.0) || !seenMaps.insert(static_cast<int32_t>(id)).second ||
        !indicesFit(mf, mf.count / 3 * 3, mv.count)) {
      ++badMaps;
      continue;
    }
    const uint16_t c = static_cast<uint16_t>(id);
    FileFormatInterface::appendVectorChannel(*this, mv, uint16_t(kChMapVertexBase + c), uint16_t(kChMapFaceBase + c),
                                             kChannelPerVertex);
    FileFormatInterface::appendFaceChannel(*this, mf, uint16_t(kChMapFaceBase + c), kChVertices, kChannelFaces);
  }
  // Bad entries are counted and reported once, not one message per entry.
  if (badMaps)
    props.bad("map_channels",
              "entries with fewer than three items, a channel id outside 0-999 (or given twice) or indices past "
              "their vertices are left out");
}

void ZnsceneGeometryVoxel::buildHair(double time) {
  ProgressCallback *log = node ? node->settings->log : nullptr;
  GeometryProps props(geometry->object, time, log, node ? node->fullName.c_str() : "");
  PtrArray<Vector> vertices = props.get("hair_vertices").vectorList();
  PtrArray<int32_t> counts = props.get("num_hair_vertices").intList();
  PtrArray<float> widths = props.get("widths").floatList();
  // Summed in 64 bits, because several large 32-bit counts could overflow before the comparison.
  int64_t sum = 0;
  bool countsOk = true;
  for (int32_t c : counts) {
    countsOk = countsOk && c >= 0;
    sum += c;
  }
  // Counts 4 and 4 with 10 vertices pass and leave two unused; counts summing to 11 fail.
  // Returning here leaves the box empty and no hair channels, though build still sets the hair
  // flag.
  if (!countsOk || sum > vertices.count) {
    props.bad("num_hair_vertices", "the counts run past the hair vertices; the node converts without hair");
    return;
  }
  for (const Vector &v : vertices)
    widen(localBox, v);
  addCopy(kChHairVertices, vertices.data, vertices.count, kChHairStrands, kChannelPerVertex);
  addCopy(uint16_t(16), widths.data, widths.count, kChHairStrands, kChannelPerVertex);
  // Starts at 0, so negative or NaN widths cannot shrink the box.
  float w = 0.0f;
  for (float x : widths)
    if (x > w)
      w = x;
  // Has to follow the widening above, since an empty box does not grow. Widths 0.1 and 0.3 move
  // every side out by 0.3.
  grow(localBox, w);
  addCopy(kChHairStrands, counts.data, counts.count, 0, kChannelStrandCounts);
}

void ZnsceneGeometryVoxel::buildParticles(double time) {
  ProgressCallback *log = node ? node->settings->log : nullptr;
  GeometryProps props(geometry->object, time, log, node ? node->fullName.c_str() : "");
  // "data_source" may hand the particles to another object; chains end at
  // kMaxPreviewDepth or at an object met before.
  std::unordered_set<Object *> seen{props.object()};
  for (;;) {
    Property *p = props.object()->findProperty("data_source");
    Value v;
    if (!p || !p->getValue(v, time, 0) || !v.object())
      break;
    // The starting object is already in the set, so a chain A, B, A stops when A comes up again.
    if (!seen.insert(v.object()).second || seen.size() > size_t(kMaxPreviewDepth)) {
      props.bad("data_source", "the data_source references loop; the node converts without particles");
      return;
    }
    props.setObject(v.object());
  }
  PtrArray<Vector> positions = props.get("positions").vectorList();
  PtrArray<float> radii = props.get("radii").floatList();
  PtrArray<int32_t> ids = props.get("ids").intList();
  PtrArray<Vector> velocities = props.get("velocities").vectorList();
  // A "radius" that evaluates to another kind than a number reads as 0.
  float radius = -1.0f;
  Value rv;
  if (props.read("radius", rv))
    radius = static_cast<float>(rv.number());

  const int32_t n = positions.count;
  // A list of the wrong length cannot be matched to particles, so it is released and the empty
  // list selects the single radius below.
  if (!radii.empty() && radii.count != n) {
    props.bad("radii", "the count differs from the positions; \"radius\" is used instead");
    radii.release();
  }
  // Every particle channel keeps the same particles: 1 .. n-1.
  float r = 0.0f;
  // Element 0 is skipped, so at least two positions are needed: 5 positions give 4 particles, with
  // position k stored at k - 1.
  if (n >= 2) {
    if (MeshChannel *c = newChannel(31, 4, uint32_t(n - 1), 0, kChannelPerParticle)) {
      float *out = c->as<float>();
      for (int32_t k = 1; k < n; ++k)
        out[k - 1] = radii.empty() ? radius : radii[k];
    }
    if (!radii.empty()) {
      // The largest radius is taken over the whole list, including entry 0, which has no particle
      // in the output.
      r = radii[0];
      for (float x : radii)
        r = std::max(r, x);
    } else {
      r = radius;
    }
    addCopy(kChParticles, positions.data + 1, n - 1, 0, kChannelPerParticle);
    for (int32_t k = 1; k < n; ++k)
      widen(localBox, positions[k]);
  }
  // Written as a negation so that NaN is caught along with negative values, such as the -1 left
  // when no radius was read; the box is then not grown.
  if (!(r >= 0.0f))
    r = 0.0f;
  grow(localBox, r);
  if (!ids.empty()) {
    // With a single position the count passed on is 0 and addCopy makes no channel; the same holds
    // for the velocities.
    if (ids.count == n)
      addCopy(uint16_t(34), ids.data + 1, n - 1, 0, kChannelBlock);
    else
      props.bad("ids", "the count differs from the positions; the ids are left out");
  }
  if (!velocities.empty()) {
    if (velocities.count == n)
      addCopy(uint16_t(32), velocities.data + 1, n - 1, 0, kChannelPerParticle);
    else
      props.bad("velocities", "the count differs from the positions; the velocities are left out");
  }
}

} // namespace ZnUtils

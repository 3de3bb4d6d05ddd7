#pragma once
// The preview objects of a scene description: one per supported parsed
// object. Scene objects (nodes, instancers, nested scenes, lights,
// materials) answer for their placement and visibility; geometry data
// objects build reduced preview geometry per time; instancers list their
// instances. Values come from the parsed objects through value caches.
//
// Ownership: every preview object belongs to its description (or, for the
// sources of a ray-server instancer, to that instancer). `object` is
// borrowed from the parser the description keeps.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "znutils/core/CharString.h"
#include "znutils/core/PtrArray.h"
#include "znutils/znscene/parser/Parser.h"
#include "znutils/znscene/preview/PreviewTypes.h"
#include "znutils/znscene/preview/ValueCache.h"

namespace ZnUtils::Znscene::Preview {

class ZnsceneDesc;
class ZnsceneInstancer;

/// Object types of getObjectType.
enum ObjectType : int {
  kObjectPlain = 0,
  kObjectNode = 1,
  kObjectLight = 3,
  kObjectInstancer = 4,
  kObjectScene = 6,
  kObjectMaterial = 7,
};

/// Bits of getGeometryType (-1: no geometry).
enum GeometryBits : int {
  kGeomFaces = 1,
  kGeomHair = 2,
  kGeomParticles = 4,
  kGeomPlane = 16,
  kGeomObjectInstancer = 32,
  kGeomMeshFile = 64,
  kGeomRayserverInstancer = 128,
  kGeomStaticMesh = 256,
};

/// Longest chain of nested scenes, instancers inside instancers or
/// references the preview follows.
inline constexpr int kMaxPreviewDepth = 32;

class ZnsceneNodeBase {
public:
  ZnsceneNodeBase(ZnsceneDesc *desc, Object *object, ZnsceneNodeBase *parentScene);
  virtual ~ZnsceneNodeBase() = default;
  ZnsceneNodeBase(const ZnsceneNodeBase &) = delete;
  ZnsceneNodeBase &operator=(const ZnsceneNodeBase &) = delete;

  virtual int getObjectType() { return kObjectPlain; }
  virtual int getGeometryType() { return -1; }
  /// The instancer face of an instancer (object or geometry), else null.
  virtual ZnsceneInstancer *asInstancer() { return nullptr; }
  /// Box in top-level space at the time (empty for kinds without one).
  virtual Box getBBox(double time) {
    (void)time;
    return Box();
  }
  /// Non-zero when visible at the time.
  virtual int isVisible(double time) {
    (void)time;
    return 0;
  }
  /// Placement in the top-level scene: own transform, then the parents'.
  TraceTransform getWorldTransform(double time);

  /// Entry 0 of "scene_name".
  bool getSceneName(CharString &out) const;
  /// The parsed object's name.
  const char *name() const;

  ZnsceneDesc *desc;
  const ZnscenePreviewSettings *settings;
  Object *object;
  CharString fullName;
  ZnsceneNodeBase *parentScene;

protected:
  /// The object's own transform (identity unless it has one).
  virtual TraceTransform ownTransform(double time) {
    (void)time;
    return identityTransform();
  }
};

/// Where preview objects go while a scene is read.
class ObjectContainerInterface {
public:
  virtual ~ObjectContainerInterface() = default;
  /// Takes ownership.
  virtual void addObject(std::unique_ptr<ZnsceneNodeBase> object) = 0;
};

// ---- geometry data ----

class ZnsceneObjectDataBase : public ZnsceneNodeBase {
public:
  ZnsceneObjectDataBase(ZnsceneDesc *desc, Object *object);
  /// buildPreview's box, cached per time key.
  Box getBBox(double time) override;
  virtual Box buildPreview(double time) = 0;

protected:
  std::unordered_map<int32_t, Box> bboxCache;
};

class ZnsceneObjectDataMesh : public ZnsceneObjectDataBase {
public:
  ZnsceneObjectDataMesh(ZnsceneDesc *desc, Object *object);
  int getGeometryType() override { return kGeomFaces; }

  PtrArray<Vector> getPoints(double t) { return builtList(points, t); }
  PtrArray<int32_t> getFaces(double t) { return builtList(faces, t); }
  PtrArray<float> getRadii(double t) { return builtList(radii, t); }
  PtrArray<Vector> getHairVertices(double t) { return builtList(hairVertices, t); }
  PtrArray<int32_t> getHairVertexCounts(double t) { return builtList(hairVertexCounts, t); }
  PtrArray<int32_t> getFaceMaterialIds(double t) { return builtList(faceMaterialIds, t); }

  AnimatedValueCache<PtrArray<Vector>> points;
  AnimatedValueCache<PtrArray<int32_t>> faces;
  AnimatedValueCache<PtrArray<float>> radii;
  AnimatedValueCache<PtrArray<Vector>> hairVertices;
  AnimatedValueCache<PtrArray<int32_t>> hairVertexCounts;
  AnimatedValueCache<PtrArray<int32_t>> faceMaterialIds;

protected:
  /// Stores every list of a built preview for the time.
  void storePreview(double t, const PtrArray<Vector> &p, const PtrArray<int32_t> &f, const PtrArray<float> &r,
                    const PtrArray<Vector> &hv, const PtrArray<int32_t> &hc, const PtrArray<int32_t> &ids);

private:
  template <class T> T builtList(AnimatedValueCache<T> &cache, double t);
  void clearLists();
};

class ZnsceneGeomStaticMesh final : public ZnsceneObjectDataMesh {
public:
  using ZnsceneObjectDataMesh::ZnsceneObjectDataMesh;
  int getGeometryType() override { return kGeomFaces | kGeomStaticMesh; }
  Box buildPreview(double time) override;
};

class ZnsceneGeomParticleSystem final : public ZnsceneObjectDataMesh {
public:
  using ZnsceneObjectDataMesh::ZnsceneObjectDataMesh;
  int getGeometryType() override { return kGeomParticles; }
  Box buildPreview(double time) override;
};

class ZnsceneGeomPlane final : public ZnsceneObjectDataMesh {
public:
  using ZnsceneObjectDataMesh::ZnsceneObjectDataMesh;
  int getGeometryType() override { return kGeomPlane; }
  Box buildPreview(double time) override;
};

class ZnsceneGeomMayaHair final : public ZnsceneObjectDataMesh {
public:
  using ZnsceneObjectDataMesh::ZnsceneObjectDataMesh;
  int getGeometryType() override { return kGeomHair; }
  Box buildPreview(double time) override;
};

/// Geometry of a referenced znmesh (or Alembic) file.
class ZnsceneGeomMeshFile final : public ZnsceneObjectDataMesh {
public:
  /// Probes the file for its kind of content.
  ZnsceneGeomMeshFile(ZnsceneDesc *desc, Object *object);
  int getGeometryType() override { return contentType; }
  Box buildPreview(double time) override;

  int32_t contentType = kGeomMeshFile; ///< plus 1 for meshes, 2 for hair
};

// ---- instancers ----

/// Mesh instances and triangles.
struct SceneCounts {
  int64_t meshInstances = 0;
  int64_t triangles = 0;
};

using SourceCounts = std::unordered_map<ZnsceneNodeBase *, int64_t>;

class ZnsceneInstancer : public ZnsceneObjectDataBase {
public:
  /// scope: the nested scene whose names the instancer's references use
  /// (null at the top level).
  ZnsceneInstancer(ZnsceneDesc *desc, Object *object, ZnsceneNodeBase *scope);
  ZnsceneInstancer *asInstancer() override { return this; }
  /// Box of every instance at the time (cached).
  Box getBBox(double time) override;
  Box buildPreview(double time) override { return getBBox(time); }

  /// The instances at the time. `forPreview` applies the preview
  /// decimation; conversions take every instance.
  void getInstancesAt(double time, std::vector<PreviewInstance> &out, bool forPreview);
  /// Appends the records and returns their box; a cycle through this
  /// instancer, or a chain deeper than kMaxPreviewDepth, gives nothing and
  /// is reported once.
  Box getInstances(std::vector<PreviewInstance> &out, double time, bool forPreview);
  /// How many instances each source object gets.
  void getSourceCounts(SourceCounts &table, double time);
  /// Mesh instances and triangles the instancer places (cached per time,
  /// so instancers sharing sources are counted once each).
  SceneCounts countInstancedGeometry(double time);

  /// Follows material wrappers (at most five objects) to a registered material.
  ZnsceneObjectMaterial *findMaterial(Object *object);
  /// 1, or the decimation step of a scene with more mesh instances than
  /// previewParticles.
  int getPreviewStep(int64_t instanceCount, double time);

  ZnsceneNodeBase *scope;

protected:
  virtual Box collect(std::vector<PreviewInstance> &out, double time, int step) = 0;
  virtual void collectSourceCounts(SourceCounts &table, double time) = 0;

private:
  // Collecting and counting guard themselves apart: collecting asks for
  // the scene counts (the decimation step), counting never collects.
  bool enter(bool &busy);
  void leave(bool &busy);

  std::unordered_map<int32_t, SceneCounts> countsCache_;
  std::unordered_map<int32_t, std::vector<PreviewInstance>> instancesCache_;
  std::unordered_map<int32_t, std::vector<PreviewInstance>> previewInstancesCache_;
  bool collecting_ = false;
  bool counting_ = false;
  bool cycleReported_ = false;
};

/// The Instancer and Instancer2 plug-ins: a keyed list of instance entries.
class ZnsceneKeyedInstancer final : public ZnsceneInstancer {
public:
  using ZnsceneInstancer::ZnsceneInstancer;
  int getObjectType() override { return kObjectInstancer; }
  int getGeometryType() override { return kGeomObjectInstancer; }

protected:
  Box collect(std::vector<PreviewInstance> &out, double time, int step) override;
  void collectSourceCounts(SourceCounts &table, double time) override;
};

/// GeomRayserverInstancer: transforms applied to source objects, usually
/// those of another scene file.
class ZnsceneRayserverInstancer final : public ZnsceneInstancer, public ObjectContainerInterface {
public:
  ZnsceneRayserverInstancer(ZnsceneDesc *desc, Object *object, ZnsceneNodeBase *scope);
  int getGeometryType() override { return kGeomRayserverInstancer; }
  /// Keeps nodes and instancers (owned); others are dropped.
  void addObject(std::unique_ptr<ZnsceneNodeBase> object) override;

  std::vector<std::unique_ptr<ZnsceneNodeBase>> sources;

protected:
  Box collect(std::vector<PreviewInstance> &out, double time, int step) override;
  void collectSourceCounts(SourceCounts &table, double time) override;

private:
  std::vector<ZnsceneNodeBase *> pickSources(double time);
};

// ---- scene objects ----

class ZnsceneObjectBase : public ZnsceneNodeBase {
public:
  ZnsceneObjectBase(ZnsceneDesc *desc, Object *object, ZnsceneNodeBase *parentScene);
  int isVisible(double time) override;

  int32_t getCachedInt(AnimatedValueCache<int32_t> &cache, const char *name, double t, int32_t def,
                       Object *from = nullptr);
  PtrArray<int32_t> getCachedIntList(AnimatedValueCache<PtrArray<int32_t>> &cache, const char *name, double t,
                                     Object *from = nullptr);
  TraceTransform getCachedTransform(AnimatedValueCache<TraceTransform> &cache, const char *name, double t,
                                    const TraceTransform &def, Object *from = nullptr);

  AnimatedValueCache<int32_t> visible;
  AnimatedValueCache<TraceTransform> transform;

protected:
  TraceTransform ownTransform(double time) override;
};

class ZnsceneObjectNode final : public ZnsceneObjectBase {
public:
  using ZnsceneObjectBase::ZnsceneObjectBase;
  int getObjectType() override { return kObjectNode; }
  /// The geometry's box placed by the node's world transform.
  Box getBBox(double time) override;

  ZnsceneObjectDataBase *geometry = nullptr; ///< owned by the description
  Object *geometryObject = nullptr;
};

class ZnsceneObjectInstancer final : public ZnsceneObjectBase {
public:
  ZnsceneObjectInstancer(ZnsceneDesc *desc, Object *object, ZnsceneNodeBase *parentScene);
  int getObjectType() override { return kObjectInstancer; }
  int getGeometryType() override { return kGeomObjectInstancer; }
  ZnsceneInstancer *asInstancer() override { return part.get(); }
  Box getBBox(double time) override;

  std::unique_ptr<ZnsceneKeyedInstancer> part;

protected:
  /// An instancer object ignores a "transform" of its own.
  TraceTransform ownTransform(double) override { return identityTransform(); }
};

class ZnsceneObjectZunoScene final : public ZnsceneObjectBase {
public:
  using ZnsceneObjectBase::ZnsceneObjectBase;
  int getObjectType() override { return kObjectScene; }
};

/// Light types of getLightType.
enum LightType : int {
  kLightRectangle = 2,
  kLightSphere = 3,
  kLightDirect = 4,
  kLightSpot = 5,
  kLightSun = 6,
  kLightIES = 7,
  kLightDome = 8,
};

class ZnsceneObjectLight final : public ZnsceneObjectBase {
public:
  ZnsceneObjectLight(ZnsceneDesc *desc, Object *object, ZnsceneNodeBase *parentScene, int lightType)
      : ZnsceneObjectBase(desc, object, parentScene), lightType_(lightType) {}
  int getObjectType() override { return kObjectLight; }
  int getLightType() const { return lightType_; }

private:
  int lightType_;
};

class ZnsceneObjectMaterial : public ZnsceneObjectBase {
public:
  using ZnsceneObjectBase::ZnsceneObjectBase;
  int getObjectType() override { return kObjectMaterial; }
  virtual int getMaterialType() { return 0; }
};

class ZnsceneObjectMtlMulti final : public ZnsceneObjectMaterial {
public:
  ZnsceneObjectMtlMulti(ZnsceneDesc *desc, Object *object, ZnsceneNodeBase *parentScene, Object *mtlidGen);
  int getMaterialType() override { return 1; }

  /// Its own "ids_list" at time 0.
  PtrArray<int32_t> getIds();
  /// The "ids_list" of its "mtlid_gen" object, empty without one.
  PtrArray<int32_t> getGeneratorIds();
  /// Scene names of "mtls_list", "Material_%d" for entries without one.
  PtrArray<CharString> getMaterialNames();

  Object *mtlidGen;

private:
  AnimatedValueCache<PtrArray<int32_t>> generatorIds_;
  AnimatedValueCache<PtrArray<int32_t>> ids_;
  PtrArray<CharString> materialNames_;
};

/// Mesh instances and triangles one object places (no visibility test).
SceneCounts countNodeGeometry(double time, ZnsceneNodeBase *object);

/// Keeps `wanted` of `hairCount` hairs spread evenly over the input order.
/// Hairs whose vertices run past `vertices` end the selection.
void selectHairsEvenly(const PtrArray<Vector> &vertices, const PtrArray<int32_t> &counts, int32_t hairCount,
                       int32_t wanted, PtrArray<Vector> &outVertices, PtrArray<int32_t> &outCounts);

/// The 8 corners and 12 triangles of a box.
void makeBoxMesh(const Box &box, PtrArray<Vector> &vertices, PtrArray<int32_t> &faces);

} // namespace ZnUtils::Znscene::Preview

#pragma once
// The base of every Alembic voxel kind (meshes and subdivision surfaces,
// hair, particles, the preview): what they share (the owning file, the
// transform ancestors, instancing links, numbering, parameter names, the
// sampling options) and the shared services (world transform, the
// transform / voxel-index / instance-list channels, map channels of
// arbitrary geometry parameters, the bounding-box cache).
//
// Voxels are built and bounded under the file's build lock, which also
// guards the bounding-box cache.

#include <array>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "znutils/alembic/ChannelList.h"
#include "znutils/alembic/ParamSamplers.h"
#include "znutils/alembic/Sampling.h"
#include "znutils/alembic/archive/IObject.h"
#include "znutils/alembic/archive/IXform.h"
#include "znutils/alembic/archive/TypedProperties.h"
#include "znutils/core/TraceTransform.h"

namespace ZnUtils {

class AlembicMeshFile;
class MeshVoxel;

/// Minimum x, y, z, then maximum x, y, z.
using AlembicBox = std::array<float, 6>;
AlembicBox emptyAlembicBox();
void growBox(AlembicBox &box, float x, float y, float z);
/// The box around both (an empty box adds nothing).
AlembicBox joinBoxes(const AlembicBox &a, const AlembicBox &b);
/// The point through the transform.
void transformPoint(const TraceTransform &t, const float *p, float *out);
TraceTransform identityTransform();

/// The objects from the archive's top object down to the one handled.
using ObjectChain = std::vector<ZnAbc::IObject>;

/// Thrown while a voxel is built when the object's data contradict
/// themselves (indices past the points, counts past the data): the voxel
/// cannot be built, and unlike an object without geometry at a time that is
/// an error, not an empty voxel.
class DamagedObject : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class AlembicVoxel {
public:
  explicit AlembicVoxel(AlembicMeshFile *file);
  virtual ~AlembicVoxel() = default;
  AlembicVoxel(const AlembicVoxel &) = delete;
  AlembicVoxel &operator=(const AlembicVoxel &) = delete;

  virtual uint32_t getFlags() const = 0;
  virtual AlembicBox getBBox(double time, float step) = 0;
  /// A new voxel (owned by the caller) or null when the object has no
  /// geometry at that time. Archive errors throw, damaged data throws
  /// DamagedObject.
  virtual MeshVoxel *createVoxel(int voxelIndex, double time, float step) = 0;
  virtual int getNumMaterialIds() const { return 1; }
  virtual int64_t getNumPrimitives(double time) { (void)time; return 0; }
  virtual std::string getName() const { return {}; }
  virtual std::string getFullName() const { return {}; }
  virtual int getNumFaceSets() const { return 0; }
  virtual std::string getFaceSetName(int i) const { (void)i; return {}; }
  virtual const ZnAbc::IObject *getAlembicObject() const { return nullptr; }

  /// Whether two samples of one transform interpolate operation by
  /// operation: the same stack of known operations, translations (without
  /// pivots) first, then rotations, then scales, and a matrix only after
  /// translations and last, changing its translation or its rotation.
  static bool canBlendTransformsByComponents(const ZnAbc::XformSample &a, const ZnAbc::XformSample &b);
  /// Accumulated transforms of the ancestors at the time (identity without).
  TraceTransform getWorldTransform(double time) const;
  /// Keeps the transforms of the chain that have samples, nearest first,
  /// and widens the time range by their samples.
  void collectTransformChain(const ObjectChain &chain, double &start, double &end);

  // Shared channels.
  void writeTransformChannel(ChannelList &list, double time, float step) const;
  void writeCommonChannels(ChannelList &list, int voxelIndex, double time, float step) const;
  /// Channels 48 and 58 of an instance; false when this is no instance.
  bool writeInstanceChannels(ChannelList &list) const;
  void writeInstanceListChannel(ChannelList &list) const;

  int getNumMapChannels() const;
  std::string getMapChannelName(int k) const;
  /// The vertex channel of map channel k into the list; false when the
  /// parameter cannot be read or has no map channel number.
  bool readMapChannel(ChannelList &list, const ZnAbc::ICompoundProperty &arbGeomParams, double time, int k,
                      ParamInfo *info);
  /// The "velocity" map channel over the velocity channel's data.
  bool addVelocityMapChannel(ChannelList &list, const MeshChannel &velocity) const;

  /// The object's stored bounds at the selection (the floor sample's, or
  /// blended with the ceil sample's when `blend` is set and the selection
  /// blends two samples) around the world transform at the time; false when
  /// the object stores no bounds (or inverted ones), so that the caller
  /// takes the points' box.
  bool storedBoundsBox(const ZnAbc::IBox3dProperty &bounds, const SampleSelection &selection, bool blend,
                       double time, AlembicBox &out) const;

  /// The cached box, or the computed one stored under (time, step).
  template <class F> AlembicBox cachedBox(double time, float step, F compute) {
    const auto key = boxKey(time, step);
    auto it = bboxCache.find(key);
    if (it != bboxCache.end())
      return it->second;
    AlembicBox box = compute();
    bboxCache.emplace(key, box);
    return box;
  }

  // Fields shared by the kinds (set by the walk and the numbering).
  AlembicMeshFile *meshFile;
  std::vector<ZnAbc::IXform> transformChain;
  int32_t positionsStatic = 1;
  int32_t transformStatic = 1;
  int32_t objectIndex = -1;
  int32_t materialIdBase = -1;
  int64_t numVertices = 0;
  int32_t objectInfoIndex = -1;
  int32_t hasVelocities = 0;
  int32_t velocityFromAttribute = 0;
  uint32_t extraFlags = 0;
  int32_t instanceSource = -1;
  std::vector<int32_t> instanceVoxels;
  std::vector<std::string> uvSetNames;
  std::vector<std::string> vectorParamNames;
  std::vector<std::string> scalarParamNames;
  std::vector<std::string> materialPaths;
  std::vector<std::string> stringParamNames;
  std::vector<std::vector<std::string>> stringParamValues;
  SamplingOptions sampling;

protected:
  // Parameter-name collectors of the constructors.
  void collectParamNames(const ZnAbc::ICompoundProperty &arbGeomParams);
  void collectUvSetNames(const ZnAbc::ICompoundProperty &schema, const ZnAbc::ICompoundProperty &arbGeomParams);
  void readMaterialPaths(const ZnAbc::ICompoundProperty &arbGeomParams);
  void readStringParams(const ZnAbc::ICompoundProperty &arbGeomParams);

private:
  static std::pair<double, float> boxKey(double time, float step);
  std::map<std::pair<double, float>, AlembicBox> bboxCache;
};

} // namespace ZnUtils

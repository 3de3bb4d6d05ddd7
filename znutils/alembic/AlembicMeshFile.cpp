/*
 * Opens Alembic archives and turns their meshes, subdivision surfaces, curves and points into
 * voxels that are built on request. The init variants all end in openAndWalk, which walks the
 * object tree, creates one AlembicVoxel per usable object and then numbers material ids, objects,
 * UV sets and color sets in that order. Afterwards getVoxelEx builds the geometry of one voxel for
 * one frame and sub-frame and keeps it in a use-counted cache, and releaseVoxel gives that use
 * back. Two locks guard this: buildLock serialises reading from the archive, cacheLock protects
 * the cache maps, and where both are held buildLock is taken first. Settings such as readFlags,
 * instancingMode and sortByPath act while the tree is walked, so they have to be set before init.
 */
#include "znutils/alembic/AlembicMeshFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "znutils/alembic/AlembicHair.h"
#include "znutils/alembic/AlembicMesh.h"
#include "znutils/alembic/AlembicPreview.h"
#include "znutils/alembic/ObjectPath.h"
#include "znutils/alembic/ObjectTable.h"
#include "znutils/alembic/archive/IArchive.h"
#include "znutils/core/FileQueries.h"
#include "znutils/core/ProgressCallback.h"
#include "znutils/meshfile/MeshVoxel.h"

namespace ZnUtils {

using namespace ZnAbc;

namespace {
constexpr const char *kInit = "AlembicMeshFile::init()";
constexpr const char *kVoxelContext = "AlembicMeshFile::getVoxel";
// Marks a start time that no object has set yet. It is the largest float value, so the std::min in
// addObjectVoxel replaces it with the first real sample time.
constexpr double kNoTime = 3.4028234663852886e38;

// Gives null instead of throwing when the allocation fails, so the caller of the factory has to
// check the result.
MeshFile *makeAlembicMeshFile() { return new (std::nothrow) AlembicMeshFile(); }
} // namespace

void registerAlembicInput() { registerAlembicMeshFileFactory(&makeAlembicMeshFile); }

AlembicMeshFile::AlembicMeshFile() = default;

AlembicMeshFile::~AlembicMeshFile() { close(); }

// Opening --------------------------------------------------------------------

ErrorCode AlembicMeshFile::init(const char *fileName) {
  return initFiles({fileName ? fileName : ""}, nullptr);
}

// With a non-empty objectPath only that object and its descendants become voxels. Null names in
// the table turn into empty strings, which initFiles drops.
ErrorCode AlembicMeshFile::init(const Table<CharString> &fileNames, const char *objectPath) {
  if (fileNames.count <= 0)
    return ErrorCode("MeshFile::init()", -1, "No input file(s)!");
  std::vector<std::string> names;
  for (int32_t i = 0; i < fileNames.count; ++i)
    names.emplace_back(fileNames[i].c_str() ? fileNames[i].c_str() : "");
  return initFiles(names, objectPath);
}

// Opens the files as one archive. Any exception from the factory leaves an invalid archive, which
// openAndWalk then handles like a file without objects.
ErrorCode AlembicMeshFile::initFiles(const std::vector<std::string> &fileNames, const char *objectPath) {
  // Error messages name the first file asked for, even when it is one of those dropped below.
  const std::string first = fileNames.empty() ? std::string() : fileNames.front();
  std::vector<std::string> kept;
  // Collects the names back to front and skips empty names and missing files: {a, b, c} with b
  // missing gives {c, a}. The factory receives them in this reversed order.
  for (size_t i = fileNames.size(); i-- > 0;)
    if (!fileNames[i].empty() && fileExists(fileNames[i].c_str()))
      kept.push_back(fileNames[i]);
  IArchive archive;
  if (!kept.empty()) {
    try {
      IFactory factory;
      factory.setPolicy(ErrorHandler::kQuietNoopPolicy);
      IFactory::CoreType core = IFactory::kUnknown;
      archive = factory.getArchive(kept, core);
      archiveType = core;
    } catch (const std::exception &) {
      archive = IArchive();
    }
  }
  return openAndWalk(first, archive, objectPath);
}

// Opens an archive from bytes, whose ownership passes to the archive reader. The name serves for
// messages only and may be null.
ErrorCode AlembicMeshFile::initMemory(std::vector<uint8_t> bytes, const char *name) {
  IArchive archive;
  try {
    archive = IArchive::fromMemory(std::move(bytes), name ? name : "", ErrorHandler::kQuietNoopPolicy);
    archiveType = archive.valid() ? IFactory::kOgawa : IFactory::kUnknown;
  } catch (const std::exception &) {
    archive = IArchive();
  }
  return openAndWalk(name ? name : "", archive, nullptr);
}

// Shared end of all init paths. An exception after the registration of the objects closes
// everything and gives the read error -1, while an archive that opened but yielded no voxel gives
// -2, and only if all three kinds were asked for.
ErrorCode AlembicMeshFile::openAndWalk(const std::string &name, const IArchive &opened, const char *objectPath) {
  try {
    if (opened.valid() && opened.getErrorText().empty()) {
      // Objects opened from here on throw on damage; the handler below turns
      // that into the read error.
      IArchive archive = opened;
      archive.getErrorHandler().setPolicy(ErrorHandler::kThrowPolicy);
      IObject top = archive.getTop();
      top = IObject(top.getPtr(), ErrorHandler::kThrowPolicy);
      // Registering the objects is part of opening the archive: what it
      // throws makes the archive unreadable ("is empty" below).
      ObjectTable objects;
      // A failed registration is caught here rather than by the outer handler, so it ends in the
      // "is empty" result and not in the read error.
      bool registered = true;
      try {
        registerObjects(objects, top, kMaxWalkDepth);
      } catch (const std::exception &) {
        registered = false;
      }
      if (registered) {
        if (objectPath && *objectPath) {
          const std::string key = normaliseObjectPath(objectPath);
          const NamedObjectEntry *found = objects.find(key);
          if (!found)
            return ErrorCode(kInit, -1, "Can't find Alembic object \"%s\" in file \"%s\"!", key.c_str(),
                             name.c_str());
          // The walk starts with the ancestors of the chosen object already in the chain, so the
          // transforms above it still reach collectTransformChain.
          ObjectChain chain = found->ancestors;
          walkObject(found->object, chain);
        } else {
          ObjectChain chain;
          walkObject(top, chain);
        }
        // Shifts frames so that the first sample becomes frame 0: at 24 fps a start time of 0.5
        // gives an offset of -12. Without any sample time the offset keeps its value.
        if (startTime != kNoTime)
          frameOffset = float(-(double(fps) * startTime));
        if (sortByPath)
          std::stable_sort(voxels.begin(), voxels.end(), [](const auto &a, const auto &b) {
            // Byte order of the paths as signed characters.
            const std::string x = a->getFullName(), y = b->getFullName();
            return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(),
                                                [](char l, char r) { return static_cast<signed char>(l) < static_cast<signed char>(r); });
          });
        // The preview is appended after the sort, so it is the last voxel in either order. It is
        // added only if there is something to preview.
        if (!voxels.empty())
          voxels.push_back(std::make_unique<AlembicPreview>(this));
        // Meshes are numbered first, then hair, then particles. fillSetsData hands out shader
        // names in the same order, and the two must stay in step or names land on the wrong
        // material ids.
        for (uint32_t kind : {uint32_t(kVoxelMesh), uint32_t(kVoxelHair), uint32_t(kVoxelParticles)})
          numberObjects(kind);
        // Needs its own loop after the numbering of all kinds, because color set numbers start at
        // uvSetCount, which is final only then.
        for (uint32_t kind : {uint32_t(kVoxelMesh), uint32_t(kVoxelHair), uint32_t(kVoxelParticles)})
          collectColorSets(kind);
        fillSetsData();
        archiveRead = opened;
      }
    }
  } catch (const std::exception &) {
    close();
    return ErrorCode(kInit, -1, "Error reading Alembic archive for file \"%s\"!", name.c_str());
  }
  // If some kind was left out by readFlags, a file without voxels is no error, since it may hold
  // just the kinds that were not wanted.
  if (voxels.empty() && (readFlags & 7) == 7) {
    // A file of the other archive layout is no empty archive: the reader's
    // refusal says what to do about it.
    if (opened.isRefusedHdf5()) {
      ErrorCode cause("ZnAbc::IArchive", -2, "%s", opened.getErrorText().c_str());
      return ErrorCode::chain(cause, kInit, -2, "File \"%s\" is empty!", name.c_str());
    }
    return ErrorCode(kInit, -2, "File \"%s\" is empty!", name.c_str());
  }
  return {};
}

// The registration of the same tree has already refused hierarchies too deep
// and objects that contain themselves.
void AlembicMeshFile::walkObject(const IObject &object, ObjectChain &chain) {
  if (!object.valid())
    return;
  chain.push_back(object);
  addObjectVoxel(object, chain);
  for (size_t i = 0; i < object.getNumChildren(); ++i)
    walkObject(IObject(object, object.getChildHeader(i).getName()), chain);
  chain.pop_back();
}

// Creates the voxel for one object, widens the time range of the file and finds instances. Objects
// of other types, of kinds switched off in readFlags or without samples return early and take up
// no voxel index.
void AlembicMeshFile::addObjectVoxel(const IObject &object, ObjectChain &chain) {
  const MetaData &md = object.getHeader().getMetaData();
  const bool isMesh = IPolyMesh::matches(md), isSubD = ISubD::matches(md), isCurves = ICurves::matches(md),
             isPoints = IPoints::matches(md);
  if (!isMesh && !isSubD && !isCurves && !isPoints)
    return;
  // At least one sample is needed because index n - 1 is read below, and the upper limit keeps
  // that index within a 32-bit signed integer.
  auto inRange = [](size_t n) { return n >= 1 && n <= 2147483646u; };
  std::unique_ptr<AlembicVoxel> voxel;
  TimeSamplingPtr ts;
  size_t n = 0;
  // Bits of readFlags: 1 reads polygon meshes and subdivision surfaces, 2 curves and 4 points.
  if (readFlags & 1) {
    if (isMesh) {
      IPolyMesh mesh(object);
      n = mesh.valid() ? mesh.getSchema().getPositionsProperty().getNumSamples() : 0;
      if (!inRange(n))
        return;
      ts = mesh.getSchema().getTimeSampling();
      voxel = std::make_unique<AlembicMesh<IPolyMesh>>(this, mesh);
      ++numMeshObjects;
    } else if (isSubD) {
      ISubD subd(object);
      n = subd.valid() ? subd.getSchema().getNumSamples() : 0;
      if (!inRange(n))
        return;
      ts = subd.getSchema().getTimeSampling();
      voxel = std::make_unique<AlembicMesh<ISubD>>(this, subd);
      ++numMeshObjects;
    }
  }
  if (!voxel && (readFlags & 2) && isCurves) {
    ICurves curves(object);
    n = curves.valid() ? curves.getSchema().getPositionsProperty().getNumSamples() : 0;
    if (!inRange(n))
      return;
    ts = curves.getSchema().getPositionsProperty().getTimeSampling();
    voxel = std::make_unique<AlembicHair>(this, curves);
    ++numHairObjects;
  } else if (!voxel && (readFlags & 4) && isPoints) {
    IPoints points(object);
    n = points.valid() ? points.getSchema().getNumSamples() : 0;
    if (!inRange(n))
      return;
    ts = points.getSchema().getTimeSampling();
    auto p = std::make_unique<AlembicParticle>(this, points);
    p->setReadNormals(readParticleNormals);
    voxel = std::move(p);
    ++numParticleObjects;
  }
  if (!voxel)
    return;
  // The range covers all objects taken so far: samples of 0 to 1 s in one object and 0.5 to 3 s in
  // the next give 0 to 3 s.
  startTime = std::min(startTime, ts->getSampleTime(0));
  endTime = std::max(endTime, ts->getSampleTime(index_t(n - 1)));
  if (useTransforms)
    voxel->collectTransformChain(chain, startTime, endTime);
  if (useVisibility)
    widenTimeRangeByVisibility(object, startTime, endTime);
  // Objects with equal property hashes share geometry. The first one seen becomes the source, and
  // later ones point to it and are listed in its instanceVoxels. Hair can be excluded through
  // noHairInstancing.
  if (instancingMode && !(noHairInstancing && (voxel->getFlags() & kVoxelHair))) {
    Digest digest;
    if (object.getPropertiesHash(digest)) {
      const std::string key(reinterpret_cast<const char *>(digest.bytes), sizeof digest.bytes);
      auto it = instanceDigests.find(key);
      // The index this voxel is about to get, which holds because nothing is appended before the
      // push_back at the end.
      const int32_t k = int32_t(voxels.size());
      if (it != instanceDigests.end()) {
        voxel->instanceSource = it->second;
        voxel->extraFlags |= kVoxelInstance;
        voxels[size_t(it->second)]->instanceVoxels.push_back(k);
        voxels[size_t(it->second)]->extraFlags |= kVoxelInstanceSource;
      } else {
        instanceDigests.emplace(key, k);
      }
    }
  }
  voxels.push_back(std::move(voxel));
}

namespace {
// Gives an invalid property when the object has no "visible" property or one of another type, so
// callers test valid() before reading it.
ICharProperty visibilityProperty(const IObject &object) {
  ICompoundProperty props = object.getProperties();
  const PropertyHeader *h = props.getPropertyHeader("visible");
  if (!h || !ICharProperty::matches(*h, kNoMatching))
    return {};
  return ICharProperty(props, "visible", kNoMatching);
}
} // namespace

// Extends the range by the samples of the nearest "visible" property, starting at the object and
// going up through its parents. The search stops at the first valid property, even one without
// samples. The guard bounds the climb to kMaxWalkDepth steps.
void AlembicMeshFile::widenTimeRangeByVisibility(const IObject &object, double &start, double &end) {
  int guard = 0;
  for (IObject o = object; o.valid() && guard < kMaxWalkDepth; o = o.getParent(), ++guard) {
    ICharProperty vis = visibilityProperty(o);
    if (!vis.valid())
      continue;
    const size_t n = vis.getNumSamples();
    if (n > 0) {
      start = std::min(start, vis.getTimeSampling()->getSampleTime(0));
      end = std::max(end, vis.getTimeSampling()->getSampleTime(index_t(n - 1)));
    }
    return;
  }
}

// Climbs from the object to the top until a "visible" value decides: 0 hides, -1 defers to the
// parent, and other values show. If no ancestor decides, the object is visible.
int AlembicMeshFile::isObjectVisible(const IObject &object, const ISampleSelector &selector) {
  int guard = 0;
  for (IObject o = object; o.valid() && guard < kMaxWalkDepth; o = o.getParent(), ++guard) {
    // A property without samples has no value to read (the reader would
    // give 0, hiding the object): the parent decides.
    ICharProperty vis = visibilityProperty(o);
    if (vis.valid() && vis.getNumSamples() > 0) {
      const int8_t v = vis.getValue(selector);
      if (v != -1)
        return v != 0 ? 1 : 0;
    }
  }
  return 1;
}

// Only ever adds the hidden flag. A voxel that is already hidden stays so even if its object is
// visible at this time; setVoxelVisibility is what clears the flag. Voxels without an Alembic
// object are skipped.
void AlembicMeshFile::markHiddenObjects(double time) {
  const ISampleSelector selector(time, ISampleSelector::kFloorIndex);
  for (auto &v : voxels)
    if (!(v->extraFlags & kVoxelHidden) && v->getAlembicObject() && !isObjectVisible(*v->getAlembicObject(), selector))
      v->extraFlags |= kVoxelHidden;
}

// Gives each voxel of the kind a block of consecutive material ids and an object number. Counting
// from 0, a mesh with three face sets gets base 0 and the next mesh gets base 3. UV set names are
// collected once each, in order of first appearance.
void AlembicMeshFile::numberObjects(uint32_t kind) {
  for (auto &v : voxels) {
    const uint32_t flags = v->getFlags();
    if (!(flags & kind) || (flags & kVoxelPreview) || (instancingMode != 2 && (flags & kVoxelInstance)))
      continue;
    v->materialIdBase = materialIdCount;
    materialIdCount += v->getNumMaterialIds();
    v->objectIndex = ++objectCount;
    for (const std::string &name : v->uvSetNames)
      if (uvSetIndex.emplace(name, int(uvSetTable.size())).second)
        uvSetTable.push_back(name);
  }
  // Instances take the numbers of their source, so this has to follow the first loop, where the
  // sources were numbered. In mode 2 instances were numbered there like ordinary objects.
  if (instancingMode != 2)
    for (auto &v : voxels)
      if ((v->getFlags() & kind) && (v->getFlags() & kVoxelInstance) && v->instanceSource >= 0 &&
          size_t(v->instanceSource) < voxels.size()) {
        v->materialIdBase = voxels[size_t(v->instanceSource)]->materialIdBase;
        v->objectIndex = voxels[size_t(v->instanceSource)]->objectIndex;
      }
  uvSetCount = int32_t(uvSetTable.size());
}

void AlembicMeshFile::collectColorSets(uint32_t kind) {
  auto add = [&](const std::string &name) {
    // Color sets are numbered behind the UV sets: with 2 UV sets the first color set gets 2, the
    // second 3. A repeated name keeps its first number, because emplace then inserts nothing.
    if (colorSetIndex.emplace(name, uvSetCount + int(colorSetTable.size())).second)
      colorSetTable.push_back(name);
  };
  for (auto &v : voxels) {
    if (!(v->getFlags() & kind) || (v->getFlags() & kVoxelPreview))
      continue;
    for (int i = 0; i < v->getNumMapChannels(); ++i)
      add(v->getMapChannelName(i));
    // Face sets are listed as color sets with the prefix "set:", which tells them apart from a map
    // channel of the same plain name.
    if (alembicMode == 1 && useFaceSets)
      for (int i = 0; i < v->getNumFaceSets(); ++i)
        add("set:" + v->getFaceSetName(i));
  }
}

// Publishes the names of shaders, UV sets and color sets, and resolves each shader name if a
// mapper is present. It relies on the counts and tables filled by numberObjects and
// collectColorSets.
void AlembicMeshFile::fillSetsData() {
  int id = 0;
  auto nameOf = [&](const AlembicVoxel &v) { return useFullNames ? v.getFullName() : v.getName(); };
  // The same selection as in numberObjects: no preview, and no instances except in mode 2. A
  // difference between the two would shift all later shader ids.
  auto takesPart = [&](const AlembicVoxel &v, uint32_t kind) {
    return (v.getFlags() & kind) && !(v.getFlags() & kVoxelPreview) &&
           (instancingMode == 2 || !(v.getFlags() & kVoxelInstance));
  };
  for (auto &v : voxels) {
    if (!takesPart(*v, kVoxelMesh))
      continue;
    const std::string name = nameOf(*v);
    if (useFaceSets && v->getNumFaceSets() > 0) {
      // One name per face set. Face set "skin" of mesh "body" becomes "body/skin" with useFaceSets
      // 2 and "bodyskin" with other non-zero values.
      for (int i = 0; i < v->getNumFaceSets(); ++i)
        setsData.setShaderName(id++, (name + (useFaceSets == 2 ? "/" : "") + v->getFaceSetName(i)).c_str());
    } else {
      setsData.setShaderName(id++, name.c_str());
    }
  }
  for (uint32_t kind : {uint32_t(kVoxelHair), uint32_t(kVoxelParticles)})
    for (auto &v : voxels)
      if (takesPart(*v, kind))
        setsData.setShaderName(id++, nameOf(*v).c_str());
  setsData.createUVSetNames(uvSetCount);
  for (size_t j = 0; j < uvSetTable.size(); ++j)
    if (!uvSetTable[j].empty())
      setsData.setSetName(0, int(j), uvSetTable[j].c_str());
  // Names of type 1 are stored from index 0, without the uvSetCount offset that colorSetIndex
  // carries.
  setsData.setNumSets(1, int(colorSetTable.size()));
  for (size_t j = 0; j < colorSetTable.size(); ++j)
    setsData.setSetName(1, int(j), colorSetTable[j].c_str());
  shaderIds.clear();
  // One entry is pushed for each material id, with an empty resolution where no name exists, so
  // that resolveSet can index the list by id.
  if (shaderMapper)
    for (int32_t j = 0; j < materialIdCount; ++j) {
      const char *name = setsData.getSetName(kSetShader, j);
      shaderIds.push_back(name ? shaderMapper->resolveSetName(name) : SetResolution());
    }
}

// Frames and voxels ------------------------------------------------------------

int AlembicMeshFile::getNumFrames() {
  if (startTime == kNoTime || !(endTime >= startTime))
    return 1;
  // Huge or infinite ranges clamp instead of overflowing the count.
  const double frames = std::floor((endTime - startTime) * double(fps) + 0.5) + 1.0;
  if (!(frames >= 1.0))
    return 1;
  return frames >= 2147483647.0 ? 2147483647 : int(frames);
}

// Turns the current frame and a sub-frame code into an archive time and the length of one step,
// both in seconds. Without motion blur the sub-frame is ignored and a step is one frame.
void AlembicMeshFile::requestTime(uint32_t subFrame, double &time, float &step) const {
  const double start = startTime == kNoTime ? 0.0 : startTime;
  if (!motionBlur) {
    step = 1.0f / fps;
    time = start + double(step * currentFrame);
    return;
  }
  // The high 16 bits of subFrame hold the number of steps, with motionSteps standing in for 0, and
  // the low 16 bits hold the step index. For 0x00020001 at frame 10, 24 fps, shutter length 0.5
  // and center 0, n is 2 and k is 1, so the time is start + (10 - 0.25 + 0.25) / 24 and the step
  // is 0.5 / 48.
  const uint32_t n = (subFrame >> 16) ? (subFrame >> 16) : uint32_t(std::max(motionSteps, 1));
  const uint32_t k = subFrame & 0xFFFFu;
  const float L = shutterLength;
  time = start + (double(shutterCenter + currentFrame) - 0.5 * L + double(float(k) * L / float(n))) / fps;
  step = L / (fps * float(n));
}

// The current frame is part of the key, so voxelError finds the entry of an earlier getVoxelEx
// call only while currentFrame is unchanged.
uint64_t AlembicMeshFile::cacheKey(int index, uint32_t subFrame, float frame) {
  // Index, sub-frame and frame: a voxel built for one frame is never handed
  // out for another.
  uint32_t frameBits;
  std::memcpy(&frameBits, &frame, 4);
  uint64_t h = uint64_t(uint32_t(index)) * 0x9E3779B97F4A7C15ull;
  h ^= (uint64_t(subFrame) << 32 | frameBits) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
  return h;
}

// Writes the box for sub-frame 0 into the buffer, which must have room for a whole AlembicBox. A
// bad index or a read error gives the empty box.
float *AlembicMeshFile::getVoxelBBox(float *buffer, int index) {
  AlembicBox box = emptyAlembicBox();
  if (index >= 0 && size_t(index) < voxels.size()) {
    double time;
    float step;
    requestTime(0, time, step);
    std::lock_guard<std::recursive_mutex> lock(buildLock);
    try {
      box = voxels[size_t(index)]->getBBox(time, step);
    } catch (const std::exception &) {
      box = emptyAlembicBox();
    }
  }
  std::copy(box.begin(), box.end(), buffer);
  return buffer;
}

uint32_t AlembicMeshFile::getVoxelFlags(int index) {
  return index >= 0 && size_t(index) < voxels.size() ? voxels[size_t(index)]->getFlags() : 0;
}

// Gives the voxel for this index, sub-frame and current frame, building it on the first request.
// Each voxel obtained counts as one use and needs one releaseVoxel call. Null means a bad index or
// a failed build, and voxelError then tells the reason for the latter.
MeshVoxel *AlembicMeshFile::getVoxelEx(int index, uint32_t subFrame, uint64_t *memoryUsed, DecodeContext *) {
  if (index < 0 || size_t(index) >= voxels.size() || !voxels[size_t(index)])
    return nullptr;
  const uint64_t key = cacheKey(index, subFrame, currentFrame);
  VoxelHolder *holder = nullptr;
  cacheLock.lockRead();
  auto it = voxelCache.find(key);
  if (it != voxelCache.end())
    holder = it->second.get();
  cacheLock.unlockRead();
  if (!holder) {
    cacheLock.lockWrite();
    // Another thread may have added the entry between the two locks, so the slot is looked up
    // again and filled only if still empty. Holders stay in the map until close, which is why the
    // pointer can be used after unlocking.
    auto &slot = voxelCache[key];
    if (!slot)
      slot = std::make_unique<VoxelHolder>();
    holder = slot.get();
    cacheLock.unlockWrite();
  }
  // The state combines the kBuilt bit with a count of uses. Counting this use before anything else
  // stops releaseVoxel and setVoxelCaching from freeing the voxel, since both require the state to
  // be exactly kBuilt.
  const uint32_t previous = holder->state.fetch_add(1);
  uint64_t memory = 0;
  // Memory is reported to the request that builds the voxel or takes it from no uses to one.
  // Further users get 0, so a total summed by the caller counts each voxel once.
  if (previous == kBuilt) {
    memory = holder->voxel ? holder->voxel->getMemUsage() : 0;
  } else if (!(previous & kBuilt)) {
    std::lock_guard<std::recursive_mutex> lock(buildLock);
    // Checked again under the lock, because a second thread that waited here may find the voxel
    // already built by the first.
    if (!(holder->state.load() & kBuilt)) {
      double time;
      float step;
      requestTime(subFrame, time, step);
      MeshVoxel *voxel = nullptr;
      holder->error = ErrorCode();
      try {
        voxel = voxels[size_t(index)]->createVoxel(index, time, step);
      } catch (const std::bad_alloc &) {
        voxel = nullptr;
        holder->error = ErrorCode(kVoxelContext, -3, "Out of memory while reading Alembic object \"%s\" at time %g",
                                  voxels[size_t(index)]->getFullName().c_str(), time);
      } catch (const std::exception &e) {
        voxel = nullptr; // a damaged object gives no voxel, and says why
        holder->error = ErrorCode(kVoxelContext, -1, "Error reading Alembic object \"%s\" at time %g: %s",
                                  voxels[size_t(index)]->getFullName().c_str(), time, e.what());
      }
      // Checked after the build, because lost bytes do not show up as an exception: the voxel
      // looks complete but may hold wrong values.
      if (voxel && archiveRead.lostBytes()) {
        voxel->freeData();
        delete voxel; // built from values that read as zeros
        voxel = nullptr;
        holder->error = ErrorCode(kVoxelContext, -1,
                                  "Error reading Alembic object \"%s\" at time %g: the file lost bytes while it was read "
                                  "(it was truncated or replaced in place)",
                                  voxels[size_t(index)]->getFullName().c_str(), time);
      }
      holder->voxel = voxel;
      if (voxel) {
        voxel->timeSample = subFrame;
        voxel->caching = cachingEnabled != 0;
        memory = voxel->getMemUsage();
        // releaseVoxel looks the holder up by voxel pointer, so the entry must exist before the
        // voxel is handed out.
        cacheLock.lockWrite();
        holderOf[voxel] = holder;
        cacheLock.unlockWrite();
      }
      // Set last, after the voxel and the error are stored, because a thread that sees the bit
      // reads the holder without buildLock. A failed build sets it too, so later requests get null
      // at once instead of reading the object again.
      holder->state.fetch_or(kBuilt);
    }
  }
  if (memoryUsed)
    *memoryUsed = memory;
  return holder->voxel;
}

// Gives the stored error only if the entry exists and holds no voxel. In other cases, including a
// request never made, the result is a default ErrorCode.
ErrorCode AlembicMeshFile::voxelError(int index, uint32_t subFrame) {
  cacheLock.lockRead();
  auto it = voxelCache.find(cacheKey(index, subFrame, currentFrame));
  ErrorCode error = it != voxelCache.end() && !it->second->voxel ? it->second->error : ErrorCode();
  cacheLock.unlockRead();
  return error;
}

// Frees the voxel but leaves the state alone, so the caller has to reset it first. It changes
// holderOf and therefore needs cacheLock held for writing, as setVoxelCaching does.
void AlembicMeshFile::freeHolderVoxel(VoxelHolder &holder) {
  if (!holder.voxel)
    return;
  holderOf.erase(holder.voxel);
  holder.voxel->freeData();
  delete holder.voxel;
  holder.voxel = nullptr;
}

// Ends one use of a voxel. The memory is reported as freed when the last use ends, even if caching
// keeps the voxel, which mirrors the accounting in getVoxelEx. Null and unknown pointers report 0.
void AlembicMeshFile::releaseVoxel(MeshVoxel *voxel, uint64_t *memoryFreed) {
  uint64_t memory = 0;
  if (voxel) {
    cacheLock.lockRead();
    auto it = holderOf.find(voxel);
    VoxelHolder *holder = it == holderOf.end() ? nullptr : it->second;
    cacheLock.unlockRead();
    if (holder) {
      // Measured while this use still keeps the voxel alive.
      const uint64_t used = voxel->getMemUsage();
      const uint32_t previous = holder->state.fetch_sub(1);
      // A previous state of kBuilt + 1 means that exactly one use was left, namely this one.
      if (previous == kBuilt + 1)
        memory = used;
      uint32_t expected = kBuilt;
      // The exchange succeeds only if no new request has raised the count since the subtraction.
      // Resetting the state to 0 makes the next request build the voxel anew.
      if (previous == kBuilt + 1 && !cachingEnabled && holder->state.compare_exchange_strong(expected, 0)) {
        // A request that came in meanwhile may already be building a new
        // voxel for the holder (under the build lock): free only this one.
        std::lock_guard<std::recursive_mutex> lock(buildLock);
        cacheLock.lockWrite();
        holderOf.erase(voxel);
        if (holder->voxel == voxel)
          holder->voxel = nullptr;
        cacheLock.unlockWrite();
        voxel->freeData();
        delete voxel;
      }
    }
  }
  if (memoryFreed)
    *memoryFreed = memory;
}

// Turning caching off frees the voxels that nobody uses at once. Those still in use just lose
// their caching mark and are freed by releaseVoxel when their last use ends.
void AlembicMeshFile::setVoxelCaching(int on) {
  if (on == cachingEnabled)
    return;
  std::lock_guard<std::recursive_mutex> lock(buildLock);
  cacheLock.lockWrite();
  cachingEnabled = on;
  for (auto &entry : voxelCache) {
    VoxelHolder &h = *entry.second;
    uint32_t expected = kBuilt;
    // An exact match with kBuilt means built and without uses. The state goes to 0 before the
    // voxel is freed, so the holder can be built again later.
    if (!on && h.state.compare_exchange_strong(expected, 0)) {
      freeHolderVoxel(h);
    } else if (h.voxel) {
      std::lock_guard<std::mutex> lock(h.voxel->getLock());
      h.voxel->caching = on != 0;
    }
  }
  cacheLock.unlockWrite();
}

// Frees all cached voxels whatever their use count, so pointers from getVoxelEx are invalid
// afterwards. No lock is taken, so no other call may be running on this object.
void AlembicMeshFile::close() {
  for (auto &entry : voxelCache)
    if (entry.second->voxel) {
      entry.second->voxel->freeData();
      delete entry.second->voxel;
    }
  voxelCache.clear();
  holderOf.clear();
  voxels.clear();
  archiveRead = IArchive();
}

// Counts the primitives of one kind as shown, with instances counted through their source. A
// source of 100 triangles with three visible instances adds 400, or 300 if the source itself is
// hidden.
uint64_t AlembicMeshFile::countVisiblePrimitives(uint32_t kind, double time) {
  uint64_t total = 0;
  for (size_t j = 0; j < voxels.size(); ++j) {
    AlembicVoxel &v = *voxels[j];
    const uint32_t f = v.getFlags();
    // A hidden source is not skipped, because its visible instances still need its primitive
    // count.
    if (!(f & kind) || (f & kVoxelInstance) || (f & kVoxelPreview) ||
        ((f & kVoxelHidden) && !(f & kVoxelInstanceSource)))
      continue;
    const uint64_t n = uint64_t(std::max<int64_t>(0, v.getNumPrimitives(time)));
    if (!(f & kVoxelHidden))
      total += n;
    for (int32_t k : v.instanceVoxels)
      if (k >= 0 && size_t(k) < voxels.size() && !(voxels[size_t(k)]->getFlags() & kVoxelHidden))
        total += n;
  }
  return total;
}

uint32_t AlembicMeshFile::getTotalPrimitiveCount(uint32_t kindMask) {
  double time = startTime == kNoTime ? 0.0 : startTime;
  // With motion blur this is the opening of the shutter, the same time that requestTime gives for
  // step 0.
  time += motionBlur ? (double(shutterCenter + currentFrame) - 0.5 * shutterLength) / fps : double(currentFrame) / fps;
  std::lock_guard<std::recursive_mutex> lock(buildLock);
  uint64_t n = 0;
  // If reading throws, the kinds counted before that still make up the result.
  try {
    for (uint32_t kind : {uint32_t(kVoxelMesh), uint32_t(kVoxelHair), uint32_t(kVoxelParticles)})
      if (kindMask & kind)
        n += countVisiblePrimitives(kind, time);
  } catch (const std::exception &) {
  }
  // Totals beyond 32 bits clamp to the largest value instead of wrapping round.
  return uint32_t(std::min<uint64_t>(n, UINT32_MAX));
}

// Sets and names ----------------------------------------------------------------

int AlembicMeshFile::colorSetNumber(const std::string &name) const {
  auto it = colorSetIndex.find(name);
  return it == colorSetIndex.end() ? -1 : it->second;
}

int AlembicMeshFile::uvSetNumber(const std::string &name) const {
  auto it = uvSetIndex.find(name);
  return it == uvSetIndex.end() ? -1 : it->second;
}

// The list is empty without a shader mapper, so every id then gives an empty resolution, as does
// an id out of range.
SetResolution AlembicMeshFile::resolveSet(int setId) {
  if (setId < 0 || size_t(setId) >= shaderIds.size())
    return {};
  return {CharString(), shaderIds[size_t(setId)].value};
}

// UV sets come first, so a name used by both a UV set and a color set gives the UV set.
int AlembicMeshFile::findSetByName(const char *name) {
  const int i = getSetIndex(0, name);
  return i != -1 ? i : getSetIndex(1, name);
}

// Type 0 looks among the UV sets and type 1 among the color sets, whose numbers already include
// the uvSetCount offset. Unknown names, empty names and other types give -1.
int AlembicMeshFile::getSetIndex(int type, const char *name) {
  if (!name || !*name || (type != 0 && type != 1))
    return -1;
  const int n = type == 0 ? uvSetNumber(name) : colorSetNumber(name);
  return n;
}

// Settings ------------------------------------------------------------------------

void AlembicMeshFile::setSettings(MeshFileSettings *r) {
  if (!r)
    return;
  sortByPath = r->sortByPath;
  flipFlags = r->normalFlip;
  // frameOffset is computed when the archive is opened and again in setFps, so the caller receives
  // the value as it stands at this call.
  if (r->firstFrameOut)
    *r->firstFrameOut = frameOffset;
  // The version tells how much of the structure the caller filled in. Each field may be read only
  // from the version that introduced it, and older callers keep the present values of the rest.
  const uint32_t v = r->version;
  if (v >= 258)
    velocityAttrName = r->velocityAttrName ? r->velocityAttrName : "";
  if (v >= 259) {
    infoText = r->infoText;
    subdivideAllMeshes = r->subdivideAllMeshes;
    subdivision.scheme = r->reservedSubdivision;
    subdivision.level = r->subdivisionLevel;
    subdivision.mapBorderMode = r->preserveMapBordersMode;
    subdivision.preserveGeomBorders = r->preserveGeomBorders;
    subdivision.subdivideUVs = r->subdivideUVs;
  }
  if (v >= 260)
    instancingMode = r->instancingMode;
  if (v >= 261) {
    velocityMultiplier = r->velocityMultiplier;
    // A multiplier beyond 1 in either direction moves points further than their stored velocities
    // do, so the boxes are to be taken from the moved points.
    if (std::fabs(velocityMultiplier) > 1.0f)
      boundsFlags = 1;
  }
  if (v >= 262) {
    motionBlur = r->motionBlur, motionSteps = r->motionSteps;
    shutterLength = r->shutterLength, shutterCenter = r->shutterCenter;
  }
  if (v >= 263)
    noHairInstancing = r->noHairInstancing;
  if (v >= 264)
    alembicMode = r->alembicMode;
  if (v >= 265)
    velocityFromAttribute = r->velocityFromAttribute;
  if (v >= 272)
    readFlags = r->readFlags;
  if (v >= 273)
    useVisibility = r->useVisibility;
  if (v >= 274)
    readParticleNormals = r->readParticleNormals;
}

void AlembicMeshFile::setFps(float value) {
  fps = value;
  // Compares as floats to tell whether a start time is known. Before an archive is opened there is
  // none, and openAndWalk computes the offset later with the new rate.
  if (std::fabs(float(startTime) - float(kNoTime)) > 1e-6f)
    frameOffset = float(-(double(fps) * startTime));
}

void AlembicMeshFile::setSmoothNormals(int mode, float angle) {
  smoothNormals = mode;
  // Smoothing asked for without an angle smooths every vertex.
  smoothAngle = mode && angle <= 0.0f ? 180.0f : angle;
}

// Sets or clears the hidden flag of every voxel. Bit i lies in byte i / 8 at position i % 8, so
// voxel 10 reads bit 2 of byte 1. Voxels beyond the set, or all of them when it has no bits, count
// as shown.
void AlembicMeshFile::setVoxelVisibility(const MeshBitSet &bits) {
  double time = (startTime == kNoTime ? 0.0 : startTime) + double(currentFrame) / fps;
  const ISampleSelector selector(time);
  for (size_t i = 0; i < voxels.size(); ++i) {
    bool shown = !bits.bits || int64_t(i) >= bits.bitCount || int64_t(i / 8) >= bits.byteSize ||
                 (bits.bits[i / 8] >> (i % 8) & 1);
    // The archive can only hide a voxel further, never show one that the bit set hides. If reading
    // its visibility throws, the choice of the bit set stands.
    if (shown && useVisibility && voxels[i]->getAlembicObject()) {
      try {
        shown = isObjectVisible(*voxels[i]->getAlembicObject(), selector);
      } catch (const std::exception &) {
      }
    }
    if (shown)
      voxels[i]->extraFlags &= ~uint32_t(kVoxelHidden);
    else
      voxels[i]->extraFlags |= kVoxelHidden;
  }
}

void AlembicMeshFile::setIdMap(const Table<int32_t> &map) {
  indexRemap.assign(map.begin(), map.end());
}

// Without a map ids pass through unchanged. With one, ids outside it become 0: for the map {5, 7},
// id 1 gives 7 and id 2 gives 0.
int32_t AlembicMeshFile::mapId(int32_t i) {
  if (indexRemap.empty())
    return i;
  return i >= 0 && size_t(i) < indexRemap.size() ? indexRemap[size_t(i)] : 0;
}

// An index out of range gives a default pair, so callers need not know how many pairs were set.
NameIdPair AlembicMeshFile::getNameIdPair(int32_t index) {
  return index >= 0 && size_t(index) < namedValues.size() ? namedValues[size_t(index)] : NameIdPair();
}

void AlembicMeshFile::setNameIdPairs(const Table<NameIdPair> &pairs) {
  namedValues.assign(pairs.begin(), pairs.end());
}

} // namespace ZnUtils

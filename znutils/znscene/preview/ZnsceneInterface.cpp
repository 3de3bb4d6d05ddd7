/*
 * Turns a parsed scene into a list of voxels plus one preview voxel and hands them out by index. A
 * load drops the old voxels, fetches the description and picks nodes by mode: one named node, or a
 * walk over the visible top-level objects that expands instancers recursively into one voxel set.
 * Finalizing that set closes the load and fixes the positions used as indices. Channels are made
 * later, when a voxel, its box or its flags are requested, and the source of an instance is built
 * ahead of the instance.
 */
#include "znutils/znscene/preview/ZnsceneInterface.h"

#include <algorithm>
#include <cstring>

#include "znutils/core/ProgressCallback.h"
#include "znutils/znscene/preview/PreviewObjects.h"
#include "znutils/znscene/preview/PreviewVoxels.h"
#include "znutils/znscene/preview/ZnsceneDesc.h"

namespace ZnUtils {

using namespace Znscene::Preview;

// The two face limits start out different, 100000 and 10000; setPreviewFaces later sets both to
// one number.
ZnsceneInterface::ZnsceneInterface() {
  settings.limitPreviewFaces = 1;
  settings.faceSampling = 1;
  settings.previewFaces = 100000;
  settings.previewParticles = 10000;
  settings.word5 = 64;
  settings.previewFaceLimit = 10000;
  settings.keepUserAttributes = 1;
  settings.timeMode = 0;
  settings.log = nullptr;
  settings.decimationMode = 2;
  settings.previewFlags = 18;
}

// The preview voxel points at the voxel set, and the voxels point at nodes of the cached
// description, so users are destroyed before what they use.
ZnsceneInterface::~ZnsceneInterface() {
  previewVoxel_.reset();
  voxelSet_.clear();
  descCache_.clear();
}

void ZnsceneInterface::setPreviewFaces(int n) {
  settings.limitPreviewFaces = 1;
  settings.previewFaces = n;
  settings.previewFaceLimit = n;
  settings.timeMode = 0;
}

// The raw pointer is kept in three places and is not owned, so it must outlive its use by the
// voxels too, which log through their node's settings.
void ZnsceneInterface::setProgress(ProgressCallback *p) {
  progress_ = p;
  settings.log = p;
  descCache_.log = p;
}

ErrorCode ZnsceneInterface::load(double time) {
  time_ = time;
  // The old voxels hold raw node and geometry pointers, so they are dropped before the cache is
  // asked for a description; a failed read then leaves the source empty.
  previewVoxel_.reset();
  voxelSet_.clear();
  desc_ = descCache_.readScene(fileName, &settings);
  if (!desc_)
    return ErrorCode(nullptr, -1, "Failed to get the znscene file contents!");
  return selectNodes();
}

ErrorCode ZnsceneInterface::selectNodes() {
  if (mode == kModeNode) {
    // c_str() may be null, so both a null and an empty name are caught before strcmp sees them.
    if (!nodeName.c_str() || !*nodeName.c_str())
      return ErrorCode(nullptr, -1, "Node name is not set!");
    ZnsceneObjectNode *node = nullptr;
    // The first object node with this name wins; a later duplicate is not looked at.
    for (ZnsceneNodeBase *o : desc_->objects.items())
      if (o->getObjectType() == kObjectNode && std::strcmp(o->name(), nodeName.c_str()) == 0) {
        node = static_cast<ZnsceneObjectNode *>(o);
        break;
      }
    // A node that exists but has no geometry gets the same error as a missing one.
    if (!node || !node->geometry)
      return ErrorCode(nullptr, -1, "Node \"%s\" is not found!", nodeName.c_str());
    if (progress_)
      progress_->info("Found Node: \x1b[0;32m%s\x1b[0m [\x1b[0;33m%s\x1b[0m]", node->name(), node->geometry->name());
    // One node converts as a voxel without a name; only whole scenes name
    // their voxels after the top-level objects.
    auto voxel = std::make_unique<ZnsceneGeometryVoxel>(node, node->geometry, nullptr);
    voxelSet_.add(node->geometry, std::move(voxel));
    auto preview = std::make_unique<ZnscenePreviewVoxel>(node, node->geometry, &voxelSet_);
    preview->previewType = previewType;
    if (settings.limitPreviewFaces)
      preview->previewFaceLimit = settings.previewFaceLimit;
    previewVoxel_ = std::move(preview);
  } else if (mode == kModeWholeScene) {
    tooManyVoxels_ = false;
    for (ZnsceneNodeBase *o : desc_->objects.items()) {
      // The flag is raised deep inside the recursion, so it is tested before each further object
      // to end the walk early.
      if (tooManyVoxels_)
        break;
      if (!o->isVisible(time_))
        continue;
      CharString sceneName;
      o->getSceneName(sceneName);
      addObjectVoxels(o, identityTransform(), sceneName);
    }
    // A partial set is thrown away, and previewVoxel_ is still null here, so the source ends up as
    // if nothing had been loaded.
    if (tooManyVoxels_) {
      voxelSet_.clear();
      return ErrorCode(nullptr, -1, "The scene places more than %lld voxels; it is not converted.",
                       static_cast<long long>(maxVoxels));
    }
    // Made after the walk because addInstancerVoxels may set firstMaterial during it.
    auto preview = std::make_unique<ZnsceneWholeScenePreviewVoxel>(desc_, &voxelSet_);
    preview->maxItems = maxVoxels;
    preview->setMaterial(voxelSet_.firstMaterial);
    preview->previewType = previewType;
    previewVoxel_ = std::move(preview);
  }
  voxelSet_.finalize();
  return {};
}

// Adds what one object places under the transform t. The new voxel is returned just for a node
// with plain geometry; an instancer adds its voxels itself and gives null, so the caller does not
// put its own material or index on them.
ZnsceneVoxel *ZnsceneInterface::addObjectVoxels(ZnsceneNodeBase *object, const TraceTransform &t,
                                                const CharString &name) {
  if (object->getObjectType() == kObjectNode) {
    auto *node = static_cast<ZnsceneObjectNode *>(object);
    ZnsceneObjectDataBase *g = node->geometry;
    if (!g)
      return nullptr;
    // Tested before adding: with maxVoxels 3, three voxels fit and the next node with geometry
    // raises the flag.
    if (voxelSet_.size() >= maxVoxels) {
      tooManyVoxels_ = true;
      return nullptr;
    }
    if (!(g->getGeometryType() & (kGeomObjectInstancer | kGeomRayserverInstancer)) || !g->asInstancer()) {
      // Looked up before the new voxel joins the set, so that it cannot be found as its own
      // parent.
      ZnsceneVoxel *parent = voxelSet_.findByGeometry(g);
      auto voxel = std::make_unique<ZnsceneGeometryVoxel>(node, g, parent);
      // Holds just the placement from outside; build composes the node's world transform into it.
      // The instancer path below has no such later step and composes it at once.
      voxel->transform = t;
      voxel->name = name;
      voxelSet_.objectInfo(name.c_str());
      return voxelSet_.add(g, std::move(voxel));
    }
    addInstancerVoxels(g->asInstancer(), compose(t, node->getWorldTransform(time_)), name);
    return nullptr;
  }
  if (object->getObjectType() == kObjectInstancer && object->asInstancer())
    addInstancerVoxels(object->asInstancer(), t, name);
  return nullptr;
}

void ZnsceneInterface::addInstancerVoxels(ZnsceneInstancer *instancer, const TraceTransform &t,
                                          const CharString &name) {
  // expanding_ is the stack of instancers now being expanded. A placing B placing A is a cycle,
  // while A placed twice side by side is not, as it was popped in between.
  const bool cycle = std::find(expanding_.begin(), expanding_.end(), instancer) != expanding_.end();
  if (cycle || expanding_.size() >= size_t(kMaxPreviewDepth)) {
    if (progress_)
      progress_->error("ZunoScene: Instancer \"%s\" %s; its instances are left out.\n", instancer->fullName.c_str(),
                       cycle ? "places itself through its instances" : "lies more than 32 instancers deep");
    return;
  }
  // Every path from here on must reach the pop_back below, which is why the loop breaks instead of
  // returning.
  expanding_.push_back(instancer);
  std::vector<PreviewInstance> records;
  instancer->getInstancesAt(time_, records, false);
  for (const PreviewInstance &r : records) {
    if (tooManyVoxels_)
      break;
    if (!r.node)
      continue;
    if (r.node->getObjectType() == kObjectNode && !static_cast<ZnsceneObjectNode *>(r.node)->geometry)
      continue;
    ZnsceneVoxel *v = addObjectVoxels(r.node, compose(t, r.tm), name);
    if (!v)
      continue;
    // The material goes to the root of the parent chain and the first one stays, so instances
    // sharing a geometry also share its material.
    v->setMaterial(r.material);
    if (!voxelSet_.firstMaterial)
      voxelSet_.firstMaterial = r.material;
    v->instanceIndex = r.index;
  }
  expanding_.pop_back();
}

void ZnsceneInterface::printAvailableNodes() {
  if (mode != kModeList || !progress_ || !desc_)
    return;
  progress_->info("Available Node plugins:");
  for (ZnsceneNodeBase *o : desc_->objects.items())
    if (o->getObjectType() == kObjectNode && static_cast<ZnsceneObjectNode *>(o)->geometry)
      progress_->info("  %s", o->name());
}

int ZnsceneInterface::getNumVoxels() { return voxelSet_.size() + 1; }

// built is set last because a geometry voxel's build returns early when it is set and clears it
// while resetting.
void ZnsceneInterface::publish(ZnsceneVoxel *voxel) {
  if (voxel->built)
    return;
  voxel->build(time_);
  voxel->sortChannels();
  voxel->built = 1;
}

ZnsceneVoxel *ZnsceneInterface::getSceneVoxel(int index) {
  // An index equal to size() is valid and means the preview voxel: with 3 node voxels, 0 to 2 come
  // from the set and 3 is the preview.
  if (index < 0 || index > voxelSet_.size())
    return nullptr;
  ZnsceneVoxel *v = index == voxelSet_.size() ? previewVoxel_.get() : voxelSet_.voxels[size_t(index)].get();
  if (!v)
    return nullptr;
  // The source voxel of an instance: its index is its sorted position
  // (finalize), and its local box places the instance.
  if (ZnsceneVoxel *p = v->parent)
    publish(p);
  publish(v);
  v->index = index;
  return v;
}

// Gives a default box whatever the index; the overload with a buffer is the one that builds the
// voxel and reports its world box.
MeshBBox ZnsceneInterface::getVoxelBBox(int) { return MeshBBox(); }

float *ZnsceneInterface::getVoxelBBox(float *buffer, int index) {
  ZnsceneVoxel *v = getSceneVoxel(index);
  (v ? v->worldBox : MeshBBox()).toFloats(buffer);
  return buffer;
}

// Flags are filled in by build, so asking for them builds the channels as well.
uint32_t ZnsceneInterface::getVoxelFlags(int index) {
  ZnsceneVoxel *v = getSceneVoxel(index);
  return v ? v->flags : 0;
}

MeshVoxel *ZnsceneInterface::getVoxel(int index, uint64_t *) { return getSceneVoxel(index); }

// A null pointer or a voxel of another class fails the cast and is ignored. A released voxel has
// built cleared, so the next request builds it again.
void ZnsceneInterface::releaseVoxel(MeshVoxel *voxel, uint64_t *) {
  if (auto *v = dynamic_cast<ZnsceneVoxel *>(voxel))
    v->release();
}

} // namespace ZnUtils

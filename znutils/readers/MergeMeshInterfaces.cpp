/*
 * Presents several mesh readers as one: their mesh, hair and particle voxels follow one another,
 * and a single thinned-out preview voxel comes last. setCurrentFrame drives the work: it moves the
 * inputs to the time, lists their voxels in voxelRefs, lets mergeSets build the set and material
 * remaps, then buildPreview samples the input previews using those remaps. getVoxel later fetches
 * a voxel from its input and renumbers its materials and mapping channels in place with the same
 * tables. Voxels have to be asked for after setCurrentFrame and released before its next call,
 * because releaseVoxel finds the owning input through voxelRefs.
 */
#include "znutils/readers/MergeMeshInterfaces.h"

#include <algorithm>
#include <cstring>

#include "znutils/meshfile/MeshFormat.h"
#include "znutils/meshfile/MeshObjectInfo.h"
#include "znutils/meshfile/MeshSetsData.h"
#include "znutils/meshfile/VoxelBuilder.h"
#include "znutils/readers/FileFormatTypes.h"
#include "znutils/readers/PrtInterface.h"
#include "znutils/readers/ReaderSupport.h"

namespace ZnUtils {

namespace {
// Ids of the channels in which getVoxel expects one 4-byte material id per element.
constexpr uint16_t kHairMaterial = 21;
constexpr uint16_t kParticleMaterial = 35;

// The step that takes at most limit of total; 0 when nothing is taken.
int64_t stepFor(int64_t total, int64_t limit) {
  // A zero step also tells buildPreview to skip that kind of element, which keeps the modulo by
  // the step from dividing by zero.
  if (limit <= 0 || total <= 0)
    return 0;
  // Rounding up keeps the number taken within the limit: 10 elements with limit 4 give step 3 and
  // take 0, 3, 6 and 9, while rounding down would give step 2 and take five.
  return (total + limit - 1) / limit;
}
} // namespace

// Negative preview limits become 0, which leaves that kind out of the preview. The input pointers
// are copied out of the table, and with owns set freeMem deletes the readers themselves. The
// shader name map is shared with the caller, and mergeSets adds names to it when merging is on.
MergeMeshInterfaces::MergeMeshInterfaces(const Table<MeshInterface *> &inputTable, int faces,
                                         int hairs, int particles, int merge,
                                         ShaderNameMap &names, int mapChannelArg, bool owns)
    : maxPreviewFaces(std::max(0, faces)), maxPreviewHairs(std::max(0, hairs)),
      maxPreviewParticles(std::max(0, particles)), mergeShaders(merge), shaderNameMap(names),
      mapChannel(mapChannelArg), ownsInputs(owns) {
  ReaderSupport::emptyBox(bbox);
  for (int32_t i = 0; i < inputTable.count; ++i)
    inputs.push_back(inputTable.data[i]);
  // Both remap lists are indexed by input number and so need one entry per input before mergeSets
  // runs.
  setRemaps.resize(inputs.size());
  materialRemaps.resize(inputs.size());
}

MergeMeshInterfaces::~MergeMeshInterfaces() { freeMem(); }

// Clearing the pointers and the input list makes a repeated call harmless, since nothing is left
// to delete twice.
void MergeMeshInterfaces::freeMem() {
  if (previewVoxel) {
    previewVoxel->freeData();
    delete previewVoxel;
    previewVoxel = nullptr;
  }
  if (ownsInputs)
    for (MeshInterface *input : inputs)
      delete input;
  inputs.clear();
}

// Number of an input's first mapping channel, relative to the channel bases. A PrtInterface counts
// from 0, other readers from mapChannel; getVoxel needs this to find the channels before renaming
// them.
int32_t MergeMeshInterfaces::inputMapBase(size_t input) const {
  return dynamic_cast<PrtInterface *>(inputs[input]) ? 0 : mapChannel;
}

// The longest input sets the length; setCurrentFrame leaves the shorter ones out once the time
// passes their end.
int MergeMeshInterfaces::getNumFrames() {
  int frames = 0;
  for (MeshInterface *input : inputs)
    frames = std::max(frames, input->getNumFrames());
  return frames;
}

// Rebuilds all per-frame state. The order matters: the previews are collected first, mergeSets
// reads their set names and fills the remaps, and buildPreview applies those remaps.
void MergeMeshInterfaces::setCurrentFrame(float time) {
  ReaderSupport::emptyBox(bbox);
  voxelRefs.clear();
  std::vector<MeshVoxel *> previews(inputs.size(), nullptr);
  for (size_t k = 0; k < inputs.size(); ++k) {
    MeshInterface *input = inputs[k];
    // An input with one frame takes part at time 0.5 but not at 1.0. Written as a negated
    // less-than, the test also skips the input when the time is not a number.
    if (!(time < static_cast<float>(input->getNumFrames())))
      continue;
    input->setCurrentFrame(time);
    const int n = input->getNumVoxels();
    for (int j = 0; j < n; ++j) {
      const uint32_t flags = input->getVoxelFlags(j);
      if (flags & (kVoxelMesh | kVoxelHair | kVoxelParticles))
        voxelRefs.push_back({static_cast<int32_t>(k), j});
      else if ((flags & kVoxelPreview) && !previews[k])
        previews[k] = input->getVoxel(j, nullptr);
      float box[6];
      input->getVoxelBBox(box, j);
      // Growing by the two opposite corners covers the whole box; preview voxels count as well.
      ReaderSupport::growBox(bbox, box[0], box[1], box[2]);
      ReaderSupport::growBox(bbox, box[3], box[4], box[5]);
    }
  }
  mergeSets(previews);
  buildPreview(previews);
  for (size_t k = 0; k < inputs.size(); ++k)
    if (previews[k])
      inputs[k]->releaseVoxel(previews[k], nullptr);
}

// Gives sets of the same name one number across inputs. With UV sets "a", "b" in the first input
// and "b", "c" in the second, the remaps are {0, 1} and {1, 2}. The name tables are not cleared
// between frames, so a UV set keeps its number when an input drops out.
void MergeMeshInterfaces::mergeSets(const std::vector<MeshVoxel *> &previews) {
  std::vector<DefaultMeshSetsData> sets(inputs.size());
  std::vector<bool> hasSets(inputs.size(), false);
  for (size_t k = 0; k < inputs.size(); ++k)
    if (previews[k])
      if (MeshChannel *c = previews[k]->getChannel(kChSetsData))
        hasSets[k] = c->data && !sets[k].load(c->data, c->dataSize());
  const auto indexOf = [](std::unordered_map<std::string, int32_t> &map, std::vector<std::string> &names,
                          const char *name) {
    // A std::string must not be built from a null pointer.
    const std::string key = name ? name : "";
    auto it = map.find(key);
    if (it != map.end())
      return it->second;
    const int32_t index = static_cast<int32_t>(names.size());
    map.emplace(key, index);
    names.push_back(key);
    return index;
  };
  for (size_t k = 0; k < inputs.size(); ++k) {
    setRemaps[k].clear();
    if (!hasSets[k])
      continue;
    // Entries are pushed in the input's own order, UV sets before colour sets, so the position in
    // setRemaps[k] is the channel offset getVoxel looks up.
    const int u = sets[k].getNumSets(kSetUV);
    for (int i = 0; i < u; ++i)
      setRemaps[k].push_back(indexOf(uvSetIndices, uvSetNames, sets[k].getSetName(kSetUV, i)));
  }
  // Colour sets follow all UV sets in the merged numbering.
  const int32_t base = static_cast<int32_t>(uvSetNames.size());
  // This needs a second pass over the inputs, since base is final only after the UV sets of the
  // last input are known. With three UV names the first colour set gets number 3.
  for (size_t k = 0; k < inputs.size(); ++k) {
    if (!hasSets[k])
      continue;
    const int c = sets[k].getNumSets(kSetColor);
    for (int i = 0; i < c; ++i)
      setRemaps[k].push_back(base + indexOf(colorSetIndices, colorSetNames, sets[k].getSetName(kSetColor, i)));
  }
  if (!mergeShaders)
    mergedShaderNames.clear(); // rebuilt per frame, as the remap restarts at 0
  // Ids in the shared map may have gaps, so the count alone is not a free id: with ids 0 and 5 the
  // count is 2, but the next new shader gets 6.
  int32_t next = mergeShaders ? static_cast<int32_t>(shaderNameMap.getCount()) : 0;
  if (mergeShaders)
    for (auto it = shaderNameMap.begin(); it != shaderNameMap.end(); ++it)
      next = std::max(next, it.value() + 1);
  for (size_t k = 0; k < inputs.size(); ++k) {
    materialRemaps[k].clear();
    if (!hasSets[k])
      continue;
    // With merging on, a name already in the map reuses its id. With it off, every shader gets a
    // new id even if names repeat: ids 3 and 7 of the first input and 3 of the second become 0, 1
    // and 2.
    for (int32_t s : sets[k].getShaderIds()) {
      const char *name = sets[k].getSetName(kSetShader, s);
      const std::string key = name ? name : "";
      if (mergeShaders) {
        if (const int32_t *id = shaderNameMap.findValue(key.c_str())) {
          materialRemaps[k][s] = *id;
          continue;
        }
        // Stores the same value that the shared lines below put into the remap before next is
        // advanced.
        shaderNameMap.findOrInsert(key.c_str(), next);
      }
      mergedShaderNames.push_back(key);
      materialRemaps[k][s] = next++;
    }
  }
}

// The last index yields the merged preview, which this object owns; memoryUsed is not touched for
// it. Other indices are passed to the owning input, and the voxel it returns is changed in place.
MeshVoxel *MergeMeshInterfaces::getVoxel(int index, uint64_t *memoryUsed) {
  if (index == getNumVoxels() - 1)
    return previewVoxel;
  if (index < 0 || index >= getNumVoxels())
    return nullptr;
  const VoxelRef ref = voxelRefs[size_t(index)];
  const size_t k = size_t(ref.input);
  MeshVoxel *voxel = inputs[k]->getVoxel(ref.voxel, memoryUsed);
  if (!voxel)
    return nullptr;
  // releaseVoxel uses this merged index to find the input and the input's own index again.
  voxel->voxelIndex = index;
  const auto &materials = materialRemaps[k];
  // An id missing from the remap stays unchanged.
  const auto remapId = [&](int32_t &id) {
    auto it = materials.find(id);
    if (it != materials.end())
      id = it->second;
  };
  // The material id is the third integer of a 12-byte face record, hence the size check and the
  // offset of 2.
  if (MeshChannel *c = voxel->getChannel(kChFaceInfo); c && c->data && c->elementSize == 12)
    for (uint32_t i = 0; i < c->numElements; ++i)
      remapId(c->as<int32_t>()[i * 3 + 2]);
  for (uint16_t id : {kHairMaterial, kParticleMaterial})
    if (MeshChannel *c = voxel->getChannel(id); c && c->data && c->elementSize == 4)
      for (uint32_t i = 0; i < c->numElements; ++i)
        remapId(c->as<int32_t>()[i]);
  // All channels are found before any is renamed, so a renamed channel is
  // never mistaken for another set's.
  const auto &remap = setRemaps[k];
  const int32_t inBase = inputMapBase(k);
  std::vector<MeshChannel *> values(remap.size()), facesOf(remap.size());
  for (size_t s = 0; s < remap.size(); ++s) {
    const int32_t v = kChMapVertexBase + inBase + int32_t(s), f = kChMapFaceBase + inBase + int32_t(s);
    // The upper bounds keep a high set number from reaching into the next id range, where a vertex
    // lookup would find a face channel.
    values[s] = v < kChMapFaceBase ? voxel->getChannel(uint16_t(v)) : nullptr;
    facesOf[s] = f < kChDiskUVWBase ? voxel->getChannel(uint16_t(f)) : nullptr;
  }
  // With both bases 1 and remap {1, 0}, offsets 1 and 2 swap. Looking up the second set after
  // renaming the first would meet two channels with offset 2.
  for (size_t s = 0; s < remap.size(); ++s) {
    if (!values[s])
      continue;
    const int32_t n = remap[s];
    values[s]->channelId = uint16_t(kChMapVertexBase + mapChannel + n);
    // A set without its own face channel keeps its old dependency; otherwise the link and the face
    // channel must change together.
    if (facesOf[s]) {
      values[s]->dependsOnChannelId = uint16_t(kChMapFaceBase + mapChannel + n);
      facesOf[s]->channelId = uint16_t(kChMapFaceBase + mapChannel + n);
    }
  }
  // Renaming can break the id order, so the flag is reset before sorting.
  voxel->channelsSorted = 0;
  voxel->sortChannels();
  return voxel;
}

// The merged preview is deleted here, and getVoxel returns null for it until setCurrentFrame
// builds another. Any other voxel goes back to its input; one whose index is outside voxelRefs is
// ignored.
void MergeMeshInterfaces::releaseVoxel(MeshVoxel *voxel, uint64_t *memoryFreed) {
  if (!voxel)
    return;
  if (voxel == previewVoxel) {
    previewVoxel->freeData();
    delete previewVoxel;
    previewVoxel = nullptr;
    return;
  }
  const int index = voxel->voxelIndex;
  if (index < 0 || index >= static_cast<int>(voxelRefs.size()))
    return;
  const VoxelRef ref = voxelRefs[size_t(index)];
  // The input knows the voxel by its own index, so the merged one is undone before the call.
  voxel->voxelIndex = ref.voxel;
  inputs[size_t(ref.input)]->releaseVoxel(voxel, memoryFreed);
}

// An index outside voxelRefs, which includes the preview's, gets the box around all voxels of the
// frame.
float *MergeMeshInterfaces::getVoxelBBox(float *buffer, int index) {
  if (index >= 0 && index < static_cast<int>(voxelRefs.size())) {
    const VoxelRef ref = voxelRefs[size_t(index)];
    return inputs[size_t(ref.input)]->getVoxelBBox(buffer, ref.voxel);
  }
  ReaderSupport::copyBox(buffer, bbox);
  return buffer;
}

uint32_t MergeMeshInterfaces::getVoxelFlags(int index) {
  if (index >= 0 && index < static_cast<int>(voxelRefs.size())) {
    const VoxelRef ref = voxelRefs[size_t(index)];
    return inputs[size_t(ref.input)]->getVoxelFlags(ref.voxel);
  }
  return kVoxelPreview;
}

namespace {
// Appends the objects of an input's object-info channel with element
// ranges renumbered through elementMap and voxel ranges shifted.
void appendRenumbered(MeshObjectInfoTable &table, const MeshChannel *channel,
                      const std::vector<int32_t> &elementMap, int32_t voxelOffset) {
  if (!channel || !channel->data)
    return;
  MeshObjectInfoTable in;
  if (in.load(channel->data, channel->dataSize()))
    return;
  // elementMap holds, for each input element, the merged count before it was handled, plus one end
  // entry. If elements 0 and 3 of 5 are taken and 10 were there already, the map is 10, 11, 11,
  // 11, 12, 12: range 0 to 3 becomes 10 to 11, and 1 to 3 becomes empty. The clamp sends ends past
  // the list to the last entry.
  const auto mapped = [&](int32_t e) {
    if (elementMap.empty())
      return 0;
    return elementMap[size_t(std::clamp<int64_t>(e, 0, int64_t(elementMap.size()) - 1))];
  };
  for (int32_t i = 0; i < in.getNumObjects(); ++i) {
    MeshObjectInfo o = in.getObject(i);
    o.setPreviewRange(mapped(o.previewFirst), mapped(o.previewEnd));
    o.setVoxelRange(o.voxelFirst + voxelOffset, o.voxelEnd + voxelOffset);
    table.addObject(o);
  }
}
} // namespace

// Samples faces, strands and particles at a fixed step over all inputs together, so larger inputs
// contribute more. Any earlier preview is freed first.
void MergeMeshInterfaces::buildPreview(const std::vector<MeshVoxel *> &previews) {
  using namespace ReaderSupport;
  if (previewVoxel) {
    previewVoxel->freeData();
    delete previewVoxel;
    previewVoxel = nullptr;
  }
  int64_t totalFaces = 0, totalStrands = 0, totalParticles = 0;
  for (MeshVoxel *p : previews) {
    if (!p)
      continue;
    if (MeshChannel *c = p->getChannel(kChFaces))
      totalFaces += c->numElements;
    if (MeshChannel *c = p->getChannel(kChHairStrands))
      totalStrands += c->numElements;
    if (MeshChannel *c = p->getChannel(kChParticles))
      totalParticles += c->numElements;
  }
  const int64_t faceLimit = std::min<int64_t>(totalFaces, maxPreviewFaces);
  const int64_t strandLimit = std::min<int64_t>(totalStrands, maxPreviewHairs);
  const int64_t particleLimit = std::min<int64_t>(totalParticles, maxPreviewParticles);
  // For example, 5000 faces with a limit of 2000 give step 3 and at most 1667 preview faces.
  const int64_t faceStep = stepFor(totalFaces, faceLimit);
  const int64_t strandStep = stepFor(totalStrands, strandLimit);
  const int64_t particleStep = stepFor(totalParticles, particleLimit);

  std::vector<Vector> vertices, hairVertices, particlePositions;
  std::vector<FaceIndices> faces;
  std::vector<int32_t> faceInfos, strandCounts;
  MeshObjectInfoTable meshObjects, hairObjects, particleObjects;
  // These counters run on across inputs; restarting them for each one would take the first element
  // of every input and could exceed the limit.
  int64_t faceCounter = 0, strandCounter = 0, particleCounter = 0;
  int32_t voxelOffset = 0;
  for (size_t k = 0; k < inputs.size(); ++k) {
    MeshVoxel *p = previews[k];
    const int32_t offset = voxelOffset;
    voxelOffset += inputs[k]->getNumVoxels() - 1;
    if (!p)
      continue;
    const auto &materials = materialRemaps[k];
    const MeshChannel *pv = p->getChannel(kChVertices);
    // The face list is reached through the vertex channel's dependency, not by a fixed id.
    const MeshChannel *pf = pv ? p->getChannel(pv->dependsOnChannelId) : nullptr;
    if (faceStep && pv && pf && pv->data && pf->data && pf->elementSize == 12 && pv->elementSize == 12) {
      const Vector *pts = pv->as<Vector>();
      const FaceIndices *fs = pf->as<FaceIndices>();
      const MeshChannel *fi = p->getChannel(kChFaceInfo);
      // Face records are used only if they cover every face, so the copy below cannot read past
      // the channel.
      const bool infos = fi && fi->data && fi->elementSize == 12 && fi->numElements >= pf->numElements;
      std::vector<int32_t> elementMap;
      for (uint32_t f = 0; f < pf->numElements; ++f, ++faceCounter) {
        // Pushed before any skip, so the map has an entry even for faces that are left out.
        elementMap.push_back(static_cast<int32_t>(faces.size()));
        if (faceCounter % faceStep || static_cast<int64_t>(faces.size()) >= faceLimit)
          continue;
        bool inside = true;
        // One index out of range drops the whole face. The sign is tested first, as a negative
        // value would turn into a large unsigned one.
        for (int c = 0; c < 3; ++c)
          inside &= fs[f][c] >= 0 && uint32_t(fs[f][c]) < pv->numElements;
        if (!inside)
          continue;
        // Corners are not shared: each face taken adds three vertices of its own, so face 6 uses
        // 18, 19 and 20, and vertices of skipped faces are not carried along.
        const int32_t v = static_cast<int32_t>(vertices.size());
        for (int c = 0; c < 3; ++c)
          vertices.push_back(pts[fs[f][c]]);
        faces.push_back(FaceIndices{{v, v + 1, v + 2}});
        // Without face information of its own a face's record is zero.
        int32_t rec[3] = {0, 0, 0};
        if (infos) {
          std::memcpy(rec, fi->as<int32_t>() + f * 3, 12);
          if (auto it = materials.find(rec[2]); it != materials.end())
            rec[2] = it->second;
        }
        faceInfos.insert(faceInfos.end(), rec, rec + 3);
      }
      // The extra entry lets an object range that ends after the last face be mapped too.
      elementMap.push_back(static_cast<int32_t>(faces.size()));
      appendRenumbered(meshObjects, p->getChannel(kChMeshObjects), elementMap, offset);
    }
    const MeshChannel *hv = p->getChannel(kChHairVertices);
    const MeshChannel *hs = hv ? p->getChannel(hv->dependsOnChannelId) : nullptr;
    if (strandStep && hv && hs && hv->data && hs->data && hs->elementSize == 4) {
      const int32_t *counts = hs->as<int32_t>();
      std::vector<int32_t> elementMap;
      // Position of the current strand's first vertex, the sum of the counts before it. It must
      // advance for skipped strands too: with counts 4, 3, 5 and step 2, the strands taken start
      // at vertices 0 and 7.
      uint64_t first = 0;
      for (uint32_t s = 0; s < hs->numElements; ++s, ++strandCounter) {
        elementMap.push_back(static_cast<int32_t>(strandCounts.size()));
        const int64_t n = counts[s];
        // A negative count or one running past the vertices ends this input's hair, since the
        // start of every later strand depends on it.
        if (n < 0 || first + uint64_t(n) > hv->numElements)
          break;
        if (strandCounter % strandStep == 0 && static_cast<int64_t>(strandCounts.size()) < strandLimit) {
          hairVertices.insert(hairVertices.end(), hv->as<Vector>() + first, hv->as<Vector>() + first + n);
          strandCounts.push_back(int32_t(n));
        }
        first += uint64_t(n);
      }
      elementMap.push_back(static_cast<int32_t>(strandCounts.size()));
      appendRenumbered(hairObjects, p->getChannel(kChHairObjects), elementMap, offset);
    }
    const MeshChannel *pp = p->getChannel(kChParticles);
    if (particleStep && pp && pp->data && pp->elementSize == 12) {
      std::vector<int32_t> elementMap;
      for (uint32_t i = 0; i < pp->numElements; ++i, ++particleCounter) {
        elementMap.push_back(static_cast<int32_t>(particlePositions.size()));
        if (particleCounter % particleStep == 0 && static_cast<int64_t>(particlePositions.size()) < particleLimit)
          particlePositions.push_back(pp->as<Vector>()[i]);
      }
      elementMap.push_back(static_cast<int32_t>(particlePositions.size()));
      appendRenumbered(particleObjects, p->getChannel(kChParticleObjects), elementMap, offset);
    }
  }

  auto *voxel = new MeshVoxel();
  VoxelBuilder build(*voxel);
  if (totalFaces > 0) {
    build.copy(kChVertices, kChFaces, kChannelPerVertex, 12, vertices.size(), vertices.data());
    build.copy(kChFaces, 0, kChannelFaces, 12, faces.size(), faces.data());
    // faceInfos holds three integers per face, so the element count is the number of faces, not
    // the vector's size.
    build.copy(kChFaceInfo, 0, kChannelBlock, 12, faces.size(), faceInfos.data());
  }
  if (totalStrands > 0 && !hairVertices.empty()) {
    build.copy(kChHairVertices, kChHairStrands, kChannelPerVertex, 12, hairVertices.size(), hairVertices.data());
    build.copy(kChHairStrands, 0, kChannelFaces, 4, strandCounts.size(), strandCounts.data());
  }
  if (totalParticles > 0)
    build.copy(kChParticles, 0, kChannelPerParticle, 12, particlePositions.size(), particlePositions.data());
  const uint32_t numVoxels = uint32_t(getNumVoxels());
  // Writes a table only if it has objects. The preview sizes are those of the sampled lists,
  // matching the renumbered ranges.
  const auto table = [&](MeshObjectInfoTable &t, uint16_t id, size_t v, size_t prim) {
    if (!t.getNumObjects())
      return;
    t.setNumVoxels(numVoxels);
    t.setPreviewVertices(uint32_t(v));
    t.setPreviewPrimitives(uint32_t(prim));
    build.objectTable(t, id);
  };
  table(meshObjects, kChMeshObjects, vertices.size(), faces.size());
  table(hairObjects, kChHairObjects, hairVertices.size(), strandCounts.size());
  // Each particle is both vertex and primitive, so the same count is passed twice.
  table(particleObjects, kChParticleObjects, particlePositions.size(), particlePositions.size());

  DefaultMeshSetsData sets;
  // The names go in by merged number, in the order the remaps refer to.
  sets.setNumSets(kSetUV, int(uvSetNames.size()));
  for (size_t i = 0; i < uvSetNames.size(); ++i)
    sets.setSetName(kSetUV, int(i), uvSetNames[i].c_str());
  sets.setNumSets(kSetColor, int(colorSetNames.size()));
  for (size_t i = 0; i < colorSetNames.size(); ++i)
    sets.setSetName(kSetColor, int(i), colorSetNames[i].c_str());
  // Shaders are named by the merged ids they really have.
  if (mergeShaders) {
    for (auto it = shaderNameMap.begin(); it != shaderNameMap.end(); ++it)
      sets.setShaderName(it.value(), it.key());
  } else {
    // The position in the list is the id here, because mergeSets started at 0 and pushed one name
    // per id.
    for (size_t i = 0; i < mergedShaderNames.size(); ++i)
      sets.setShaderName(int(i), mergedShaderNames[i].c_str());
  }
  if (!uvSetNames.empty() || !colorSetNames.empty() || !sets.getShaderIds().empty())
    build.setsData(sets);
  // Handed over to previewVoxel, which owns it until releaseVoxel, freeMem or the next build
  // deletes it.
  voxel->voxelIndex = getNumVoxels() - 1;
  voxel->sortChannels();
  previewVoxel = voxel;
}

} // namespace ZnUtils

/*
 * Builds one voxel that stands for the whole file: a thinned, world-space copy of its meshes, hair
 * and particles, with tables that describe each object. createVoxel marks the objects hidden at
 * the time and then runs a pass per kind. Each pass first enters its objects in a table and stores
 * the table position in the voxel's objectInfoIndex, then loads source voxels through the file,
 * samples them once per visible occurrence and records the sampled range under that position. The
 * passes add their channels to one shared list, from which the voxel is made at the end.
 */
#include "znutils/alembic/AlembicPreview.h"

#include <cmath>
#include <memory>

#include "znutils/alembic/AlembicMeshFile.h"
#include "znutils/meshfile/FinitePositions.h"
#include "znutils/meshfile/MeshObjectInfo.h"
#include "znutils/meshfile/MeshVoxel.h"

namespace ZnUtils {

// Passed through the mesh pass and then the hair pass, so its records follow that order and are
// saved as a single channel.
struct UserAttributeTable {
  ObjectUserAttributes table;
};

namespace {

// A voxel of the file, released when the holder goes.
struct Loaded {
  AlembicMeshFile *file;
  MeshVoxel *voxel;
  // Requests the voxel at the file's current frame. The build may give none, so users test voxel
  // before reading channels.
  Loaded(AlembicMeshFile *f, int index) : file(f), voxel(f->getVoxel(index, nullptr)) {}
  ~Loaded() { file->releaseVoxel(voxel, nullptr); }
  // A copy would release the same voxel a second time.
  Loaded(const Loaded &) = delete;
  Loaded &operator=(const Loaded &) = delete;
};

// Takes the first 64-byte matrix of the channel. A null voxel, a missing channel or another
// element size gives the identity, so callers may pass a failed load.
TraceTransform transformOf(const MeshVoxel *v) {
  const MeshChannel *c = v ? v->getChannel(kChInstanceTransforms) : nullptr;
  TraceTransform t = identityTransform();
  if (c && c->data && c->elementSize == 64 && c->numElements >= 1)
    std::memcpy(&t, c->data, 64);
  return t;
}

// The entries are used as indices into the file's voxels. Unlike transformOf, this needs a
// non-null voxel; the passes check for that before they call it.
std::vector<int32_t> instanceList(const MeshVoxel *v) {
  const MeshChannel *c = v->getChannel(kChInstanceList);
  if (!c || !c->data || c->elementSize != 4)
    return {};
  return std::vector<int32_t>(c->as<int32_t>(), c->as<int32_t>() + c->numElements);
}

// Chooses the voxels whose geometry is loaded. Instances are left out because they are reached
// through the list of their source. A hidden source still qualifies, since its instances may be
// shown; each occurrence is tested for visibility later.
bool eligible(uint32_t flags, uint32_t kind) {
  return (flags & kind) && !(flags & kVoxelInstance) && (!(flags & kVoxelHidden) || (flags & kVoxelInstanceSource));
}

// Copies the material paths and string parameters of a voxel into a record. stringParamValues must
// have an entry for each name, as both are read with the same index.
ObjectAttributeRecord attributesOf(const AlembicVoxel &v, int voxelIndex) {
  ObjectAttributeRecord r;
  r.names = PtrArray<CharString>::allocate(int32_t(v.materialPaths.size()));
  // The loop is bounded by the allocated count as well as the source size, so an array that came
  // out shorter is not overrun.
  for (size_t i = 0; i < v.materialPaths.size() && int32_t(i) < r.names.count; ++i)
    r.names.data[i] = v.materialPaths[i].c_str();
  r.attributes = PtrArray<ObjectAttribute>::allocate(int32_t(v.stringParamNames.size()));
  for (size_t k = 0; k < v.stringParamNames.size() && int32_t(k) < r.attributes.count; ++k) {
    ObjectAttribute &a = r.attributes.data[k];
    a.name = v.stringParamNames[k].c_str();
    a.values = PtrArray<CharString>::allocate(int32_t(v.stringParamValues[k].size()));
    for (size_t j = 0; j < v.stringParamValues[k].size() && int32_t(j) < a.values.count; ++j)
      a.values.data[j] = v.stringParamValues[k][j].c_str();
    // This is the position in the file's voxel list, not the objectIndex that the info table uses.
    a.objectIndex = voxelIndex;
  }
  return r;
}

// Saves in two steps: a call without a buffer yields the size, then the channel of that size is
// filled. A nonzero result means failure, and a channel that could not be filled is taken off the
// list again.
void addObjectTable(ChannelList &list, MeshObjectInfoTable &table, uint16_t id) {
  uint32_t size = 0;
  if (table.save(nullptr, &size))
    return;
  MeshChannel *c = list.add(id, 0, kChannelBlock, 1, size);
  if (c && table.save(c->data, &size))
    list.dropLast();
}

} // namespace

// Joins the boxes of the other mesh, hair and particle voxels. Skipping itself keeps the call from
// recursing without end. The hidden flag is not tested here.
AlembicBox AlembicPreview::getBBox(double time, float step) {
  AlembicBox box = emptyAlembicBox();
  for (auto &v : meshFile->voxels)
    if (v.get() != this && (v->getFlags() & (kVoxelMesh | kVoxelHair | kVoxelParticles))) {
      const AlembicBox b = v->getBBox(time, step);
      // An empty box has its minimum above its maximum and must not be merged.
      if (b[0] <= b[3]) {
        growBox(box, b[0], b[1], b[2]);
        growBox(box, b[3], b[4], b[5]);
      }
    }
  return box;
}

void AlembicPreview::addMeshPreview(ChannelList &list, double time, UserAttributeTable &attributes) {
  AlembicMeshFile &file = *meshFile;
  MeshObjectInfoTable table;
  const int n = int(file.voxels.size());
  for (int j = 0; j < n; ++j) {
    AlembicVoxel &v = *file.voxels[size_t(j)];
    if (v.getFlags() & kVoxelPreview || !(v.getFlags() & kVoxelMesh))
      continue;
    MeshObjectInfo info(v.objectIndex, CharString((file.useFullNames ? v.getFullName() : v.getName()).c_str()));
    info.setVoxelRange(j, j + 1);
    // Read before addObject, so it is the position the object is about to take. The sampling loop
    // below finds its table entry by it.
    v.objectInfoIndex = table.getNumObjects();
    v.velocityFromAttribute = file.alembicMode == 1 ? file.velocityFromAttribute : 0;
    table.addObject(info);
    attributes.table.records.append(attributesOf(v, j));
  }
  std::vector<float> verts, uvs;
  std::vector<int32_t> tris;
  std::vector<uint32_t> infos;
  bool anyMap = false;
  // With a preview count of zero no geometry is sampled, but the object table is still written.
  const uint64_t total = file.previewFaces ? file.countVisiblePrimitives(kVoxelMesh, time) : 0;
  if (total) {
    const uint64_t budget = std::min<uint64_t>(uint64_t(file.previewFaces), total);
    // Keeps one face in every step. With 25000 visible faces and a budget of 10000 the ratio 2.5
    // rounds up to 3, so a mesh of 7 faces gives faces 0, 3 and 6.
    const uint64_t step = std::max<uint64_t>(1, uint64_t(std::ceil(float(total) / float(budget))));
    // Each occurrence starts again at face 0 and may so add one face more than its exact share.
    // One extra per object leaves room for that rounding, so late objects are not cut off.
    const uint64_t capacity = uint64_t(table.getNumObjects()) + budget;
    for (int j = 0; j < n; ++j) {
      if (!eligible(file.getVoxelFlags(j), kVoxelMesh))
        continue;
      Loaded src(&file, j);
      if (!src.voxel)
        continue;
      const MeshChannel *pv = src.voxel->getChannel(kChVertices);
      // The vertex channel names the face channel that indexes it.
      const MeshChannel *pf = pv ? src.voxel->getChannel(pv->dependsOnChannelId) : nullptr;
      const MeshChannel *pi = src.voxel->getChannel(kChFaceInfo);
      const MeshChannel *mv = src.voxel->getChannel(kChMapVertexBase);
      const MeshChannel *mf = src.voxel->getChannel(kChMapFaceBase);
      if (!pv || !pf || !pv->data || !pf->data || pv->elementSize != 12 || pf->elementSize != 12)
        continue;
      // The face number f indexes both face lists, so map coordinates are used only when the two
      // lists have the same length.
      const bool map = mv && mf && mv->data && mf->data && mf->numElements == pf->numElements;
      anyMap = anyMap || map;
      // The voxel itself comes first, then its instances. All of them are drawn from the geometry
      // loaded once here.
      std::vector<int32_t> occurrences{j};
      for (int32_t k : instanceList(src.voxel))
        occurrences.push_back(k);
      for (int32_t occ : occurrences) {
        if (occ < 0 || occ >= n || !file.isVoxelShown(occ))
          continue;
        TraceTransform world = transformOf(src.voxel);
        int32_t offset = 0;
        if (occ != j) {
          // The instance is loaded just for its transform and is released at the end of this
          // block.
          Loaded inst(&file, occ);
          world = transformOf(inst.voxel);
          // Moves the source's ids into the instance's own range: with bases 5 for the source and
          // 12 for the instance, the offset is 7 and id 6 becomes 13.
          if (file.instancingMode == 2)
            offset = file.voxels[size_t(occ)]->materialIdBase - file.voxels[size_t(j)]->materialIdBase;
        }
        const int32_t first = int32_t(tris.size() / 3);
        for (uint64_t f = 0; f < pf->numElements && tris.size() / 3 < capacity; f += step) {
          const int32_t *face = pf->as<int32_t>() + 3 * f;
          for (int c = 0; c < 3; ++c) {
            float w[3] = {0, 0, 0};
            // The unsigned comparison rejects negative indices along with those past the end. Such
            // a corner stays at the origin, which keeps three vertices per triangle.
            if (uint32_t(face[c]) < pv->numElements)
              transformPoint(world, pv->as<float>() + 3 * size_t(face[c]), w);
            verts.insert(verts.end(), w, w + 3);
            float uv[3] = {0, 0, 0};
            if (map) {
              const int32_t m = mf->as<int32_t>()[3 * f + uint64_t(c)];
              if (uint32_t(m) < mv->numElements && mv->elementSize >= 12)
                std::memcpy(uv, static_cast<const uint8_t *>(mv->data) + size_t(m) * mv->elementSize, 12);
            }
            uvs.insert(uvs.end(), uv, uv + 3);
            // Corners are not shared, so the index is just the running count: 0, 1, 2 for the
            // first triangle, 3, 4, 5 for the next.
            tris.push_back(int32_t(tris.size()));
          }
          // These values stand when the voxel has no info record for the face.
          uint32_t fi[3] = {0, 7, 0};
          if (pi && pi->data && pi->elementSize == 12 && f < pi->numElements)
            std::memcpy(fi, pi->as<uint32_t>() + 3 * f, 12);
          fi[2] += uint32_t(offset);
          infos.insert(infos.end(), fi, fi + 3);
        }
        // The range covers the sampled triangles from first up to, but not including, the current
        // count. The counts added are those of the full source mesh, so the table still tells the
        // real size of the object.
        const int32_t idx = file.voxels[size_t(occ)]->objectInfoIndex;
        if (idx >= 0 && idx < table.getNumObjects()) {
          table.getObject(idx).setPreviewRange(first, int32_t(tris.size() / 3));
          table.addCounts(idx, int32_t(pv->numElements), int32_t(pf->numElements));
        }
      }
    }
  }
  const size_t nt = tris.size() / 3;
  table.setPreviewVertices(uint32_t(3 * nt));
  table.setPreviewPrimitives(uint32_t(nt));
  table.setNumVoxels(uint32_t(n));
  if (nt) {
    list.addCopy(kChVertices, kChFaces, kChannelPerVertex, 12, 3 * nt, verts.data());
    list.addCopy(kChFaces, 0, kChannelFaces, 12, nt, tris.data());
    list.addCopy(kChFaceInfo, 0, kChannelPerFace, 12, nt, infos.data());
    // One mesh with map coordinates is enough to write the channels; corners of the others carry
    // zeros. The triangle list serves again as map faces because uvs grew in step with verts.
    if (anyMap) {
      list.addCopy(kChMapVertexBase, kChMapFaceBase, kChannelPerVertex, 12, 3 * nt, uvs.data());
      list.addCopy(kChMapFaceBase, 0, kChannelFaces, 12, nt, tris.data());
    }
  }
  addObjectTable(list, table, kChMeshObjects);
}

// Works as the mesh pass does, but thins by whole strands: a kept strand keeps all its points, so
// the budget bounds the strands and not the vertices.
void AlembicPreview::addHairPreview(ChannelList &list, double time, UserAttributeTable &attributes) {
  AlembicMeshFile &file = *meshFile;
  MeshObjectInfoTable table;
  const int n = int(file.voxels.size());
  for (int j = 0; j < n; ++j) {
    AlembicVoxel &v = *file.voxels[size_t(j)];
    if (!(v.getFlags() & kVoxelHair))
      continue;
    MeshObjectInfo info(v.objectIndex, CharString((file.useFullNames ? v.getFullName() : v.getName()).c_str()));
    info.setVoxelRange(j, j + 1);
    v.objectInfoIndex = table.getNumObjects();
    table.addObject(info);
    attributes.table.records.append(attributesOf(v, j));
  }
  std::vector<float> verts;
  std::vector<int32_t> strands;
  const uint64_t total = file.previewHairs ? file.countVisiblePrimitives(kVoxelHair, time) : 0;
  if (total) {
    const uint64_t budget = std::min<uint64_t>(uint64_t(file.previewHairs), total);
    const uint64_t step = std::max<uint64_t>(1, uint64_t(std::ceil(float(total) / float(budget))));
    const uint64_t capacity = uint64_t(table.getNumObjects()) + budget;
    for (int j = 0; j < n; ++j) {
      if (!eligible(file.getVoxelFlags(j), kVoxelHair))
        continue;
      Loaded src(&file, j);
      const MeshChannel *pv = src.voxel ? src.voxel->getChannel(kChHairVertices) : nullptr;
      const MeshChannel *ps = pv ? src.voxel->getChannel(pv->dependsOnChannelId) : nullptr;
      if (!pv || !ps || !pv->data || !ps->data || pv->elementSize != 12 || ps->elementSize != 4)
        continue;
      std::vector<int32_t> occurrences{j};
      for (int32_t k : instanceList(src.voxel))
        occurrences.push_back(k);
      for (int32_t occ : occurrences) {
        if (occ < 0 || occ >= n || !file.isVoxelShown(occ))
          continue;
        TraceTransform world = transformOf(src.voxel);
        if (occ != j) {
          Loaded inst(&file, occ);
          world = transformOf(inst.voxel);
        }
        const int32_t first = int32_t(strands.size());
        // Position of the current strand's first vertex. The strand channel holds only point
        // counts, so it has to be summed up along the way.
        uint64_t start = 0;
        for (uint64_t s = 0; s < ps->numElements; ++s) {
          // Going through uint32_t turns a negative count into a huge one, which the next test
          // catches; the 64-bit sum cannot wrap.
          const uint64_t c = uint32_t(ps->as<int32_t>()[s]);
          if (start + c > pv->numElements)
            break;
          if (s % step == 0 && strands.size() < capacity) {
            // A strand that the transform takes to a point that is not a
            // finite number is dropped, as the hair voxels drop theirs.
            const size_t mark = verts.size();
            // Points are appended while they are tested, so a strand that fails is undone by
            // cutting verts back to the mark. The counts in strands then still add up to the
            // vertices.
            bool finite = true;
            for (uint64_t k = 0; k < c && finite; ++k) {
              float w[3];
              transformPoint(world, pv->as<float>() + 3 * (start + k), w);
              finite = isFinitePosition(static_cast<const float *>(w));
              verts.insert(verts.end(), w, w + 3);
            }
            if (finite)
              strands.push_back(int32_t(c));
            else
              verts.resize(mark);
          }
          // Runs for skipped strands too, or the next strand would start at the wrong vertex.
          start += c;
        }
        const int32_t idx = file.voxels[size_t(occ)]->objectInfoIndex;
        if (idx >= 0 && idx < table.getNumObjects()) {
          table.getObject(idx).setPreviewRange(first, int32_t(strands.size()));
          table.addCounts(idx, int32_t(pv->numElements), int32_t(ps->numElements));
        }
      }
    }
  }
  table.setPreviewVertices(uint32_t(verts.size() / 3));
  table.setPreviewPrimitives(uint32_t(strands.size()));
  table.setNumVoxels(uint32_t(n));
  if (!strands.empty()) {
    list.addCopy(kChHairVertices, kChHairStrands, kChannelPerVertex, 12, verts.size() / 3, verts.data());
    list.addCopy(kChHairStrands, 0, kChannelFaces, 4, strands.size(), strands.data());
  }
  addObjectTable(list, table, kChHairObjects);
}

// Samples by a running number over all particles instead of a fixed step, and adds no attribute
// records.
void AlembicPreview::addParticlePreview(ChannelList &list, double time) {
  AlembicMeshFile &file = *meshFile;
  MeshObjectInfoTable table;
  const int n = int(file.voxels.size());
  for (int j = 0; j < n; ++j) {
    AlembicVoxel &v = *file.voxels[size_t(j)];
    if (!(v.getFlags() & kVoxelParticles))
      continue;
    MeshObjectInfo info(v.objectIndex, CharString((file.useFullNames ? v.getFullName() : v.getName()).c_str()));
    info.setVoxelRange(j, j + 1);
    v.objectInfoIndex = table.getNumObjects();
    table.addObject(info);
  }
  std::vector<float> pos, sizes;
  const uint64_t total = file.previewParticles ? file.countVisiblePrimitives(kVoxelParticles, time) : 0;
  if (total) {
    const uint64_t budget = std::min<uint64_t>(uint64_t(file.previewParticles), total);
    // Counts on across voxels and occurrences, which spreads the samples evenly over the whole
    // file rather than restarting in each object.
    uint64_t f = 0;
    for (int j = 0; j < n; ++j) {
      if (!eligible(file.getVoxelFlags(j), kVoxelParticles))
        continue;
      Loaded src(&file, j);
      const MeshChannel *pp = src.voxel ? src.voxel->getChannel(kChParticles) : nullptr;
      const MeshChannel *ps = src.voxel ? src.voxel->getChannel(31) : nullptr;
      if (!pp || !pp->data || pp->elementSize != 12)
        continue;
      std::vector<int32_t> occurrences{j};
      for (int32_t k : instanceList(src.voxel))
        occurrences.push_back(k);
      for (int32_t occ : occurrences) {
        if (occ < 0 || occ >= n || !file.isVoxelShown(occ))
          continue;
        TraceTransform world = transformOf(src.voxel);
        if (occ != j) {
          Loaded inst(&file, occ);
          world = transformOf(inst.voxel);
        }
        const int32_t first = int32_t(sizes.size());
        for (uint64_t p = 0; p < pp->numElements; ++p, ++f) {
          // A particle is kept where the scaled number reaches a new whole value. With a total of
          // 10 and a budget of 4, numbers 2, 4, 7 and 9 are kept. The size test caps the result
          // should more particles arrive than were counted.
          if ((budget * f) / total == (budget * (f + 1)) / total || sizes.size() >= budget)
            continue;
          float w[3];
          transformPoint(world, pp->as<float>() + 3 * p, w);
          if (!isFinitePosition(static_cast<const float *>(w))) // as the particle voxels drop theirs
            continue;
          pos.insert(pos.end(), w, w + 3);
          // Pushed for each kept position, so that both arrays stay parallel; a particle without
          // an entry in channel 31 gets 0.
          sizes.push_back(ps && ps->data && p < ps->numElements ? ps->as<float>()[p] : 0.0f);
        }
        const int32_t idx = file.voxels[size_t(occ)]->objectInfoIndex;
        if (idx >= 0 && idx < table.getNumObjects()) {
          table.getObject(idx).setPreviewRange(first, int32_t(sizes.size()));
          // A particle is both one vertex and one primitive, hence the same count twice.
          table.addCounts(idx, int32_t(pp->numElements), int32_t(pp->numElements));
        }
      }
    }
  }
  table.setPreviewVertices(uint32_t(sizes.size()));
  table.setPreviewPrimitives(uint32_t(sizes.size()));
  table.setNumVoxels(uint32_t(n));
  if (!sizes.empty()) {
    list.addCopy(kChParticles, 0, kChannelPerParticle, 12, sizes.size(), pos.data());
    list.addCopy(31, 0, kChannelPerParticle, 4, sizes.size(), sizes.data());
  }
  addObjectTable(list, table, kChParticleObjects);
}

// Runs the passes for the kinds the file has, then adds the channels that describe the file as a
// whole. A part that cannot be saved is left out and the voxel is still made.
MeshVoxel *AlembicPreview::createVoxel(int voxelIndex, double time, float) {
  AlembicMeshFile &file = *meshFile;
  // Holds the file's geometryOnly flag at 1 while the source voxels are requested and sets it to 0
  // on every way out.
  struct GeometryOnly {
    AlembicMeshFile &f;
    explicit GeometryOnly(AlembicMeshFile &file) : f(file) { f.geometryOnly = 1; }
    ~GeometryOnly() { f.geometryOnly = 0; }
  } scope(file);
  // Has to come before the passes, which count and choose voxels by their hidden flag at this
  // time.
  if (file.useVisibility)
    file.markHiddenObjects(time);
  ChannelList list;
  UserAttributeTable attributes;
  if (file.numMeshObjects)
    addMeshPreview(list, time, attributes);
  if (file.numHairObjects)
    addHairPreview(list, time, attributes);
  if (file.numParticleObjects)
    addParticlePreview(list, time);
  // Meshes and hair share one attributes channel.
  if (file.numMeshObjects || file.numHairObjects) {
    MeshChannel c;
    if (attributes.table.save(c))
      list.adopt(c);
  }
  uint32_t size = 0;
  // Zero means success here, while the attribute table and initString above and below report
  // success with a true value.
  if (!file.setsData.save(nullptr, &size)) {
    MeshChannel *c = list.add(kChSetsData, 0, kChannelSets, 1, size);
    if (c && file.setsData.save(c->data, &size))
      list.dropLast();
  }
  if (!file.infoText.empty()) {
    MeshChannel c;
    if (c.initString(kChExportInfo, file.infoText.c_str()))
      list.adopt(c);
  }
  // An offset within 0.001 of zero counts as none and gets no channel.
  if (std::fabs(file.frameOffset) > 0.001f)
    list.addCopy(kChFirstFrame, 0, kChannelBlock, 4, 1, &file.frameOffset);
  return list.makeVoxel(voxelIndex, file.fileData);
}

} // namespace ZnUtils

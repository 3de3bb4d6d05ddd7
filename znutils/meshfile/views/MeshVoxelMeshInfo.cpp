/*
 * Carries mesh data from a voxel's channel table into a view and back. Reading runs through
 * fillView, which checks element sizes and index ranges before it borrows channel data, unpacks
 * material ids and edge bits into arrays of the view's own, and then rebuilds the polygons from
 * them. An error anywhere on that path empties the view again. Writing copies the view's arrays
 * into a new channel table, adds the old block channels and hands the table to the voxel only
 * after the last allocation has succeeded. The copies must come first because the view's arrays
 * may still point into the old channels.
 */
#include "znutils/meshfile/views/MeshVoxelMeshInfo.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "znutils/meshfile/MeshFormat.h"
#include "znutils/meshfile/MeshVoxel.h"
#include "znutils/meshfile/views/TriangleGroups.h"

namespace ZnUtils {

namespace {

constexpr const char *kBuildContext = "buildFromVoxel";
constexpr const char *kWriteContext = "writeToVoxel";
constexpr uint32_t kVectorSize = 12;
constexpr uint32_t kTriangleSize = 12;
constexpr uint32_t kFaceInfoSize = 12;

// Checks nothing itself. The count is narrowed to int32 here, so the caller must have bounded it
// through checkArray or wordCount first.
template <class T> PtrArray<T> borrowChannel(const MeshChannel &c, int64_t count) {
  return PtrArray<T>::borrow(static_cast<T *>(c.data), int32_t(count));
}

/// Element count of a channel holding whole 4-byte words, or -1.
int64_t wordCount(const MeshChannel &c) {
  // The channel's element size plays no part: 8 bytes count as 2 words however they are divided,
  // and 10 bytes give -1. An empty channel may have a null pointer and counts as 0 words.
  const uint64_t bytes = c.dataSize();
  if (bytes % 4 != 0 || bytes / 4 > uint64_t(INT32_MAX) || (bytes && !c.data))
    return -1;
  return int64_t(bytes / 4);
}

// Has to pass before a channel's data is read as a typed array. `multiplier` is the number of
// int32 values per element: with 3, the largest accepted count is 715827882 elements, whose
// 2147483646 values still fit an int32 count. A channel without elements passes even when its data
// pointer is null.
ErrorCode checkArray(const MeshChannel &c, uint32_t elementSize, int64_t multiplier) {
  if (c.elementSize != elementSize)
    return ErrorCode(kBuildContext, -1, "Channel %u has elements of %u bytes, %u expected", unsigned(c.channelId),
                     unsigned(c.elementSize), unsigned(elementSize));
  if (int64_t(c.numElements) * multiplier > INT32_MAX)
    return ErrorCode(kBuildContext, -1, "Channel %u has too many elements (%u)", unsigned(c.channelId),
                     unsigned(c.numElements));
  if (c.numElements && !c.data)
    return ErrorCode(kBuildContext, -1, "Channel %u has no data", unsigned(c.channelId));
  return {};
}

// Relies on an earlier checkArray for the 12-byte element size and the non-null data. It stops at
// the first bad index and reports the triangle it belongs to, so index 7 is reported as face 2.
ErrorCode checkIndices(const MeshChannel &faces, int64_t numVerts) {
  const int32_t *p = static_cast<const int32_t *>(faces.data);
  const int64_t n = int64_t(faces.numElements) * 3;
  for (int64_t i = 0; i < n; ++i)
    if (p[i] < 0 || p[i] >= numVerts)
      return ErrorCode(kBuildContext, -1, "Face %lld of channel %u names vertex %d of %lld", (long long)(i / 3),
                       unsigned(faces.channelId), p[i], (long long)numVerts);
  return {};
}

// The same range test as checkIndices, for data that is dropped rather than refused. With n == 0
// it returns true without reading p, so an empty channel passes.
bool indicesInRange(const int32_t *p, int64_t n, int64_t numVerts) {
  for (int64_t i = 0; i < n; ++i)
    if (p[i] < 0 || p[i] >= numVerts)
      return false;
  return true;
}

// Unpacks records of three words: the low three bits of word 1 are the edge bits, word 2 is the
// material id, and word 0 is not read. Edge bits are packed ten faces to a word, so face 13 lands
// in word 1 at shift 9. They are merged with |=, which needs the array to arrive zeroed, and a
// face without a record keeps the material id it arrived with.
void readFaceInfo(MeshVoxelMeshInfo &view, const MeshChannel *info) {
  const int32_t numFaces = view.getNumFaces();
  int32_t *ids = view.materialIDs.data;
  int32_t *words = view.edgeVisibility.data;
  if (!info) {
    for (int32_t f = 0; f < numFaces; ++f)
      words[f / 10] |= 7 << (3 * (f % 10));
    return;
  }
  const int32_t *rec = static_cast<const int32_t *>(info->data);
  // Records past the last face are ignored, because both target arrays are sized for numFaces.
  const int32_t n = int32_t(std::min<int64_t>(info->numElements, numFaces));
  for (int32_t f = 0; f < n; ++f) {
    ids[f] = rec[3 * f + 2];
    words[f / 10] |= (rec[3 * f + 1] & 7) << (3 * (f % 10));
  }
  // Faces past a short face-information channel keep the defaults of a
  // mesh without one; hidden edges there would glue them to neighbours.
  for (int32_t f = n; f < numFaces; ++f)
    words[f / 10] |= 7 << (3 * (f % 10));
}

// Takes an index channel and its value channel together or not at all. If one is missing, either
// is not whole words, or an index lies outside the vertices, both arrays stay as they were and the
// build goes on without an error.
void takeCreasePair(PtrArray<int32_t> &indices, PtrArray<float> &values, const MeshChannel *ic,
                    const MeshChannel *vc, int64_t numVerts) {
  if (!ic || !vc)
    return;
  const int64_t ni = wordCount(*ic), nv = wordCount(*vc);
  if (ni < 0 || nv < 0 || !indicesInRange(static_cast<const int32_t *>(ic->data), ni, numVerts))
    return;
  indices = borrowChannel<int32_t>(*ic, ni);
  values = borrowChannel<float>(*vc, nv);
}

ErrorCode addMapChannels(MeshVoxelMeshInfo &view, MeshVoxel &voxel) {
  for (int32_t i = 0; i < voxel.numChannels; ++i) {
    const MeshChannel &c = voxel.channels[i];
    if (c.channelId <= kChMapVertexBase - 1 || c.channelId >= kChMapVertexBase + kMaxMapChannels)
      continue;
    if (ErrorCode e = checkArray(c, kVectorSize, 1))
      return e;
    // The dependency decides which triangles index these map vertices: channel 1 means the mesh's
    // own, another id a separate face channel. The indices are checked against the map vertex
    // count, not the mesh's, since the two may differ.
    const MeshChannel *fc = voxel.getChannel(c.dependsOnChannelId);
    if (!fc)
      return ErrorCode(kBuildContext, -1, "Map channel %u depends on missing channel %u", unsigned(c.channelId),
                       unsigned(c.dependsOnChannelId));
    if (ErrorCode e = checkArray(*fc, kTriangleSize, 3))
      return e;
    if (ErrorCode e = checkIndices(*fc, c.numElements))
      return e;
    MeshVoxelMapChannel *m = view.addMapChannel();
    if (!m)
      return ErrorCode(kBuildContext, -1, "Out of memory");
    m->channelIndex = c.channelId - kChMapVertexBase;
    m->verts = borrowChannel<Vector>(c, c.numElements);
    m->faces = borrowChannel<int32_t>(*fc, int64_t(fc->numElements) * 3);
    m->sharesMeshFaces = fc->channelId == kChFaces ? 1 : 0;
  }
  return {};
}

// Can return an error with the view half filled, which is why it is only reached through
// buildFromVoxel.
ErrorCode fillView(MeshVoxelMeshInfo &view, MeshVoxel &voxel) {
  const MeshChannel *vc = voxel.getChannel(kChVertices);
  const MeshChannel *fc = voxel.getChannel(kChFaces);
  if (!vc || !fc)
    return {};
  if (ErrorCode e = checkArray(*vc, kVectorSize, 1))
    return e;
  if (ErrorCode e = checkArray(*fc, kTriangleSize, 3))
    return e;
  if (ErrorCode e = checkIndices(*fc, vc->numElements))
    return e;
  const int64_t numVerts = vc->numElements;
  const int32_t numFaces = int32_t(fc->numElements);
  view.verts = borrowChannel<Vector>(*vc, numVerts);
  view.faces = borrowChannel<int32_t>(*fc, int64_t(numFaces) * 3);

  view.materialIDs = PtrArray<int32_t>::allocate(numFaces);
  // Room for 10 faces is two words although one would do. The extra word keeps the size above zero
  // for a mesh without faces, so an empty array below can only mean a failed allocation.
  view.edgeVisibility = PtrArray<int32_t>::allocate(numFaces / 10 + 1);
  if ((numFaces && view.materialIDs.empty()) || view.edgeVisibility.empty())
    return ErrorCode(kBuildContext, -1, "Out of memory");
  const MeshChannel *info = voxel.getChannel(kChFaceInfo);
  if (info)
    if (ErrorCode e = checkArray(*info, kFaceInfoSize, 3))
      return e;
  readFaceInfo(view, info);

  takeCreasePair(view.creaseEdges, view.creaseEdgeValues, voxel.getChannel(40), voxel.getChannel(41), numVerts);
  takeCreasePair(view.creaseVertices, view.creaseVertexValues, voxel.getChannel(42), voxel.getChannel(43), numVerts);

  if (ErrorCode e = addMapChannels(view, voxel))
    return e;
  if (const MeshChannel *vel = voxel.getChannel(kChVelocities)) {
    if (ErrorCode e = checkArray(*vel, kVectorSize, 1))
      return e;
    view.velocities = borrowChannel<Vector>(*vel, vel->numElements);
  }
  if (const MeshChannel *starts = voxel.getChannel(44)) {
    const int64_t n = wordCount(*starts);
    if (n < 0)
      return ErrorCode(kBuildContext, -1, "Channel 44 does not hold whole int32 values");
    view.polygonStarts = borrowChannel<int32_t>(*starts, n);
  }
  // Grouping reads the faces, the edge bits and the polygon starts through the view, so all three
  // must be in place by now.
  if (!buildTriangleGroups(view, view.polygons))
    return ErrorCode(kBuildContext, -1, "Polygons could not be rebuilt from the triangles");
  return {};
}

/// Appends a channel owning a copy of `bytes` bytes of `src`.
bool appendCopy(std::vector<MeshChannel> &table, uint32_t elementSize, uint32_t count, uint16_t id, uint16_t dep,
                uint32_t flags, const void *src) {
  MeshChannel c;
  if (!c.init(elementSize, count, id, dep, flags, 1))
    return false;
  // An empty array may come with a null `src`, which memcpy must not be given even for zero bytes.
  if (c.dataSize())
    std::memcpy(c.data, src, size_t(c.dataSize()));
  table.push_back(c);
  return true;
}

// Frees the data of every entry, so the table may hold only channels made for it. Channels still
// owned by the voxel have to be taken out first.
void freeAll(std::vector<MeshChannel> &table) {
  for (MeshChannel &c : table)
    c.freeData();
  table.clear();
}

/// A channel is stored as indexed by the mesh faces only while its faces
/// still equal them: one left unrefined beside a refined mesh keeps faces
/// of its own.
bool sameFaces(MeshVoxelMapChannel &m, MeshVoxelMeshInfo &view) {
  const int32_t n = view.faces.count;
  return m.faces.count == n && (n == 0 || m.faces.data == view.faces.data ||
                                std::memcmp(m.faces.data, view.faces.data, size_t(n) * sizeof(int32_t)) == 0);
}

// Leaves the voxel alone. When it returns false the table may already hold some channels, and the
// caller has to pass it to freeAll.
bool buildNewChannels(MeshVoxelMeshInfo &view, std::vector<MeshChannel> &table) {
  const uint32_t nv = uint32_t(view.getNumVerts());
  const uint32_t nf = uint32_t(view.getNumFaces());
  if (!appendCopy(table, kVectorSize, nv, kChVertices, kChFaces, kChannelOwnsData | kChannelPerVertex,
                  view.verts.data) ||
      !appendCopy(table, kTriangleSize, nf, kChFaces, kChVertices, kChannelOwnsData | kChannelFaces, view.faces.data))
    return false;

  MeshChannel info;
  if (!info.init(kFaceInfoSize, nf, kChFaceInfo, 0, kChannelOwnsData | kChannelPerFace, 1))
    return false;
  // Entered before it is filled, so that freeAll reaches its data if a later step fails. The entry
  // and `info` share one data pointer, so the writes through `rec` reach the table.
  table.push_back(info);
  int32_t *rec = info.as<int32_t>();
  for (uint32_t f = 0; f < nf; ++f) {
    int32_t bits = 0;
    // The view returns each bit at its packed position, 2048 for edge 2 of face 13. Testing it for
    // nonzero and setting bit e brings it back to 4, the form the record uses.
    for (int32_t e = 0; e < 3; ++e)
      if (view.getEdgeVisibility(int32_t(f), e))
        bits |= 1 << e;
    rec[3 * f] = 0;
    rec[3 * f + 1] = bits;
    rec[3 * f + 2] = view.materialIDs.count > int32_t(f) ? view.materialIDs[int32_t(f)] : 0;
  }

  MeshChannel normals;
  if (!normals.init(kVectorSize, nv, kChNormals, kChFaces, kChannelOwnsData | kChannelPerVertex, 1))
    return false;
  table.push_back(normals);
  if (nv) {
    // The counts differ here only if computeNormals could not allocate its array. Zeros are
    // written then instead of reading past a shorter one.
    if (view.normals.count == int32_t(nv))
      std::memcpy(normals.data, view.normals.data, size_t(normals.dataSize()));
    else
      std::memset(normals.data, 0, size_t(normals.dataSize()));
  }

  for (MeshVoxelMapChannel *m : view.mapChannels) {
    const uint16_t vid = uint16_t(kChMapVertexBase + m->channelIndex);
    const uint16_t fid = uint16_t(kChMapFaceBase + m->channelIndex);
    // The flag alone is not enough, since setFaces may have replaced the mesh triangles after the
    // build. Map channel 0 is then written as 1000 depending on its own 2000 instead of on channel
    // 1.
    const bool shares = m->sharesMeshFaces && sameFaces(*m, view);
    if (!appendCopy(table, kVectorSize, uint32_t(m->getNumVerts()), vid, shares ? uint16_t(kChFaces) : fid,
                    kChannelOwnsData | kChannelPerVertex, m->verts.data))
      return false;
    if (!shares &&
        !appendCopy(table, kTriangleSize, uint32_t(m->getNumFaces()), fid, 0, kChannelOwnsData | kChannelFaces,
                    m->faces.data))
      return false;
  }
  if (view.velocities.count == int32_t(nv) && nv &&
      !appendCopy(table, kVectorSize, nv, kChVelocities, kChFaces, kChannelOwnsData | kChannelPerVertex,
                  view.velocities.data))
    return false;
  return true;
}

} // namespace

MeshVoxelMeshInfo::~MeshVoxelMeshInfo() { freeMapChannels(); }

// Runs from clear() and again from the destructor, so the table must be empty after the deletes or
// the channels would be deleted twice.
void MeshVoxelMeshInfo::freeMapChannels() {
  for (MeshVoxelMapChannel *m : mapChannels)
    delete m;
  mapChannels.freeMem();
}

void MeshVoxelMeshInfo::clear() {
  freeMapChannels();
  polygons.clear();
  for (PtrArray<int32_t> *a : {&faces, &materialIDs, &edgeVisibility, &sourceFaces, &creaseEdges, &creaseVertices,
                               &polygonStarts})
    a->release();
  for (PtrArray<Vector> *a : {&verts, &normals, &velocities})
    a->release();
  creaseEdgeValues.release();
  creaseVertexValues.release();
}

MeshVoxelMapChannel *MeshVoxelMeshInfo::addMapChannel() {
  auto *m = new (std::nothrow) MeshVoxelMapChannel();
  if (m && !mapChannels.append(m)) {
    delete m;
    return nullptr;
  }
  return m;
}

// Nonzero means visible, but the value is the bit in place, so compare it with 0 and not with 1.
// Missing bits and a face or edge out of range count as visible, which keeps such triangles from
// being joined into polygons.
int32_t MeshVoxelMeshInfo::getEdgeVisibility(int32_t face, int32_t edge) {
  if (edgeVisibility.empty())
    return 1;
  const int32_t word = face / 10;
  if (face < 0 || word >= edgeVisibility.count || edge < 0 || edge > 2)
    return 1;
  return edgeVisibility[word] & (1 << (3 * (face % 10) + edge));
}

void MeshVoxelMeshInfo::computeNormals() {
  const int32_t nv = verts.count;
  normals = PtrArray<Vector>::allocate(nv);
  if (normals.count != nv)
    return;
  const int32_t nf = getNumFaces();
  for (int32_t f = 0; f < nf; ++f) {
    const int32_t a = faces[3 * f], b = faces[3 * f + 1], c = faces[3 * f + 2];
    const Vector &va = verts[a], &vb = verts[b], &vc = verts[c];
    const float ux = vb.x - va.x, uy = vb.y - va.y, uz = vb.z - va.z;
    const float wx = vc.x - va.x, wy = vc.y - va.y, wz = vc.z - va.z;
    // The cross product is left unnormalised: its length is twice the triangle's area, and that
    // gives the area weighting when the sums are made.
    const Vector n{uy * wz - uz * wy, uz * wx - ux * wz, ux * wy - uy * wx};
    for (int32_t v : {a, b, c}) {
      normals[v].x += n.x;
      normals[v].y += n.y;
      normals[v].z += n.z;
    }
  }
  for (Vector &n : normals) {
    const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (len > 0.0f) {
      const float inv = 1.0f / len;
      n.x *= inv;
      n.y *= inv;
      n.z *= inv;
    }
  }
}

ErrorCode buildFromVoxel(MeshVoxelMeshInfo &view, MeshVoxel &voxel) {
  ErrorCode e = fillView(view, voxel);
  // Releases whatever was borrowed or allocated before the error, so a caller never sees a partly
  // filled view.
  if (e)
    view.clear();
  return e;
}

ErrorCode writeToVoxel(MeshVoxelMeshInfo &view, MeshVoxel &voxel) {
  if (view.normals.count != view.getNumVerts())
    view.computeNormals();
  std::vector<MeshChannel> table;
  table.reserve(size_t(8 + 2 * view.mapChannels.count + voxel.numChannels));
  if (!buildNewChannels(view, table)) {
    freeAll(table);
    return ErrorCode(kWriteContext, -1, "Out of memory");
  }
  const PtrArray<int32_t> source = view.sourceFaces;
  if (!source.empty() && !appendCopy(table, 4, uint32_t(source.count), 56, 0, kChannelOwnsData | kChannelBlock,
                                     source.data)) {
    freeAll(table);
    return ErrorCode(kWriteContext, -1, "Out of memory");
  }
  // Block channels move over after the rewritten ones and before channel
  // 56; an old block channel whose id is written anew (the source faces of
  // an earlier run) is dropped, so the voxel never holds two of one id.
  auto carries = [&](const MeshChannel &c) {
    if (!(c.flags & kChannelBlock))
      return false;
    for (const MeshChannel &n : table)
      if (n.channelId == c.channelId)
        return false;
    return true;
  };
  // Gathered in a list of their own because `carries` scans `table`, which should hold only newly
  // written channels while the old ones are compared with it.
  std::vector<MeshChannel> carried;
  std::vector<int32_t> carriedIndex;
  for (int32_t i = 0; i < voxel.numChannels; ++i)
    if (carries(voxel.channels[i])) {
      carried.push_back(voxel.channels[i]);
      carriedIndex.push_back(i);
    }
  // Channel 56, when written, is the last entry, so the carried channels go in just before it.
  const size_t insertAt = source.empty() ? table.size() : table.size() - 1;
  table.insert(table.begin() + std::ptrdiff_t(insertAt), carried.begin(), carried.end());

  auto *fresh = new (std::nothrow) MeshChannel[table.size()];
  if (!fresh) {
    // The carried entries still belong to the voxel at this point. They must leave the table
    // before freeAll, or the unchanged voxel would be left with freed data.
    table.erase(table.begin() + std::ptrdiff_t(insertAt), table.begin() + std::ptrdiff_t(insertAt + carried.size()));
    freeAll(table);
    return ErrorCode(kWriteContext, -1, "Out of memory");
  }
  std::copy(table.begin(), table.end(), fresh);
  for (int32_t i : carriedIndex)
    voxel.channels[i].data = nullptr; // moved, not freed
  // The new table is in writing order, with the normals after the face information, so a voxel
  // that was sorted has to be sorted again.
  const bool wasSorted = voxel.channelsSorted != 0;
  voxel.adoptChannels(fresh, int32_t(table.size()));
  if (wasSorted)
    voxel.sortChannels();
  return {};
}

} // namespace ZnUtils

// Packed geometry refined per triangle for a view: triangles of different
// levels in one mesh, finer near the viewer, with vertices blended between
// levels so that detail changes smoothly.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "znutils/core/PStream.h"
#include "znutils/core/ByteOrder.h"
#include "znutils/core/SequenceST.h"
#include "znutils/meshfile/ChannelData.h"
#include "znutils/meshfile/MeshFormat.h"
#include "znutils/meshfile/MeshVoxel.h"
#include "znutils/meshfile/VoxelLoadDetail.h"

namespace ZnUtils {
namespace VoxelLoad {

namespace {

/// One table of a level: the decoded bytes of a channel.
struct LevelTable {
  std::vector<uint8_t> bytes;
  uint32_t elementSize = 0;
  uint32_t count = 0;
  bool present = false;

  // Word k of an element, without a bounds check. elementSize is the stride, so elements wider
  // than the words used also work: with 16-byte elements, word 1 of element 2 is at byte 36.
  uint32_t u32(size_t element, int k) const { return loadU32(bytes.data() + element * elementSize + 4 * k); }
  float f32(size_t element, int k) const { return loadF32(bytes.data() + element * elementSize + 4 * k); }
  const uint8_t *element(size_t i) const { return bytes.data() + i * elementSize; }
};

/// FIFO of 64-bit items (triangle index in the low half, -1 for a level
/// marker; packed corner values in the high half). Nodes come from blocks
/// of 1000 and go onto a free list when taken off, so a decode allocates a
/// block now and then instead of a node per item; the blocks go with the
/// queue.
class ItemQueue {
public:
  void push(uint64_t item) {
    Node *node = free_;
    if (node)
      free_ = node->next;
    else
      node = pool_.allocate(1);
    node->item = item;
    node->next = nullptr;
    if (tail_)
      tail_->next = node;
    else
      head_ = node;
    tail_ = node;
  }
  /// REQUIRES: !empty().
  uint64_t pop() {
    Node *node = head_;
    head_ = node->next;
    // Without this reset the next push would link its item behind a node that is already on the
    // free list.
    if (!head_)
      tail_ = nullptr;
    // Being on the free list changes the node's link but not its item, so the item can still be
    // returned below.
    node->next = free_;
    free_ = node;
    return node->item;
  }
  bool empty() const { return head_ == nullptr; }

private:
  struct Node {
    uint64_t item = 0;
    Node *next = nullptr;
  };
  SequenceST<Node> pool_{1000};
  Node *head_ = nullptr;
  Node *tail_ = nullptr;
  Node *free_ = nullptr;
};

struct V3 {
  float v[3];
};
V3 add(V3 a, V3 b) { return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2]}}; }
V3 scale(V3 a, float s) { return {{a.v[0] * s, a.v[1] * s, a.v[2] * s}}; }

// Holds the state of one decode. The stages pass their results on through the members and nothing
// resets these afterwards, so each decode needs a new object.
class Decoder {
public:
  Decoder(MeshVoxel &voxel, PStream *stream, const PositionMap &positions, int levels)
      : voxel_(voxel), stream_(stream), positions_(positions), N_(levels) {}

  /// Decodes the view into the voxel's base channels, stage by stage.
  ErrorCode run(StorageBlock &block, float lodScale, uint8_t decodeOption);

private:
  // Marks a map value in mapRemap_ that has no place in the output yet.
  static constexpr uint32_t kNotOutput = 0xFFFFFFFFu;

  void findChannels();
  ErrorCode loadLevelZero(LevelTable &detail);
  void queueCornerValues(const LevelTable &detail, float lodScale, uint8_t decodeOption);
  ErrorCode loadLevels();
  ErrorCode checkLevels();
  void prepareOutputs();
  void refine();
  void outputTriangle(uint32_t t, int C, const uint32_t *index, const uint32_t *normalIndex,
                      const uint32_t *mapIndex);
  void queueChildren(uint32_t t, int C, const uint32_t *index, const uint32_t *rawValue);
  ErrorCode writeOutputs(StorageBlock &block);

  /// Reads the stored data of channel `id` into `table`; `required` makes
  /// a missing channel an error.
  ErrorCode load(uint16_t id, LevelTable &table, uint32_t minElementSize, bool required);
  ErrorCode bad(const char *what) const {
    return ErrorCode(kContext, -1, "Packed voxel %d: %s", voxel_.voxelIndex, what);
  }
  /// Positions or normals: the per-level tables and the output rules.
  struct Stream3 {
    std::vector<LevelTable> level;     // tables of levels 0..D
    std::vector<LevelTable> faces;     // their faces (normal faces for normals)
    // Output elements in the order in which they were first visited; remap gives the place in here
    // of a source index and means something only where state is not 0.
    std::vector<V3> out;
    std::vector<uint32_t> remap;
    std::vector<uint8_t> state;        // 0 not output, 1 half built, 2 output
  };
  void visitCorners(Stream3 &s, const uint32_t *index, const float *value, const int *order, int C);
  V3 vertexAt(const Stream3 &s, int level, uint32_t i) const {
    const LevelTable &t = s.level[level];
    return {{t.f32(i, 0), t.f32(i, 1), t.f32(i, 2)}};
  }
  // Vertex numbers are shared between levels: index i names the same vertex wherever the table is
  // long enough to hold it. The level test comes first because tables past D_ are not loaded.
  bool exists(const Stream3 &s, int level, uint32_t i) const {
    return level <= D_ && i < s.level[level].count;
  }

  MeshVoxel &voxel_;
  PStream *stream_;
  const PositionMap &positions_;
  // Number of levels, the unrefined level 0 included.
  const int N_;
  // Deepest level loaded for this view, at most N_ - 1.
  int D_ = 0;
  Stream3 pos_, nrm_;
  bool hasNormals_ = false;
  bool hasInfo_ = false;
  bool hasMaps_ = false;
  uint16_t triangleId_ = 0;
  uint16_t normalFaceId_ = 0;
  ItemQueue queue_;
  std::vector<LevelTable> faceInfo_;
  std::vector<LevelTable> mapFaces_;
  std::vector<uint16_t> mapIds_;
  // One table per entry of mapIds_, in the same order. Unlike the faces, the map values do not
  // differ by level.
  std::vector<LevelTable> mapValues_;
  std::vector<uint32_t> mapRemap_;
  std::vector<std::vector<uint8_t>> mapOut_;
  std::vector<uint32_t> outFaces_, outNormalFaces_, outMapFaces_;
  std::vector<uint8_t> outInfo_;
};

// Seeks to the channel's stored data, reads it and copies it into the table, leaving the voxel's
// own record unchanged. A missing channel that is not required gives no error and an untouched
// table.
ErrorCode Decoder::load(uint16_t id, LevelTable &table, uint32_t minElementSize, bool required) {
  const MeshChannel *record = voxel_.getChannel(id);
  auto at = positions_.find(id);
  if (!record || at == positions_.end()) {
    if (required)
      return ErrorCode(kContext, -1, "Packed voxel lacks channel %u", id);
    return {};
  }
  if (record->elementSize < minElementSize)
    return ErrorCode(kContext, -1, "Packed channel %u has %u-byte elements", id, record->elementSize);
  // The read goes through a copy of the record without data or ownership, so that neither the read
  // nor freeData below touches the buffer the voxel's record holds.
  MeshChannel reading = *record;
  reading.data = nullptr;
  reading.flags &= ~uint32_t(kChannelOwnsData);
  if (ErrorCode err = stream_->Seek(static_cast<int64_t>(at->second)))
    return err;
  if (ErrorCode err = readChannelData(stream_, reading, false))
    return err;
  const auto *p = static_cast<const uint8_t *>(reading.data);
  table.bytes.assign(p, p + reading.dataSize());
  reading.freeData();
  table.elementSize = record->elementSize;
  table.count = record->numElements;
  table.present = true;
  return {};
}

// Gives each corner its place in the output on first use. A vertex that its level lacks is built
// as the midpoint of two reference corners, half from one triangle and half from the next one that
// uses it: references at x = 2 and x = 6 give 1, then 1 + 3 = 4. The first corner in order is the
// reference, so it is handled before the other two.
void Decoder::visitCorners(Stream3 &s, const uint32_t *index, const float *value, const int *order, int C) {
  (void)C;
  V3 ref{{0, 0, 0}};
  for (int n = 0; n < 3; ++n) {
    const int k = order[n];
    const uint32_t i = index[k];
    const float v = value[k];
    // The whole part of the value picks a level and the fraction blends towards the next one. A
    // value of 1.4 takes 0.6 of the level-1 position and 0.4 of the level-2 position.
    const int h = std::min(static_cast<int>(v), N_ - 1);
    const float f = v - std::trunc(v);
    const bool blend = f > 0.001f && h < N_ - 1 && exists(s, h + 1, i);
    if (s.state[i] == 0) {
      if (exists(s, h, i)) {
        V3 p = vertexAt(s, h, i);
        if (blend)
          p = add(scale(p, 1 - f), scale(vertexAt(s, h + 1, i), f));
        s.remap[i] = static_cast<uint32_t>(s.out.size());
        s.out.push_back(p);
        // State 2 is final. Later triangles reuse this position even if their values differ, so
        // triangles that share a vertex stay joined.
        s.state[i] = 2;
      } else if (n > 0) {
        s.remap[i] = static_cast<uint32_t>(s.out.size());
        // First half of the midpoint. State 1 makes the next visit add the other half, and the
        // blend waits until then because it needs the whole position.
        s.out.push_back(scale(ref, 0.5f));
        s.state[i] = 1;
      } else {
        // A reference corner that is new at a finer level has no coarser
        // position to start from: it takes the first level that has it.
        int level = h;
        while (level <= D_ && !exists(s, level, i))
          ++level;
        s.remap[i] = static_cast<uint32_t>(s.out.size());
        s.out.push_back(level <= D_ ? vertexAt(s, level, i) : V3{{0, 0, 0}});
        s.state[i] = 2;
      }
    } else if (s.state[i] == 1) {
      V3 &p = s.out[s.remap[i]];
      p = add(p, scale(ref, 0.5f));
      if (blend)
        p = add(scale(p, 1 - f), scale(vertexAt(s, h + 1, i), f));
      s.state[i] = 2;
    }
    if (n == 0)
      ref = s.out[s.remap[i]];
  }
}

// The order of the stages matters. The corner values decide D_, which says how many levels to
// load, and checkLevels must pass before refine, which uses the indices unchecked. The voxel's
// channels are replaced last, so an error in an earlier stage leaves them as they were.
ErrorCode Decoder::run(StorageBlock &block, float lodScale, uint8_t decodeOption) {
  findChannels();
  LevelTable detail;
  if (ErrorCode e = loadLevelZero(detail))
    return e;
  queueCornerValues(detail, lodScale, decodeOption);
  if (ErrorCode e = loadLevels())
    return e;
  if (ErrorCode e = checkLevels())
    return e;
  prepareOutputs();
  refine();
  return writeOutputs(block);
}

// Collects the channel ids that the later stages use. The voxel must have a vertex channel, as its
// record is used without a test. Ids 1000 to 1099 count as map channels.
void Decoder::findChannels() {
  triangleId_ = voxel_.getChannel(kChVertices)->dependsOnChannelId;
  const MeshChannel *normalRecord = voxel_.getChannel(kChNormals);
  hasNormals_ = normalRecord != nullptr;
  normalFaceId_ = normalRecord ? normalRecord->dependsOnChannelId : 0;
  hasInfo_ = voxel_.getChannel(kChFaceInfo) != nullptr;
  for (int32_t i = 0; i < voxel_.numChannels; ++i)
    if (voxel_.channels[i].channelId >= 1000 && voxel_.channels[i].channelId < 1100)
      mapIds_.push_back(voxel_.channels[i].channelId);
  hasMaps_ = !mapIds_.empty();
}

// Level 0 and the detail values.
ErrorCode Decoder::loadLevelZero(LevelTable &detail) {
  pos_.level.resize(1);
  pos_.faces.resize(1);
  if (ErrorCode e = load(kChVertices, pos_.level[0], 12, true))
    return e;
  if (ErrorCode e = load(triangleId_, pos_.faces[0], 12, true))
    return e;
  if (ErrorCode e = load(kChPackedFirst, detail, 4, true))
    return e;
  // Detail values are looked up by vertex index, so there must be one for each level-0 vertex.
  if (detail.count < pos_.level[0].count)
    return bad("fewer detail values than vertices");
  // Checked here and not left to checkLevels, because queueCornerValues reads vertices through
  // these indices before that stage runs.
  for (size_t t = 0; t < pos_.faces[0].count; ++t)
    for (int k = 0; k < 3; ++k)
      if (pos_.faces[0].u32(t, k) >= pos_.level[0].count)
        return bad("level-0 triangle index out of range");
  return {};
}

// Corner values for the view and the deepest level needed: every level-0
// triangle is queued with its three values.
void Decoder::queueCornerValues(const LevelTable &detail, float lodScale, uint8_t decodeOption) {
  DecodeContext *context = voxel_.decodeContext;
  float a = 0, b = 1, p[4] = {0, 0, 0, 0};
  context->getViewParameters(&a, &b, p, decodeOption);
  // Grows with the angle a / b and with lodScale, and divides the detail value below, so a larger
  // scale gives coarser triangles.
  const float viewScale = std::tan(a / b) * lodScale;
  int H = 0;
  for (uint32_t t = 0; t < pos_.faces[0].count; ++t) {
    uint32_t packed = 0;
    for (int k = 0; k < 3; ++k) {
      const uint32_t i = pos_.faces[0].u32(t, k);
      const V3 vtx = vertexAt(pos_, 0, i);
      const float dx = vtx.v[0] - p[0], dy = vtx.v[1] - p[1], dz = vtx.v[2] - p[2];
      // Detail over scaled distance: a detail of 8 at distance 2 with a scale of 2 gives 2, and
      // half the distance gives 4.
      float value = detail.f32(i, 0) / (std::sqrt(dx * dx + dy * dy + dz * dz) * viewScale);
      // Written as a negated test so that NaN, from zero detail at zero distance, enters too and
      // gets the finest value. Other detail at zero distance gives infinity, which the next line
      // caps at N_.
      if (!(value >= 0))
        value = value < 0 ? 0 : float(N_); // negative or a zero distance
      value = std::min(value, float(N_));
      const int whole = static_cast<int>(value);
      // A fraction needs the next level for blending: 1.5 asks for level 2. Fractions under 0.01
      // do not count, as the packed value is kept in hundredths.
      H = std::max(H, whole + (value - float(whole) >= 0.01f ? 1 : 0));
      // Three 10-bit fields hold the corner values in hundredths, corner 0 in the highest: 1.5 is
      // stored as 150. A field ends at 1023, so values up to N_ fit as long as there are no more
      // than ten levels.
      packed |= (static_cast<uint32_t>(value * 100) & 0x3FF) << (20 - 10 * k);
    }
    queue_.push(uint64_t(t) | uint64_t(packed) << 32);
  }
  // The marker that ends level 0. refine puts it back behind the children each time it comes up.
  queue_.push(0xFFFFFFFFull);
  D_ = std::min(N_ - 1, H);
}

// The level tables up to D.
ErrorCode Decoder::loadLevels() {
  // Growing the vectors keeps the level-0 tables that loadLevelZero has already filled.
  pos_.level.resize(size_t(D_) + 1);
  pos_.faces.resize(size_t(D_) + 1);
  faceInfo_.resize(size_t(D_) + 1);
  mapFaces_.resize(size_t(D_) + 1);
  if (hasNormals_) {
    nrm_.level.resize(size_t(D_) + 1);
    nrm_.faces.resize(size_t(D_) + 1);
    if (ErrorCode e = load(kChNormals, nrm_.level[0], 12, true))
      return e;
    if (ErrorCode e = load(normalFaceId_, nrm_.faces[0], 12, true))
      return e;
  }
  if (hasInfo_)
    if (ErrorCode e = load(kChFaceInfo, faceInfo_[0], 12, true))
      return e;
  if (hasMaps_) {
    mapValues_.resize(mapIds_.size());
    for (size_t m = 0; m < mapIds_.size(); ++m)
      if (ErrorCode e = load(mapIds_[m], mapValues_[m], 12, true))
        return e;
    // One map face table serves all map channels; its id is taken from the last of them.
    const uint16_t mapFaceId = voxel_.getChannel(mapIds_.back())->dependsOnChannelId;
    if (ErrorCode e = load(mapFaceId, mapFaces_[0], 12, true))
      return e;
  }
  // A level's channels have a fixed base id plus the level, so the positions of level 2 are
  // channel 30002 and its triangles channel 30066.
  for (int L = 1; L <= D_; ++L) {
    if (ErrorCode e = load(uint16_t(30000 + L), pos_.level[L], 12, true))
      return e;
    if (ErrorCode e = load(uint16_t(30064 + L), pos_.faces[L], 12, true))
      return e;
    // The children of triangle t are triangles 4t to 4t + 3 of the next level, so this keeps
    // queueChildren inside the table. Dividing the count avoids an overflow from multiplying the
    // other side.
    if (pos_.faces[L].count / 4 < pos_.faces[L - 1].count)
      return bad("a level has fewer than four children per triangle");
    if (hasNormals_) {
      if (ErrorCode e = load(uint16_t(30128 + L), nrm_.level[L], 12, true))
        return e;
      if (ErrorCode e = load(uint16_t(30192 + L), nrm_.faces[L], 12, true))
        return e;
    }
    if (hasInfo_)
      if (ErrorCode e = load(uint16_t(30256 + L), faceInfo_[L], 12, true))
        return e;
    if (hasMaps_)
      if (ErrorCode e = load(uint16_t(30640 + L), mapFaces_[L], 12, true))
        return e;
  }
  return {};
}

// Every index a triangle of a loaded level uses must lie in its tables.
ErrorCode Decoder::checkLevels() {
  auto checkFaces = [&](const std::vector<LevelTable> &faces, auto countAt, size_t faceCount, int L) {
    // The other face tables are read with the triangle number of the position faces, so each needs
    // at least that many entries.
    if (faces[L].count < faceCount)
      return false;
    for (size_t t = 0; t < faceCount; ++t)
      for (int k = 0; k < 3; ++k)
        if (faces[L].u32(t, k) >= countAt(L))
          return false;
    return true;
  };
  // Indices of each level are held against the deepest vertex table, not their own. visitCorners
  // can fill in a vertex that its level lacks, and remap and state have this size.
  const uint32_t vertsD = pos_.level[D_].count;
  for (int L = 0; L <= D_; ++L) {
    const size_t nt = pos_.faces[L].count;
    if (!checkFaces(pos_.faces, [&](int) { return vertsD; }, nt, L))
      return bad("triangle index out of range");
    if (hasNormals_ && !checkFaces(nrm_.faces, [&](int) { return nrm_.level[D_].count; }, nt, L))
      return bad("normal index out of range");
    if (hasInfo_ && faceInfo_[L].count < nt)
      return bad("face information missing");
    if (hasMaps_ && !checkFaces(mapFaces_, [&](int) { return mapValues_[0].count; }, nt, L))
      return bad("map index out of range");
  }
  // An index is checked against the first map channel and then used in all of them, so none may be
  // shorter than the first.
  for (const LevelTable &m : mapValues_)
    if (m.count < mapValues_[0].count)
      return bad("map channels of different sizes");
  return {};
}

// Output tables and remaps.
void Decoder::prepareOutputs() {
  // These sizes are the limits checkLevels tested the indices against, so the lookups in
  // visitCorners stay inside the vectors.
  const uint32_t vertsD = pos_.level[D_].count;
  pos_.remap.assign(vertsD, 0);
  pos_.state.assign(vertsD, 0);
  if (hasNormals_) {
    nrm_.remap.assign(nrm_.level[D_].count, 0);
    nrm_.state.assign(nrm_.level[D_].count, 0);
  }
  if (hasMaps_) {
    mapRemap_.assign(mapValues_[0].count, kNotOutput);
    mapOut_.resize(mapIds_.size());
  }
}

// Refinement: triangles leave the queue level by level (a marker separates
// the levels); each is output or replaced by its four children.
void Decoder::refine() {
  int C = 0;
  for (;;) {
    const uint64_t item = queue_.pop();
    // A triangle in the queue has the marker somewhere behind it, so the pop that empties the
    // queue took the marker, and no children were queued for a further level.
    if (queue_.empty())
      break;
    if (uint32_t(item) == 0xFFFFFFFFu) {
      // The children of the finished level are now in front, and the marker goes back behind them
      // to end the next level.
      ++C;
      queue_.push(item);
      continue;
    }
    const uint32_t t = uint32_t(item);
    const uint32_t raw = uint32_t(item >> 32);
    uint32_t rawValue[3];
    float value[3];
    int target = 0;
    for (int k = 0; k < 3; ++k) {
      rawValue[k] = (raw >> (20 - 10 * k)) & 0x3FF;
      float v = float(rawValue[k]) * 0.01f;
      // Values below 0.5 become 0 and those from 0.5 to 1 are stretched over 0 to 1, so 0.75
      // becomes 0.5. At 1 both rules agree, so the level does not jump there.
      v = v < 0.5f ? 0.0f : v < 1.0f ? 2.0f * (v - 0.5f) : v;
      value[k] = v;
      // The largest corner value decides, rounded up: corners of 0, 0.3 and 1.2 give a target of
      // 2.
      target = std::max(target, static_cast<int>(std::ceil(v)));
    }
    uint32_t index[3];
    for (int k = 0; k < 3; ++k)
      index[k] = pos_.faces[C].u32(t, k);
    int order[3] = {0, 1, 2};
    // Puts the lowest vertex number first as the reference corner. Tables are filled from index 0,
    // so the lowest number is the one most likely to exist at a coarse level.
    std::stable_sort(order, order + 3, [&](int x, int y) { return index[x] < index[y]; });
    visitCorners(pos_, index, value, order, C);
    uint32_t normalIndex[3] = {0, 0, 0};
    if (hasNormals_) {
      for (int k = 0; k < 3; ++k)
        normalIndex[k] = nrm_.faces[C].u32(t, k);
      // Normals use the order found for the positions, so the reference is the same corner of the
      // triangle in both streams.
      visitCorners(nrm_, normalIndex, value, order, C);
    }
    uint32_t mapIndex[3] = {0, 0, 0};
    if (hasMaps_)
      for (int k = 0; k < 3; ++k) {
        const uint32_t m = mapFaces_[C].u32(t, k);
        // Map values are copied whole on first use and not blended. All map channels grow together
        // here, so one remap serves them all and the size of the first gives the next free place.
        if (mapRemap_[m] == kNotOutput) {
          mapRemap_[m] = static_cast<uint32_t>(mapOut_[0].size() / 12);
          for (size_t c = 0; c < mapValues_.size(); ++c) {
            const uint8_t *src = mapValues_[c].element(m);
            mapOut_[c].insert(mapOut_[c].end(), src, src + 12);
          }
        }
        mapIndex[k] = mapRemap_[m];
      }

    // Children exist only for levels that were loaded.
    const bool refine = C < N_ - 1 && target > C && C + 1 <= D_;
    // A target of 2 splits a triangle at levels 0 and 1. Each child is judged again by its own
    // corner values, so children of one triangle can end at different levels.
    if (!refine) {
      outputTriangle(t, C, index, normalIndex, mapIndex);
      continue;
    }
    queueChildren(t, C, index, rawValue);
  }
}

// Needs visitCorners to have run for this triangle, which fills the remap entries read here. Face
// information comes from the triangle's own level.
void Decoder::outputTriangle(uint32_t t, int C, const uint32_t *index, const uint32_t *normalIndex,
                             const uint32_t *mapIndex) {
  for (int k = 0; k < 3; ++k)
    outFaces_.push_back(pos_.remap[index[k]]);
  if (hasInfo_) {
    const uint8_t *src = faceInfo_[C].element(t);
    outInfo_.insert(outInfo_.end(), src, src + 12);
  }
  if (hasNormals_)
    for (int k = 0; k < 3; ++k)
      outNormalFaces_.push_back(nrm_.remap[normalIndex[k]]);
  if (hasMaps_)
    for (int k = 0; k < 3; ++k)
      outMapFaces_.push_back(mapIndex[k]);
}

// The four children of triangle t of level C, with their corner values;
// corner children first.
void Decoder::queueChildren(uint32_t t, int C, const uint32_t *index, const uint32_t *rawValue) {
  const LevelTable &next = pos_.faces[C + 1];
  uint32_t sum[4][3] = {};
  int cornerOf[4] = {-1, -1, -1, -1};
  // Finds for each child the parent corner it contains, by comparing vertex numbers. A child made
  // up of new vertices keeps -1.
  for (int c = 0; c < 4; ++c)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k)
        if (next.u32(4 * size_t(t) + c, j) == index[k])
          cornerOf[c] = k;
  for (int c = 0; c < 4; ++c)
    for (int j = 0; j < 3; ++j) {
      const uint32_t vj = next.u32(4 * size_t(t) + c, j);
      int own = -1;
      for (int k = 0; k < 3; ++k)
        if (vj == index[k])
          own = k;
      // A vertex of the parent keeps its value unchanged.
      if (own >= 0) {
        sum[c][j] = rawValue[own];
        continue;
      }
      // A new vertex on an edge lies in the two corner children at the ends of that edge and takes
      // half of each corner's value: corners of 200 and 100 give 100 + 50 = 150.
      for (int d = 0; d < 4; ++d) {
        if (cornerOf[d] < 0)
          continue;
        for (int jj = 0; jj < 3; ++jj)
          if (next.u32(4 * size_t(t) + d, jj) == vj)
            sum[c][j] += rawValue[cornerOf[d]] / 2;
      }
    }
  // The first pass queues the children that hold a parent corner, the second the rest.
  // visitCorners then gets both halves of each edge midpoint before the middle child uses it as a
  // finished vertex.
  for (int pass = 0; pass < 2; ++pass)
    for (int c = 0; c < 4; ++c) {
      if ((cornerOf[c] >= 0) != (pass == 0))
        continue;
      uint32_t packed = 0;
      // The limit keeps a sum from spilling into the neighbouring field.
      for (int j = 0; j < 3; ++j)
        packed |= (std::min<uint32_t>(sum[c][j], 0x3FF) & 0x3FF) << (20 - 10 * j);
      queue_.push(uint64_t(4 * t + uint32_t(c)) | uint64_t(packed) << 32);
    }
}

// The outputs replace the base channels.
ErrorCode Decoder::writeOutputs(StorageBlock &block) {
  struct Output {
    uint16_t id;
    uint32_t elementSize;
    const void *data;
    size_t bytes;
  };
  // The entries point into the local byte vectors and the members, which must stay unchanged until
  // the copy loop at the end is done.
  std::vector<Output> outputs;
  std::vector<uint8_t> vertexBytes(pos_.out.size() * 12), normalBytes(nrm_.out.size() * 12);
  for (size_t i = 0; i < pos_.out.size(); ++i)
    for (int k = 0; k < 3; ++k)
      storeF32(vertexBytes.data() + 12 * i + 4 * k, pos_.out[i].v[k]);
  for (size_t i = 0; i < nrm_.out.size(); ++i)
    for (int k = 0; k < 3; ++k)
      storeF32(normalBytes.data() + 12 * i + 4 * k, nrm_.out[i].v[k]);
  auto indexBytes = [](const std::vector<uint32_t> &f) {
    std::vector<uint8_t> bytes(f.size() * 4);
    for (size_t i = 0; i < f.size(); ++i)
      storeU32(bytes.data() + 4 * i, f[i]);
    return bytes;
  };
  const std::vector<uint8_t> faceBytes = indexBytes(outFaces_), normalFaceBytes = indexBytes(outNormalFaces_),
                             mapFaceBytes = indexBytes(outMapFaces_);
  outputs.push_back({kChVertices, 12, vertexBytes.data(), vertexBytes.size()});
  outputs.push_back({triangleId_, 12, faceBytes.data(), faceBytes.size()});
  if (hasNormals_) {
    outputs.push_back({kChNormals, 12, normalBytes.data(), normalBytes.size()});
    outputs.push_back({normalFaceId_, 12, normalFaceBytes.data(), normalFaceBytes.size()});
  }
  if (hasInfo_)
    outputs.push_back({kChFaceInfo, 12, outInfo_.data(), outInfo_.size()});
  if (hasMaps_) {
    outputs.push_back({voxel_.getChannel(mapIds_.back())->dependsOnChannelId, 12, mapFaceBytes.data(),
                       mapFaceBytes.size()});
    for (size_t m = 0; m < mapIds_.size(); ++m)
      outputs.push_back({mapIds_[m], 12, mapOut_[m].data(), mapOut_[m].size()});
  }
  // The block has to know the total before it is allocated. The loop after that places the same
  // sizes in the same order.
  for (const Output &o : outputs)
    block.reserve(o.bytes);
  if (ErrorCode e = allocateBlock(voxel_, block))
    return e;
  for (const Output &o : outputs) {
    MeshChannel *c = voxel_.getChannel(o.id);
    if (!c)
      continue;
    c->freeData();
    // The new data lies in the block, so the channel must not be marked as its owner.
    c->flags &= ~uint32_t(kChannelOwnsData);
    c->elementSize = o.elementSize;
    c->numElements = static_cast<uint32_t>(o.bytes / o.elementSize);
    c->data = block.place(o.bytes);
    // An empty vector may return a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (o.bytes)
      std::memcpy(c->data, o.data, o.bytes);
  }
  return {};
}

} // namespace

// Refines a packed voxel for the view in its decode context, which must be set. levels counts
// level 0 and has to be from 1 to 10, because the packed corner values hold no more than 10.23.
ErrorCode decodePackedView(MeshVoxel &voxel, PStream *stream, const PositionMap &positions,
                           StorageBlock &block, int levels, float lodScale, uint8_t decodeOption) {
  Decoder decoder(voxel, stream, positions, levels);
  return decoder.run(block, lodScale, decodeOption);
}

} // namespace VoxelLoad
} // namespace ZnUtils

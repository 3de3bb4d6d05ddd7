/*
 * Joins the voxels of one kind into a single voxel and keeps the results in merged_, from which
 * the mesh source calls are served. Each source voxel is loaded, its channels are appended to byte
 * buffers keyed by channel id, and it is released before the next is loaded. Running primitive and
 * vertex counts place the data, shift triangle indices and tell how many zero elements stand in
 * for absent channels. A setKept filter takes effect only if set before mergeVoxels.
 */
#include "tessaconv/VoxelMerge.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "tessaconv/SplitGeometry.h"
#include "znutils/core/ProgressCallback.h"
#include "znutils/meshfile/MeshObjectInfo.h"

namespace ZnUtils {

using namespace Split;

namespace {

constexpr uint32_t kPerPrimitive = kChannelPerFace | kChannelPerStrand | kChannelPerParticle;
// Channels with one of these flags are padded to the primitive count; other merged channels are
// vertex channels and follow the channel named by dependsOnChannelId.
constexpr uint32_t kMergedGroups = kPerPrimitive | kChannelFaces | kChannelStrandCounts;
constexpr uint16_t kChHairVelocities = 17;
constexpr uint16_t kChParticleVelocities = 32;

// Raw bytes of one channel id gathered over the voxels, under the header of the first voxel that
// had it.
struct MergedChannel {
  MeshChannel header;
  std::vector<uint8_t> bytes;

  uint64_t count() const { return header.elementSize ? bytes.size() / header.elementSize : 0; }
  void zeroFillTo(uint64_t elements) {
    const uint64_t want = elements * header.elementSize;
    if (bytes.size() < want)
      bytes.resize(want, 0);
  }
  /// Appends the channel's data; returns the first appended byte.
  uint8_t *append(const MeshChannel &c) {
    // An offset, because the insert may move the buffer; the returned pointer holds only until the
    // buffer next grows.
    const size_t at = bytes.size();
    if (c.data)
      bytes.insert(bytes.end(), static_cast<const uint8_t *>(c.data),
                   static_cast<const uint8_t *>(c.data) + c.dataSize());
    return bytes.data() + at;
  }
};

/// How a channel's appended values change with the voxel's instance transform.
enum class Bake { None, Point, Vector, Normal };

struct Baking {
  InstanceTransform t{};
  InstanceTransform normalBasis{};
  bool active = false;

  void apply(Bake how, uint8_t *data, uint64_t count, uint32_t elementSize) const {
    // Fewer than 12 bytes cannot hold three floats; in larger elements only the first 12 bytes
    // change.
    if (!active || how == Bake::None || elementSize < 12)
      return;
    for (uint64_t i = 0; i < count; ++i) {
      uint8_t *p = data + i * elementSize;
      float v[3], out[3];
      loadVec3(p, v);
      if (how == Bake::Point)
        transformPoint(t, v, out);
      else
        transformVector(how == Bake::Normal ? normalBasis : t, v, out);
      std::memcpy(p, out, 12);
    }
  }
};

// out must not be a or b, since out[0] is written while a[0] and b[0] are still to be read.
void cross(const float *a, const float *b, float *out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// The normal basis is the cofactor matrix of the 3x3 part: the inverse transpose times the
// determinant, found without a division. Scaling x by 2 gives rows (1, 0, 0), (0, 2, 0), (0, 0,
// 2), so directions come out right but lengths do not stay 1.
Baking makeBaking(const MeshVoxel *voxel) {
  Baking b;
  b.active = voxel->getInstanceTransform(&b.t, 0.0f);
  if (!b.active)
    return b;
  float e[3], d[3], f[3];
  cross(b.t.m[1], b.t.m[2], e);
  cross(b.t.m[2], b.t.m[0], d);
  cross(b.t.m[0], b.t.m[1], f);
  const float det = f[0] * b.t.m[2][0] + f[1] * b.t.m[2][1] + f[2] * b.t.m[2][2];
  // The cofactors carry the determinant's sign; without this factor a mirroring transform would
  // turn the normals to the other side.
  const float sign = det >= 0.0f ? 1.0f : -1.0f;
  for (int k = 0; k < 3; ++k) {
    b.normalBasis.m[0][k] = sign * e[k];
    b.normalBasis.m[1][k] = sign * d[k];
    b.normalBasis.m[2][k] = sign * f[k];
  }
  return b;
}

Bake meshBake(uint16_t id) {
  switch (id) {
  case kChVertices:
    return Bake::Point;
  case kChNormals:
    return Bake::Normal;
  case kChVelocities:
    return Bake::Vector;
  default:
    return Bake::None;
  }
}

const char *kindWord(uint32_t kind) { return kind == kVoxelMesh ? "mesh" : kind == kVoxelHair ? "hair" : "particle"; }

/// The counting channel of a kind: triangles, strands or particles.
uint16_t countingChannel(uint32_t kind) {
  return kind == kVoxelMesh ? kChFaces : kind == kVoxelHair ? kChHairStrands : kChParticles;
}

} // namespace

float *VoxelMerge::getVoxelBBox(float *buffer, int index) {
  merged_[static_cast<size_t>(index)]->box.toFloats(buffer);
  return buffer;
}

// P and V are the counts before the current voxel and move on only once its channels are in. kind
// has to be one single kind: the flag test takes it as a mask, but the choice of counting channel
// compares it whole.
void VoxelMerge::mergeVoxels(uint32_t kind) {
  std::map<uint16_t, MergedChannel> records; // sorted by id
  const int n = source_->getNumVoxels();
  char text[64];
  std::snprintf(text, sizeof text, "Merging %s voxels", kindWord(kind));
  if (progress_) {
    progress_->setProgressText(text);
    progress_->setTotal(n);
    progress_->progressStart();
  }
  MeshBBox box;
  uint64_t P = 0, V = 0;
  // A channel is merged only while its element size stays that of its first record.
  auto recordFor = [&](const MeshChannel &c) -> MergedChannel * {
    // std::map never moves its entries, so a record pointer stays good while further ids are
    // added.
    auto [it, fresh] = records.try_emplace(c.channelId);
    if (fresh)
      copyHeader(c, it->second.header);
    return it->second.header.elementSize == c.elementSize && c.elementSize ? &it->second : nullptr;
  };

  for (int k = 0; k < n; ++k) {
    if (!(source_->getVoxelFlags(k) & kind) || (kept_ && kept_(k)))
      continue;
    MeshVoxel *voxel = source_->getVoxel(k, nullptr);
    if (!voxel)
      continue;
    const MeshChannel *counter = voxel->getChannel(countingChannel(kind));
    const MeshChannel *hairVertices = voxel->getChannel(kChHairVertices);
    if (!counter || (kind == kVoxelHair && !hairVertices)) { // nothing to count the voxel's primitives by
      source_->releaseVoxel(voxel, nullptr);
      continue;
    }
    const Baking baking = makeBaking(voxel);
    float b[6];
    source_->getVoxelBBox(b, k);
    box.extend(MeshBBox::fromFloats(b));
    const uint64_t p = counter->numElements;
    const uint64_t h = kind == kVoxelHair ? hairVertices->numElements : 0;

    auto appendVertexChannels = [&](const MeshChannel &C, uint64_t base, bool hair) {
      for (int32_t i = 0; i < voxel->numChannels; ++i) {
        const MeshChannel &L = voxel->channels[i];
        if (!(L.flags & kChannelPerVertex) || L.dependsOnChannelId != C.channelId)
          continue;
        // An element size unlike the first record's leaves this voxel's part out; a later fill
        // puts zeros in its place.
        MergedChannel *r = recordFor(L);
        if (!r)
          continue;
        r->zeroFillTo(base);
        uint8_t *at = r->append(L);
        const Bake how = hair ? (L.channelId == kChHairVertices     ? Bake::Point
                                 : L.channelId == kChHairVelocities ? Bake::Vector
                                                                    : Bake::None)
                              : meshBake(L.channelId);
        baking.apply(how, at, L.numElements, L.elementSize);
      }
    };

    for (int32_t i = 0; i < voxel->numChannels; ++i) {
      const MeshChannel &C = voxel->channels[i];
      if (!(C.flags & kMergedGroups))
        continue;
      if (C.flags & kPerPrimitive) {
        MergedChannel *r = recordFor(C);
        if (!r)
          continue;
        // Earlier voxels without this channel left a gap, which must be filled before this voxel's
        // elements follow.
        r->zeroFillTo(P);
        uint8_t *at = r->append(C);
        baking.apply(C.channelId == kChParticles            ? Bake::Point
                     : C.channelId == kChParticleVelocities ? Bake::Vector
                                                            : Bake::None,
                     at, C.numElements, C.elementSize);
      } else if (C.flags & kChannelFaces) {
        MergedChannel *r = C.elementSize >= 12 ? recordFor(C) : nullptr;
        if (!r)
          continue;
        // This voxel's vertices start at the largest count in the group, as a channel absent from
        // earlier voxels lags behind. With 8 positions and no texture coordinates so far, base is
        // 8 and the coordinates first get 8 zero elements. It has to be found before the append
        // raises the counts.
        uint64_t base = 0;
        for (int32_t j = 0; j < voxel->numChannels; ++j) {
          const MeshChannel &L = voxel->channels[j];
          if ((L.flags & kChannelPerVertex) && L.dependsOnChannelId == C.channelId)
            if (MergedChannel *lr = recordFor(L))
              base = std::max(base, lr->count());
        }
        appendVertexChannels(C, base, false);
        r->zeroFillTo(P);
        uint8_t *at = r->append(C);
        for (uint64_t e = 0; e < C.numElements; ++e)
          for (int q = 0; q < 3; ++q) {
            uint8_t *ip = at + e * C.elementSize + 4 * q;
            // Indices count from the voxel's own first vertex: with base 8, triangle (0, 1, 2)
            // becomes (8, 9, 10).
            const uint32_t v = loadIndex(ip, 0) + static_cast<uint32_t>(base);
            std::memcpy(ip, &v, 4);
          }
      } else if (C.flags & kChannelStrandCounts) {
        MergedChannel *r = recordFor(C);
        if (!r)
          continue;
        r->append(C);
        appendVertexChannels(C, V, true);
      }
    }
    source_->releaseVoxel(voxel, nullptr);
    P += p;
    V += h;
    if (progress_)
      progress_->setProgress(k);
  }

  // recordFor enters an id before checking its size, so a first element size of 0 leaves an empty
  // record behind.
  std::erase_if(records, [](const auto &entry) { return entry.second.header.elementSize == 0; });
  if (records.empty()) {
    if (progress_)
      progress_->info("No %s voxels found!", kindWord(kind));
    return;
  }
  if (progress_)
    progress_->progressEnd();

  // Final vertex counts: every vertex channel reaches its group's count.
  std::map<uint16_t, uint64_t> vertexTotal;
  for (auto &[id, r] : records) {
    if (!(r.header.flags & kChannelPerVertex) || (r.header.flags & kMergedGroups))
      continue;
    auto link = records.find(r.header.dependsOnChannelId);
    if (link == records.end())
      continue;
    uint64_t &total = vertexTotal[r.header.dependsOnChannelId];
    // The last voxels may have lacked a channel, so the longest channel of the group sets the mesh
    // total; for hair, V already counts the vertices.
    total = (link->second.header.flags & kChannelStrandCounts) ? V : std::max(total, r.count());
  }

  auto merged = std::make_unique<MergedVoxel>();
  merged->box = box;
  merged->flags = kind;
  MeshVoxel &out = merged->voxel;
  if (!out.allocateChannels(static_cast<int32_t>(records.size())))
    throw std::bad_alloc();
  int32_t c = 0;
  for (auto &[id, r] : records) {
    if (r.header.flags & kMergedGroups)
      r.zeroFillTo(P);
    else if (auto total = vertexTotal.find(r.header.dependsOnChannelId);
             (r.header.flags & kChannelPerVertex) && total != vertexTotal.end())
      r.zeroFillTo(total->second);
    MeshChannel &o = out.channels[c++];
    o = r.header;
    if (!allocate(o, r.count()))
      throw std::bad_alloc();
    if (!r.bytes.empty())
      std::memcpy(o.data, r.bytes.data(), r.bytes.size() - r.bytes.size() % r.header.elementSize);
    // Frees each buffer as soon as it is copied, so that two full copies of the data do not
    // coexist.
    std::vector<uint8_t>().swap(r.bytes);
  }
  out.sortChannels();
  // Added last, so a failed allocation leaves merged_ as it was.
  merged_.push_back(std::move(merged));
}

void VoxelMerge::mergeObjectInfo(MeshObjectInfoTable *table) {
  if (!table || table->getNumObjects() < 2)
    return;
  // Saved across clear() and set again, since the one object has to span the same preview.
  const uint32_t previewVertices = table->previewVertices;
  const uint32_t previewPrimitives = table->previewPrimitives;
  MeshObjectInfo object(1, CharString("merged_objects"));
  object.setPreviewRange(0, static_cast<int32_t>(previewPrimitives));
  object.setVoxelRange(0, 0);
  table->clear();
  table->setPreviewVertices(previewVertices);
  table->setPreviewPrimitives(previewPrimitives);
  table->addObject(object);
}

} // namespace ZnUtils

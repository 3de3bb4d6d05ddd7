#include "tessaconv/VoxelSubdivider.h"

#include <algorithm>
#include <cstring>

#include "tessaconv/SplitGeometry.h"
#include "znutils/core/ProgressCallback.h"

namespace ZnUtils {

using namespace Split;

namespace {

constexpr const char *kContext = "ZnUtils::VoxelSubdivider::subdivide";
constexpr uint16_t kLevelVertexBase = 30000;
constexpr uint16_t kLevelFaceBase = 30064;
constexpr uint16_t kMapLevelBase = 30640;
constexpr int kMaxLevel = 15; ///< 4^level elements per triangle must stay countable

uint16_t mapLevelChannel(uint16_t faceId, int v) {
  return static_cast<uint16_t>(kMapLevelBase + 64 * (faceId - kChMapFaceBase) + v);
}

bool isMapFaceChannel(uint16_t id) { return id >= kChMapFaceBase && id < kChMapFaceBase + kMaxMapChannels; }

/// True when every index of the first `count` triples is below `limit`.
bool indicesBelow(const MeshChannel &c, uint64_t count, uint64_t limit) {
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t *p = element(&c, i);
    for (int k = 0; k < 3; ++k)
      if (loadIndex(p, k) >= limit)
        return false;
  }
  return true;
}

} // namespace

float *VoxelSubdivider::getVoxelBBox(float *buffer, int index) {
  pieces[static_cast<size_t>(index)].box.toFloats(buffer);
  return buffer;
}

ErrorCode VoxelSubdivider::validate() {
  const uint32_t F = faces_->numElements;
  if (faces_->elementSize < 12 || !faces_->data)
    return ErrorCode(kContext, -6, "Triangle channel of %u elements of %u bytes is unusable", F, faces_->elementSize);
  if (!vertices_)
    return {};
  if (vertices_->elementSize < 12 || (!vertices_->data && vertices_->numElements))
    return ErrorCode(kContext, -6, "Vertex channel of %u bytes per element is unusable", vertices_->elementSize);
  const uint32_t V = vertices_->data ? vertices_->numElements : 0;
  for (uint32_t t = 0; t < F; ++t) {
    const uint8_t *p = element(faces_, t);
    for (int k = 0; k < 3; ++k)
      if (loadIndex(p, k) >= V)
        return ErrorCode(kContext, -6, "Triangle %u uses vertex %u of %u", t, loadIndex(p, k), V);
  }
  // Packed levels are used up to the first one that is missing or does not fit.
  levelCount_ = std::max(1, channelLevel(vertices_->flags));
  levels_.clear();
  for (int v = 1; v < levelCount_ && v <= kMaxLevel; ++v) {
    const MeshChannel *lv = usableChannel(voxel_, static_cast<uint16_t>(kLevelVertexBase + v), 12);
    const MeshChannel *lf = usableChannel(voxel_, static_cast<uint16_t>(kLevelFaceBase + v), 12);
    const uint64_t need = uint64_t(F) << (2 * v);
    if (!lv || !lf || lf->numElements < need || !indicesBelow(*lf, need, lv->numElements))
      break;
    levels_.push_back({lv, lf});
  }
  return {};
}

ErrorCode VoxelSubdivider::subdivide(MeshVoxel *voxel, int32_t facesPerVoxel) {
  voxel_ = voxel;
  facesPerVoxel_ = std::max(1, facesPerVoxel);
  indexChecks_.clear();
  pieces.clear();
  faceOrder_.clear();
  facesDone_ = 0;
  vertices_ = voxel->getChannel(kChVertices);
  faces_ = voxel->getChannel(kChFaces);
  velocities_ = usableChannel(voxel, kChVelocities, 12);
  hasTransform_ = voxel->getInstanceTransform(&transform0_, 0.0f) && voxel->getInstanceTransform(&transform1_, 1.0f);
  if (!faces_ || faces_->numElements == 0)
    return {};
  if (ErrorCode err = validate())
    return err;
  const int32_t F = static_cast<int32_t>(std::min<uint32_t>(faces_->numElements, INT32_MAX));
  faceOrder_.resize(static_cast<size_t>(F));
  for (int32_t i = 0; i < F; ++i)
    faceOrder_[static_cast<size_t>(i)] = i;
  if (progress_)
    progress_->setTotal(F);
  pieces.reserve(static_cast<size_t>(F / facesPerVoxel_ + 1));
  splitRecursive(0, F - 1, 0);
  return {};
}

void VoxelSubdivider::widenByTriangle(MeshBBox &box, int32_t t) const {
  const uint8_t *f = element(faces_, static_cast<uint64_t>(t));
  for (int k = 0; k < 3; ++k) {
    float p[3];
    loadVec3(element(vertices_, loadIndex(f, k)), p);
    box.extend(p);
  }
}

void VoxelSubdivider::splitRecursive(int32_t first, int32_t last, int32_t depth) {
  if (!vertices_ || !faces_ || !vertices_->data)
    return;
  for (;;) {
    MeshBBox box;
    for (int32_t p = first; p <= last; ++p)
      widenByTriangle(box, faceOrder_[static_cast<size_t>(p)]);
    for (size_t v = 0; v < levels_.size(); ++v) {
      const uint64_t per = uint64_t(1) << (2 * (v + 1));
      for (int32_t p = first; p <= last; ++p) {
        const uint64_t base = uint64_t(faceOrder_[static_cast<size_t>(p)]) * per;
        for (uint64_t e = 0; e < per; ++e) {
          const uint8_t *f = element(levels_[v].faces, base + e);
          for (int k = 0; k < 3; ++k) {
            float q[3];
            loadVec3(element(levels_[v].vertices, loadIndex(f, k)), q);
            box.extend(q);
          }
        }
      }
    }
    if (!(first < last && last - first + 1 > facesPerVoxel_ && depth <= kMaxSplitDepth)) {
      const MeshBBox leaf = leafBox(first, last, box);
      if (!isEmptyBox(leaf) && last >= first) {
        pieces.push_back({first, last, leaf});
        facesDone_ += last - first + 1;
        if (progress_)
          progress_->setProgress(facesDone_);
      }
      return;
    }
    const int axis = chooseAxis(box);
    const float split = splitValue(box, axis);
    const int32_t lowCount = partitionBelow(faceOrder_, first, last, split, [&](int32_t face) {
      const uint8_t *f = element(faces_, static_cast<uint64_t>(face));
      float m = 0.0f;
      for (int k = 0; k < 3; ++k) {
        float p[3];
        loadVec3(element(vertices_, loadIndex(f, k)), p);
        m = k == 0 ? p[axis] : std::min(m, p[axis]);
      }
      return m;
    });
    ++depth;
    splitRecursive(first, first + lowCount - 1, depth);
    first += lowCount;
    if (first > last)
      return;
  }
}

MeshBBox VoxelSubdivider::leafBox(int32_t first, int32_t last, const MeshBBox &splitBox) const {
  MeshBBox box = hasTransform_ ? MeshBBox{} : splitBox;
  const bool moveKey = hasTransform_ && transformsDiffer(transform0_, transform1_);
  if (!hasTransform_ && !velocities_)
    return box;
  for (int32_t p = first; p <= last; ++p) {
    const uint8_t *f = element(faces_, static_cast<uint64_t>(faceOrder_[static_cast<size_t>(p)]));
    for (int k = 0; k < 3; ++k) {
      const uint32_t vi = loadIndex(f, k);
      float v[3], q[3];
      loadVec3(element(vertices_, vi), v);
      if (hasTransform_) {
        transformPoint(transform0_, v, q);
        box.extend(q);
      }
      if (const uint8_t *vel = velocities_ ? element(velocities_, vi) : nullptr) {
        float d[3];
        loadVec3(vel, d);
        const float moved[3] = {v[0] + d[0], v[1] + d[1], v[2] + d[2]};
        if (hasTransform_) {
          transformPoint(transform1_, moved, q);
          box.extend(q);
        } else {
          box.extend(moved);
        }
      } else if (moveKey && !velocities_) {
        transformPoint(transform1_, v, q);
        box.extend(q);
      }
    }
  }
  return box;
}

bool VoxelSubdivider::buildOutputVoxel(int j, MeshVoxel &out) {
  const PieceRecord &r = pieces[static_cast<size_t>(j)];
  const uint64_t n = static_cast<uint64_t>(r.last - r.first + 1);
  const int32_t count = voxel_->numChannels;
  if (!out.allocateChannels(count))
    return false;
  for (int32_t c = 0; c < count; ++c)
    copyHeader(voxel_->channels[c], out.channels[c]);
  // Blocks and per-triangle data.
  for (int32_t c = 0; c < count; ++c) {
    const MeshChannel &in = voxel_->channels[c];
    MeshChannel &o = out.channels[c];
    if (in.flags & kChannelBlock) {
      if (in.data) {
        if (!allocate(o, in.numElements))
          return false;
        std::memcpy(o.data, in.data, in.dataSize());
      }
    } else if ((in.flags & kChannelPerFace) && in.data && channelLevel(in.flags) <= kMaxLevel) {
      const uint64_t k = uint64_t(1) << (2 * channelLevel(in.flags));
      if (!allocate(o, n * k))
        return false;
      for (uint64_t q = 0; q < n; ++q) {
        const uint64_t t = static_cast<uint64_t>(faceOrder_[static_cast<size_t>(r.first + q)]);
        for (uint64_t e = 0; e < k; ++e)
          copyElement(in, t * k + e, o, q * k + e);
      }
    }
  }
  // Triangle indices with their vertex channels.
  for (int32_t c = 0; c < count; ++c)
    if ((voxel_->channels[c].flags & kChannelFaces) && !out.channels[c].data && !buildFaceChannel(r, c, out))
      return false;
  dropEmptyChannels(out);
  out.channelsSorted = voxel_->channelsSorted;
  return true;
}

bool VoxelSubdivider::indicesBelowOnce(const MeshChannel &c, uint64_t count, uint64_t limit) {
  // The answer depends only on the whole channel, so it is found once per
  // voxel and not again for every piece.
  for (const IndexCheck &k : indexChecks_)
    if (k.channel == &c && k.count == count && k.limit == limit)
      return k.below;
  const bool below = indicesBelow(c, count, limit);
  indexChecks_.push_back({&c, count, limit, below});
  return below;
}

bool VoxelSubdivider::buildFaceChannel(const PieceRecord &r, int fi, MeshVoxel &out) {
  const MeshChannel &F = voxel_->channels[fi];
  if (!F.data || F.elementSize < 12 || channelLevel(F.flags) > kMaxLevel)
    return true;
  std::vector<int32_t> vertexChannels;
  uint64_t vertexCount = 0;
  for (int32_t c = 0; c < voxel_->numChannels; ++c) {
    const MeshChannel &v = voxel_->channels[c];
    if ((v.flags & kChannelPerVertex) && v.dependsOnChannelId == F.channelId) {
      vertexChannels.push_back(c);
      vertexCount = std::max<uint64_t>(vertexCount, v.data ? v.numElements : 0);
    }
  }
  if (vertexChannels.empty() || voxel_->channels[vertexChannels.back()].numElements == 0)
    return true;

  const uint64_t N = faces_ ? faces_->numElements : 0;
  const uint64_t S = F.numElements;
  const uint64_t step = uint64_t(1) << (2 * channelLevel(F.flags));
  const uint64_t n = static_cast<uint64_t>(r.last - r.first + 1);
  bool twoBlocks = S >= 2 * N && S >= N * step + N;
  // Inconsistent channels (too short, or indices past their vertices) are left out of the piece.
  if (S < N * step || !indicesBelowOnce(F, S, vertexCount))
    return true;

  std::vector<const MeshChannel *> mapLevels;
  if (isMapFaceChannel(F.channelId))
    for (int v = 1; v < levelCount_ && v <= kMaxLevel; ++v) {
      const MeshChannel *lc = usableChannel(voxel_, mapLevelChannel(F.channelId, v), 12);
      const uint64_t need = N << (2 * v);
      if (!lc || lc->numElements < need || !indicesBelowOnce(*lc, need, vertexCount))
        break;
      mapLevels.push_back(lc);
    }

  if (remap_.size() < vertexCount)
    remap_.resize(static_cast<size_t>(vertexCount), -1);
  usedOld_.clear();
  auto use = [&](const MeshChannel &src, uint64_t e) {
    const uint8_t *p = element(&src, e);
    for (int k = 0; k < 3; ++k) {
      const uint32_t old = loadIndex(p, k);
      if (remap_[old] < 0) {
        remap_[old] = static_cast<int32_t>(usedOld_.size());
        usedOld_.push_back(old);
      }
    }
  };
  auto triangleOf = [&](uint64_t w, uint64_t per) {
    return (w % per) + static_cast<uint64_t>(faceOrder_[static_cast<size_t>(r.first + w / per)]) * per;
  };
  for (uint64_t w = 0; w < n * step; ++w) {
    use(F, triangleOf(w, step));
    if (twoBlocks)
      use(F, triangleOf(w, step) + N);
  }
  for (size_t v = 0; v < mapLevels.size(); ++v) {
    const uint64_t per = uint64_t(1) << (2 * (v + 1));
    for (uint64_t w = 0; w < n * per; ++w)
      use(*mapLevels[v], triangleOf(w, per));
  }

  auto writeMapped = [&](const MeshChannel &src, uint64_t from, MeshChannel &dst, uint64_t to) {
    const uint8_t *p = element(&src, from);
    uint8_t *o = static_cast<uint8_t *>(dst.data) + to * dst.elementSize;
    std::memset(o, 0, dst.elementSize);
    for (int k = 0; k < 3; ++k) {
      const uint32_t mapped = static_cast<uint32_t>(remap_[loadIndex(p, k)]);
      std::memcpy(o + 4 * k, &mapped, 4);
    }
  };
  bool ok = true;
  MeshChannel &fo = out.channels[fi];
  if ((ok = allocate(fo, (twoBlocks ? 2 : 1) * n * step)))
    for (uint64_t w = 0; w < n * step; ++w) {
      writeMapped(F, triangleOf(w, step), fo, w);
      if (twoBlocks)
        writeMapped(F, triangleOf(w, step) + N, fo, n * step + w);
    }
  for (size_t v = 0; ok && v < mapLevels.size(); ++v) {
    MeshChannel *lo = out.getChannel(mapLevels[v]->channelId);
    const uint64_t per = uint64_t(1) << (2 * (v + 1));
    if (!lo || !(ok = allocate(*lo, n * per)))
      continue;
    for (uint64_t w = 0; w < n * per; ++w)
      writeMapped(*mapLevels[v], triangleOf(w, per), *lo, w);
  }
  const uint64_t used = usedOld_.size();
  for (size_t i = 0; ok && i < vertexChannels.size(); ++i) {
    const MeshChannel &in = voxel_->channels[vertexChannels[i]];
    MeshChannel &o = out.channels[vertexChannels[i]];
    if (!in.data || !(ok = allocate(o, used)))
      continue;
    for (uint64_t k = 0; k < used; ++k)
      copyElement(in, usedOld_[k], o, k);
  }
  if (ok && F.channelId == kChFaces) {
    const MeshChannel *in = voxel_->getChannel(kLevelVertexBase);
    MeshChannel *o = out.getChannel(kLevelVertexBase);
    if (in && in->data && o && (ok = allocate(*o, used))) {
      std::memset(o->data, 0, o->dataSize());
      for (uint64_t k = 0; k < used; ++k)
        if (4 * uint64_t(usedOld_[k]) + in->elementSize <= in->dataSize())
          std::memcpy(static_cast<uint8_t *>(o->data) + 4 * k,
                      static_cast<const uint8_t *>(in->data) + 4 * uint64_t(usedOld_[k]), in->elementSize);
    }
  }
  for (uint32_t old : usedOld_)
    remap_[old] = -1;
  return ok;
}

} // namespace ZnUtils

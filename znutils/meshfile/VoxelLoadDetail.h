#pragma once
// Pieces shared by voxel loading and the decoding of packed geometry.

#include <cstdint>
#include <unordered_map>

#include "znutils/core/ErrorCode.h"

namespace ZnUtils {

class MeshVoxel;
class PStream;

namespace VoxelLoad {

inline constexpr const char *kContext = "ZnUtils::MeshVoxel::load";

/// Channel id -> stream position of its stored data.
using PositionMap = std::unordered_map<uint16_t, uint64_t>;

inline uint64_t alignedSize(uint64_t n) { return (n + 7) & ~uint64_t(7); }

/// The storage block the loaded channels share: sizes first, then places.
struct StorageBlock {
  uint64_t total = 0;
  uint64_t next = 0;
  uint8_t *base = nullptr;
  void reserve(uint64_t size) { total += alignedSize(size); }
  void *place(uint64_t size) {
    void *p = base + next;
    next += alignedSize(size);
    return p;
  }
};

/// Allocates the block with its total and hands it to the voxel.
ErrorCode allocateBlock(MeshVoxel &voxel, StorageBlock &block);

/// Packed geometry refined per triangle for the voxel's decode context.
ErrorCode decodePackedView(MeshVoxel &voxel, PStream *stream, const PositionMap &positions,
                           StorageBlock &block, int levels, float lodScale, uint8_t decodeOption);

} // namespace VoxelLoad
} // namespace ZnUtils

#pragma once
// Table of processor nodes the pool spreads job workers over: one entry per
// NUMA node (and processor group), with the running processor count used to
// walk consecutive workers through the nodes in processor order.

#include <cstdint>
#include <vector>

#include "znutils/core/platform/ThreadPrimitives.h"

namespace ZnUtils {

class ProcessorNodes {
public:
  struct Entry {
    uint16_t group;
    uint64_t mask;      ///< processors of the entry within its group
    int32_t cumulative; ///< processors in this and all earlier entries
  };

  /// Position of the next worker of one run.
  struct Cursor {
    uint32_t processor = 0;
    int32_t position = 0;
  };

  /// Builds the table from whichever services `topology` offers (null
  /// entries are missing services). Group records first; else the node
  /// masks of group 0 limited to the process's processors.
  void build(const Platform::ProcessorTopology &topology);

  bool built() const noexcept { return nodeCount >= 0; }
  /// Workers are placed only when at least two entries have processors.
  bool placementEnabled() const noexcept { return nodesWithProcessors >= 2; }
  /// The entry for the next worker; advances the cursor, wrapping after
  /// the last processor. REQUIRES placementEnabled().
  const Entry &place(Cursor &cursor) const noexcept;

  std::vector<Entry> nodes;
  uint32_t nodesWithProcessors = 0;
  uint32_t totalProcessors = 0;
  int32_t nodeCount = -1; ///< -1 until built
};

} // namespace ZnUtils

/*
 * Builds a table of processor nodes with running processor totals, then hands out nodes in turn.
 * build prefers group-aware records and falls back to one mask per node. place keeps its progress
 * in the caller's cursor, so separate cursors advance independently. It indexes without a check,
 * so nodes must not be empty.
 */
#include "znutils/core/ProcessorNodes.h"

#include <bit>

namespace ZnUtils {

void ProcessorNodes::build(const Platform::ProcessorTopology &topology) {
  nodes.clear();
  nodesWithProcessors = 0;
  totalProcessors = 0;
  nodeCount = 0;

  // Nodes without processors keep their place in the table and repeat the previous total: counts
  // of 4, 0 and 2 give 4, 4 and 6.
  auto append = [this](uint16_t group, uint64_t mask, uint32_t &sum) {
    if (mask != 0) {
      ++nodesWithProcessors;
      sum += static_cast<uint32_t>(std::popcount(mask));
    }
    nodes.push_back({group, mask, static_cast<int32_t>(sum)});
  };

  if (topology.numaNodeRecords && topology.setThreadGroupAffinity) {
    std::vector<Platform::NumaGroupMask> records;
    if (topology.numaNodeRecords(&records)) {
      uint32_t sum = 0;
      for (const auto &record : records)
        append(record.group, record.mask, sum);
      totalProcessors = sum;
      nodeCount = static_cast<int32_t>(nodes.size());
    }
  }
  if (!nodes.empty() || !topology.numaHighestNodeNumber || !topology.numaNodeProcessorMask)
    return;

  uint32_t highest = 0;
  uint64_t processMask = 0;
  // A highest node of 0 means a single node, and the table stays empty.
  if (!topology.numaHighestNodeNumber(&highest) || highest == 0 || !topology.processAffinityMask ||
      !topology.processAffinityMask(&processMask))
    return;
  totalProcessors = static_cast<uint32_t>(std::popcount(processMask));
  uint32_t sum = 0;
  for (uint32_t node = 0; node <= highest; ++node) {
    uint64_t mask = 0;
    // One failed query discards the nodes gathered so far, so no partial table remains.
    if (!topology.numaNodeProcessorMask(node, &mask)) {
      nodes.clear();
      nodesWithProcessors = 0;
      totalProcessors = 0;
      nodeCount = 0;
      return;
    }
    append(0, mask & processMask, sum);
  }
  nodeCount = static_cast<int32_t>(highest) + 1;
}

const ProcessorNodes::Entry &ProcessorNodes::place(Cursor &cursor) const noexcept {
  // Never past the last entry, even when the masks cover fewer processors
  // than the total counted.
  int32_t last = static_cast<int32_t>(nodes.size()) - 1;
  // With totals 4, 4 and 6, processors 0 to 3 get entry 0, and 4 and 5 skip to entry 2; the cursor
  // then restarts.
  while (cursor.position < last &&
         cursor.processor >= static_cast<uint32_t>(nodes[cursor.position].cumulative))
    ++cursor.position;
  const Entry &entry = nodes[cursor.position];
  if (++cursor.processor >= totalProcessors)
    cursor = Cursor{};
  return entry;
}

} // namespace ZnUtils

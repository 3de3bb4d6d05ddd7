#pragma once
// Sets a simplifier up to collapse a whole mesh as one component, step by
// step, the way the driver does for each component it finds.

#include <cstdint>

#include "znutils/previewmesh/EdgeCollapseSimplifier.h"
#include "znutils/previewmesh/PreviewMesh.h"
#include "znutils/previewmesh/UnitBox.h"

namespace ZnUtils::Testing {

/// Normalises the mesh, builds the adjacency and gives `component` every
/// edge with its first record, ordered.
inline void startOneComponent(PreviewMesh &m, EdgeCollapseSimplifier &s, CollapseComponent &component) {
  normalizeToUnitBox(m, computeBounds(m));
  s.resetMerged();
  s.buildAdjacency();
  LargePageTable<int32_t> vertexComponent(-1);
  vertexComponent.setCountOrThrow(m.vertices.count);
  for (int32_t &c : vertexComponent)
    c = 0;
  EdgeHeap *heap = &component.heap;
  s.addEdgeKeys(&heap, vertexComponent);
  component.faceCount = m.faces.count;
  s.computeInitialRecords(component.heap);
  component.heap.restoreOrder();
}

} // namespace ZnUtils::Testing

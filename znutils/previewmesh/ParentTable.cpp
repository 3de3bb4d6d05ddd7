/*
 * Keeps disjoint groups as chains of parent indices in one table: resetParents makes every entry
 * its own root, findRoot follows a chain and flattens it, and unite joins two groups by linking
 * their roots.
 */
#include "znutils/previewmesh/ParentTable.h"

#include <atomic>

namespace ZnUtils {

namespace {

int32_t load(ParentTable &parents, int32_t i) {
  return std::atomic_ref<int32_t>(parents[i]).load(std::memory_order_relaxed);
}
void store(ParentTable &parents, int32_t i, int32_t value) {
  std::atomic_ref<int32_t>(parents[i]).store(value, std::memory_order_relaxed);
}

} // namespace

void resetParents(ParentTable &parents, int32_t n) {
  parents.setCountOrThrow(n);
  for (int32_t i = 0; i < parents.count; ++i)
    parents[i] = -1;
}

int32_t findRoot(ParentTable &parents, int32_t i) {
  int32_t root = i;
  for (int32_t p = load(parents, root); p != -1; p = load(parents, root))
    root = p;
  while (i != root) {
    const int32_t next = load(parents, i);
    if (next != root)
      store(parents, i, root);
    i = next;
  }
  return root;
}

void unite(ParentTable &parents, int32_t a, int32_t b) {
  const int32_t ra = findRoot(parents, a);
  const int32_t rb = findRoot(parents, b);
  // Linking a root to itself would leave its group without a -1, and findRoot would loop forever.
  if (ra != rb)
    parents[ra] = rb;
}

} // namespace ZnUtils

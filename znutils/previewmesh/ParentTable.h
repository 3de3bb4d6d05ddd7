#pragma once
// Union-find over a table of i32 parents; -1 marks a root.

#include <cstddef> // before Table.h, which uses size_t
#include <cstdint>

#include "znutils/core/LargePageTable.h"

namespace ZnUtils {

using ParentTable = LargePageTable<int32_t>;

/// Sizes the table to n roots; std::bad_alloc when it cannot grow.
void resetParents(ParentTable &parents, int32_t n);
/// Root of i; points every entry on the way straight at the root. Iterative
/// (unranked unions can build chains as long as the table). Entries are
/// accessed atomically, so threads may search the same table at once:
/// compression only ever writes the root of the entry's own group.
int32_t findRoot(ParentTable &parents, int32_t i);
/// parent[root(a)] = root(b) when they differ (no ranking).
void unite(ParentTable &parents, int32_t a, int32_t b);

} // namespace ZnUtils

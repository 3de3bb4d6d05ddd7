#pragma once
// Growth of the edge collapse's tables: a failed allocation throws
// std::bad_alloc, which EdgeCollapseSimplifier::simplify turns into its
// error. The collapse code then never writes through a table that did not
// grow.

#include <cstddef> // before Table.h, which uses size_t
#include <cstdint>
#include <new>

#include "znutils/core/Table.h"

namespace ZnUtils {

template <class T, int S> void setCountOrThrow(Table<T, S> &table, int32_t n) {
  if (!table.setCount(n))
    throw std::bad_alloc();
}

/// REQUIRES value not to lie inside table (growing would free it first).
template <class T, int S> void appendOrThrow(Table<T, S> &table, const T &value) {
  if (!table.append(value))
    throw std::bad_alloc();
}

} // namespace ZnUtils

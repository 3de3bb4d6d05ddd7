#pragma once
// Positions that are not finite numbers (NaN, an infinity, or a value beyond
// a float read from text) have no place: a reader keeps them in its point
// list, so that indices stay as the file wrote them, but drops the
// triangles (or the particles) that use them and leaves them out of every
// box. These helpers are shared by the readers and the Alembic input; each
// caller words its own warning.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ZnUtils {

/// True when the three coordinates at p are finite numbers.
inline bool isFinitePosition(const float *p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }
template <class V> bool isFinitePosition(const V &p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

/// Counts the positions that are not finite; `first` gets the index of the
/// first one (unchanged when there is none).
template <class V> int64_t countNonFinitePositions(const V *positions, size_t count, int64_t &first) {
  int64_t n = 0;
  for (size_t i = 0; i < count; ++i)
    if (!isFinitePosition(positions[i]) && n++ == 0)
      first = int64_t(i);
  return n;
}

/// Marks in `keep` (one byte per triangle) the triangles whose three
/// corners are finite positions; returns how many are not kept. `corner(t,
/// k)` gives the position index of corner k of triangle t, `finite(i)`
/// whether position i is finite. Indices are trusted (checked by the
/// caller).
template <class Corner, class Finite>
size_t markTrianglesOnFinitePositions(size_t triangles, Corner corner, Finite finite, std::vector<uint8_t> &keep) {
  keep.assign(triangles, 1);
  size_t dropped = 0;
  for (size_t t = 0; t < triangles; ++t)
    if (!finite(corner(t, 0)) || !finite(corner(t, 1)) || !finite(corner(t, 2))) {
      keep[t] = 0;
      ++dropped;
    }
  return dropped;
}

/// Moves the marked records of an array of `count` records of `width`
/// elements each to its front, in order; returns how many remain.
template <class T> size_t keepMarkedRecords(T *items, size_t count, size_t width, const std::vector<uint8_t> &keep) {
  size_t kept = 0;
  for (size_t i = 0; i < count && i < keep.size(); ++i) {
    if (!keep[i])
      continue;
    if (kept != i)
      for (size_t k = 0; k < width; ++k)
        items[kept * width + k] = items[i * width + k];
    ++kept;
  }
  return kept;
}

/// The same for a list aligned with `keep` (lists of another length are
/// left alone: they are not aligned with what is dropped).
template <class List> void keepMarked(List &list, const std::vector<uint8_t> &keep) {
  if (list.size() != keep.size())
    return;
  list.resize(keepMarkedRecords(list.data(), list.size(), 1, keep));
}

} // namespace ZnUtils

// The one sort of the tool's name-ordered tables: a quicksort around the
// middle element, finished by selection sort below ten elements. It is not
// stable; which of two equal elements comes first follows from its steps,
// and stored files depend on it, so every table sorted this way uses this
// one routine.
#pragma once

#include <utility>

namespace ZnUtils {

/// Sorts a[first..last] (inclusive) ascending by `less`. While the range
/// holds ten elements or more, the middle element is moved to the front and
/// the range is partitioned around it by scans from both ends; the smaller
/// side is sorted by a recursive call, the loop goes on with the larger.
/// A shorter range is finished by selection sort: each position takes the
/// first smallest element of the rest, by exchange.
template <typename T, typename Less> void middleQuickSort(T *a, int first, int last, const Less &less) {
  using std::swap;
  while (last - first + 1 >= 10) {
    const int mid = first + (last - first) / 2;
    swap(a[first], a[mid]);
    // The pivot stays at a[first] until the partition ends: both scans
    // exchange only elements after it.
    const T &pivot = a[first];
    int i = first, j = last + 1;
    for (;;) {
      do
        ++i;
      while (i <= last && less(a[i], pivot));
      do
        --j;
      while (less(pivot, a[j]));
      if (i >= j)
        break;
      swap(a[i], a[j]);
    }
    swap(a[first], a[j]);
    if (j - first < last - j) {
      middleQuickSort(a, first, j - 1, less);
      first = j + 1;
    } else {
      middleQuickSort(a, j + 1, last, less);
      last = j - 1;
    }
  }
  for (int i = first; i < last; ++i) {
    int best = i;
    for (int k = i + 1; k <= last; ++k)
      if (less(a[k], a[best]))
        best = k;
    if (best != i)
      swap(a[i], a[best]);
  }
}

} // namespace ZnUtils

// Message-code sort and the fragment plan's clean-up.
#include "pellam_pump_helpers.h"

#include <cstdlib>

namespace Pellam::Networking {

namespace {
// Sorts message codes in place, ascending, and frees the arrays of a fragment plan. sortCodes is a
// quicksort over an inclusive range that hands runs of ten or fewer codes to a selection sort.
inline void swapCodes(MessageCode *codes, int32_t a, int32_t b) {
  const MessageCode t = codes[a];
  codes[a] = codes[b];
  codes[b] = t;
}
} // namespace

void MessageCodeSet::sortCodes(MessageCode *codes, int32_t first, int32_t last) {
  while (first < last) {
    if (last - first < 10) {
      for (int32_t p = first; p < last; ++p) {
        int32_t m = p;
        for (int32_t q = p + 1; q <= last; ++q)
          if (codes[q] < codes[m]) m = q;
        swapCodes(codes, p, m);
      }
      return;
    }
    const int32_t mid = first + (last - first) / 2;
    swapCodes(codes, mid, last);
    const MessageCode pivot = codes[last];
    int32_t i = first, j = last - 1;
    for (;;) {
      while (codes[i] < pivot) ++i; // stops at last at the latest
      while (j >= i && pivot < codes[j]) --j;
      if (i >= j) break;
      swapCodes(codes, i, j);
      ++i;
      --j;
    }
    swapCodes(codes, i, last);
    // Recursing into the smaller side and looping on the larger keeps the stack depth logarithmic,
    // even for badly split input.
    if (i - first < last - i) {
      sortCodes(codes, first, i - 1);
      first = i + 1;
    } else {
      sortCodes(codes, i + 1, last);
      last = i - 1;
    }
  }
}

// Both arrays must come from malloc or be null, and belong to this plan alone.
AttachmentFragmentPlan::~AttachmentFragmentPlan() {
  std::free(fileDescriptor);
  std::free(fragments);
}

} // namespace Pellam::Networking

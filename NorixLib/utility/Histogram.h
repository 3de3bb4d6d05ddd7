#pragma once
// Bin counts of a value distribution over a range, its normalised cumulative
// distribution, and the tone curve that equalises it.

#include <cstdint>

#include "NorixLib/base/Array.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/utility/Curve.h"

namespace Norix {

template <class T>
struct Range {
    T min{};
    T max{};
};

class NORIX_API Histogram {
public:
    /// Takes the bins (the source ends empty).
    Histogram(Array<uint64_t>&& bins, Range<float> range);

    /// Entry i: the share of all counts in the bins before bin i.
    Stack<float> getCumulativeHistogram() const;
    /// (min, 0), pointCount - 1 inner points, (max, 1); a count below 2 gives
    /// the end points only.
    Curve computeEqualizingCurve(int pointCount) const;

    const Array<uint64_t>& bins() const noexcept { return m_bins; }
    uint64_t maxBinCount() const noexcept { return m_maxBinCount; }
    Range<float> range() const noexcept { return m_range; }

private:
    Array<uint64_t> m_bins;
    uint64_t m_maxBinCount = 0;
    Range<float> m_range;
};

/// binCount zero bins over the range (none for binCount <= 0).
NORIX_API Histogram getEmptyHistogram(Range<float> range, int binCount);

} // namespace Norix

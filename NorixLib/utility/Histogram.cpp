/*
 * Turns bin counts into a tone curve that equalises them. The constructor records the largest
 * count, and computeEqualizingCurve samples the cumulative shares at even steps across the range.
 */
#include "NorixLib/utility/Histogram.h"

namespace Norix {

Histogram::Histogram(Array<uint64_t>&& bins, Range<float> range) : m_bins(std::move(bins)), m_range(range) {
    for (int32_t i = 0; i < m_bins.size(); ++i) {
        if (m_bins[i] > m_maxBinCount) {
            m_maxBinCount = m_bins[i];
        }
    }
}

Stack<float> Histogram::getCumulativeHistogram() const {
    Stack<float> cumulative;
    cumulative.reserve(m_bins.size());
    double total = 0.0;
    for (int32_t i = 0; i < m_bins.size(); ++i) {
        // Added before the bin's own count, so bins 1, 3, 4 give 0, 0.125, 0.5 after scaling.
        cumulative.add(float(total));
        total += double(m_bins[i]);
    }
    // Without any counts the division is skipped and the entries are 0.
    if (total > 0.0) {
        const float scale = 1.0f / float(total);
        for (float& entry : cumulative) {
            entry *= scale;
        }
    } else {
        for (float& entry : cumulative) {
            entry = 0.0f;
        }
    }
    return cumulative;
}

Curve Histogram::computeEqualizingCurve(int pointCount) const {
    if (m_bins.size() == 0) {
        return Curve();
    }
    Stack<Vector2> points;
    points.add({m_range.min, 0.0f});
    const Stack<float> cumulative = getCumulativeHistogram();
    // A negative count would step backwards for ever: it gives the end points only.
    const float step = pointCount > 0 ? 1.0f / float(pointCount) + 1e-6f : 2.0f;
    const float size = float(cumulative.size());
    for (float d = step; d < 1.0f; d += step) {
        int32_t index = int32_t(size * d);
        if (index >= cumulative.size()) {
            index = cumulative.size() - 1;
        }
        points.add({(m_range.max - m_range.min) * d + m_range.min, cumulative[index]});
    }
    points.add({m_range.max, 1.0f});
    return Curve(ArrayView<const Vector2>(points.data(), points.size()), CurveInterpolation::PiecewiseCubic);
}

Histogram getEmptyHistogram(Range<float> range, int binCount) {
    return Histogram(Array<uint64_t>(binCount > 0 ? binCount : 0), range);
}

} // namespace Norix

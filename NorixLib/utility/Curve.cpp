/*
 * Evaluates a function y(x) given by control points, as straight pieces, as cubics with computed
 * tangents, or as Bezier segments with handles. A call goes through evaluateKind to linear or
 * cubic and is then clamped to the optional limits. Bezier curves are first sampled into a
 * polyline, which is built on first use, kept in m_cache and read by linear. Code that changes the
 * points must call dropCache, or old samples would be used. Evaluation expects points in ascending
 * x; sort() establishes that. Curves groups several such functions, each with an enabled flag.
 */
#include "NorixLib/utility/Curve.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "NorixLib/base/StopException.h"

namespace Norix {

namespace {

// The straight line from (0, 0) to (1, 1) also stands in whenever a constructor is given no
// points.
const Vector2 kDefaultPoints[2] = {{0.0f, 0.0f}, {1.0f, 1.0f}};
const Curve::PointData kDefaultData[2] = {{{0.0f, 0.0f}, {0.0f, 0.0f}}, {{1.0f, 1.0f}, {1.0f, 1.0f}}};

// Rows of the cubic bases: c = M * v, y = c0 + c1 t + c2 t^2 + c3 t^3.
constexpr float kHermite[4][4] = {{1, 0, 0, 0}, {0, 0, 1, 0}, {-3, 3, -2, -1}, {2, -2, 1, 1}};
// End segments have no tangent at their outer point; these two bases make the second derivative
// zero there instead. The column of the absent tangent is all zeros, so the 0 passed for it has no
// effect.
constexpr float kFirstSegment[4][4] = {{1, 0, 0, 0}, {-1.5f, 1.5f, 0, -0.5f}, {0, 0, 0, 0}, {0.5f, -0.5f, 0, 0.5f}};
constexpr float kLastSegment[4][4] = {{1, 0, 0, 0}, {0, 0, 1, 0}, {-1.5f, 1.5f, -1.5f, 0}, {0.5f, -0.5f, 0.5f, 0}};
// Unlike the bases above, the rows here run from t^3 down to the constant; the columns weigh start
// point, right handle, left handle and end point.
constexpr float kBezier[4][4] = {{-1, 3, -3, 1}, {3, -6, 3, 0}, {-3, 3, 0, 0}, {1, 0, 0, 0}};

/// Segment [lo, hi] of x among the points by binary search.
template <class Points>
std::pair<int32_t, int32_t> findSegment(const Points& p, int32_t n, float x) {
    // Needs at least two points sorted by x. An x outside them ends in the first or last segment,
    // which lets the callers extrapolate.
    int32_t lo = 0, hi = n - 1;
    while (hi - lo > 1) {
        const int32_t mid = (lo + hi) / 2;
        if (p[mid].x <= x) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return {lo, hi};
}

float linear(const Stack<Vector2>& p, float x) {
    const int32_t n = p.size();
    if (n < 2) {
        return 0.0f;
    }
    const auto [lo, hi] = findSegment(p, n, x);
    const float d = p[hi].x - p[lo].x;
    // t isn't clamped, so x beyond the ends continues the outer segment's line: from (0, 0) and
    // (1, 1), x = 2 gives 2. A segment narrower than 1e-5 yields its left y rather than a huge
    // quotient.
    const float t = std::fabs(d) > 1e-5f ? (x - p[lo].x) / d : 0.0f;
    if (!std::isfinite(t)) {
        return p[lo].y;
    }
    return (1.0f - t) * p[lo].y + t * p[hi].y;
}

float distance(Vector2 a, Vector2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

/// Tangent at inner point i, in t units of a segment of width d.
float tangent(const Stack<Vector2>& p, int32_t i, float d, CurveInterpolation kind) {
    const Vector2 prev = p[i - 1], at = p[i], next = p[i + 1];
    if (prev.x == next.x) {
        const float dy = next.y - prev.y;
        // sign(dy) times infinity: a level pair gives 0 x infinity, NaN.
        const float sign = dy > 0 ? 1.0f : dy < 0 ? -1.0f : 0.0f;
        return sign * std::numeric_limits<float>::infinity();
    }
    if (kind == CurveInterpolation::PiecewiseCubicUniform) {
        // The slope between the two neighbours, multiplied by d to turn a change per x into a
        // change per t.
        return (next.y - prev.y) * d / (next.x - prev.x);
    }
    const float sl = (at.y - prev.y) / (at.x - prev.x);
    const float sr = (next.y - at.y) / (next.x - at.x);
    float a = distance(at, prev), b = distance(at, next);
    if (kind == CurveInterpolation::PiecewiseCubic) {
        a = std::sqrt(a);
        b = std::sqrt(b);
    }
    // The nearer neighbour's slope counts more. With distances 1 and 3, w is 0.25 and the left
    // slope gets 0.75; after the square roots w is about 0.37 and the left slope gets 0.63.
    const float w = a / (a + b);
    return (sl * (1.0f - w) + sr * w) * d;
}

float cubic(const Stack<Vector2>& p, float x, CurveInterpolation kind) {
    const int32_t n = p.size();
    if (n < 2) {
        return 0.0f;
    }
    // Two points have no inner point to take a tangent at, so the curve is their line, extended on
    // both sides.
    if (n == 2) {
        const float t = (x - p[0].x) / (p[1].x - p[0].x);
        return (1.0f - t) * p[0].y + t * p[1].y;
    }
    const auto [lo, hi] = findSegment(p, n, x);
    const float d = p[hi].x - p[lo].x;
    const float t = (x - p[lo].x) / d;
    const float (*m)[4];
    float v[4];
    // With at least three points here, the first segment always ends at an inner point and the
    // last always starts at one, so tangent() never reads past either end.
    if (lo == 0) {
        m = kFirstSegment;
        v[0] = p[0].y, v[1] = p[1].y, v[2] = 0.0f, v[3] = tangent(p, 1, d, kind);
    } else if (hi == n - 1) {
        m = kLastSegment;
        v[0] = p[lo].y, v[1] = p[hi].y, v[2] = tangent(p, lo, d, kind), v[3] = 0.0f;
    } else {
        m = kHermite;
        v[0] = p[lo].y, v[1] = p[hi].y, v[2] = tangent(p, lo, d, kind), v[3] = tangent(p, hi, d, kind);
    }
    float c[4];
    for (int r = 0; r < 4; ++r) {
        c[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2] + m[r][3] * v[3];
    }
    // Outside the points the curve goes on as a straight line with the slope it has at the end: c1
    // at t = 0, and c1 + 2 c2 + 3 c3 at t = 1.
    if (lo == 0 && t < 0.0f) {
        return p[0].y + c[1] * t;
    }
    if (hi == n - 1 && t > 1.0f) {
        return p[n - 1].y + (t - 1.0f) * (c[1] + 2.0f * c[2] + 3.0f * c[3]);
    }
    return c[0] + t * (c[1] + t * (c[2] + t * c[3]));
}

/// Handles of point i; points without data use the point itself.
Curve::PointData dataOf(const Stack<Vector2>& p, const Stack<Curve::PointData>& data, int32_t i) {
    // Handles lying on their own points make a Bezier segment a straight line, so missing data
    // does no more than remove the bend.
    return i < data.size() ? data[i] : Curve::PointData{p[i], p[i]};
}

Stack<Curve::PointData> generatedData(ArrayView<const Vector2> points) {
    Stack<Curve::PointData> data;
    const int64_t n = points.size();
    data.reserve(int32_t(n));
    for (int64_t i = 0; i < n; ++i) {
        const Vector2 p = points[i];
        // The ends get handles of no length, inner points a pair along the diagonal: (0.5, 0.5)
        // gets (0.4, 0.4) and (0.6, 0.6).
        if (i == 0 || i == n - 1) {
            data.add({p, p});
        } else {
            data.add({{p.x - 0.1f, p.y - 0.1f}, {p.x + 0.1f, p.y + 0.1f}});
        }
    }
    return data;
}

template <class T>
Stack<T> copyOf(ArrayView<const T> view) {
    Stack<T> out;
    out.reserve(int32_t(view.size()));
    for (const T& item : view) {
        out.add(item);
    }
    return out;
}

} // namespace

Curve::Curve()
    : m_controlPoints(copyOf(ArrayView<const Vector2>(kDefaultPoints))),
      m_pointsData(copyOf(ArrayView<const PointData>(kDefaultData))) {}

Curve::Curve(ArrayView<const Vector2> points, CurveInterpolation interpolation, Optional<float> minValue,
             Optional<float> maxValue)
    : m_interpolation(interpolation), m_minValue(minValue), m_maxValue(maxValue) {
    if (points.isEmpty()) {
        m_controlPoints = copyOf(ArrayView<const Vector2>(kDefaultPoints));
        m_pointsData = copyOf(ArrayView<const PointData>(kDefaultData));
    } else {
        m_controlPoints = copyOf(points);
        m_pointsData = generatedData(points);
    }
}

Curve::Curve(ArrayView<const Vector2> points, ArrayView<const PointData> pointsData, CurveInterpolation interpolation,
             Optional<float> minValue, Optional<float> maxValue)
    : m_interpolation(interpolation), m_minValue(minValue), m_maxValue(maxValue) {
    // Without points the given handles are ignored too, since they would belong to no point.
    // Otherwise they may be fewer than the points; dataOf fills the gap.
    if (points.isEmpty()) {
        m_controlPoints = copyOf(ArrayView<const Vector2>(kDefaultPoints));
        m_pointsData = copyOf(ArrayView<const PointData>(kDefaultData));
    } else {
        m_controlPoints = copyOf(points);
        m_pointsData = copyOf(pointsData);
    }
}

// The cached polyline is not taken over: each curve deletes its own, so a shared pointer would be
// deleted twice.
Curve::Curve(const Curve& other)
    : m_controlPoints(other.m_controlPoints), m_pointsData(other.m_pointsData),
      m_interpolation(other.m_interpolation), m_minValue(other.m_minValue), m_maxValue(other.m_maxValue) {}

Curve::Curve(Curve&& other) noexcept
    : m_controlPoints(std::move(other.m_controlPoints)), m_pointsData(std::move(other.m_pointsData)),
      m_interpolation(other.m_interpolation), m_minValue(other.m_minValue), m_maxValue(other.m_maxValue) {
    // The other curve's points are gone, so samples made from them must go as well.
    other.dropCache();
}

Curve& Curve::operator=(const Curve& other) {
    if (this != &other) {
        m_controlPoints = other.m_controlPoints;
        m_pointsData = other.m_pointsData;
        m_interpolation = other.m_interpolation;
        m_minValue = other.m_minValue;
        m_maxValue = other.m_maxValue;
        dropCache();
    }
    return *this;
}

Curve& Curve::operator=(Curve&& other) noexcept {
    if (this != &other) {
        // The points are swapped, so both curves now hold different ones and both caches have to
        // be dropped below.
        std::swap(m_controlPoints, other.m_controlPoints);
        std::swap(m_pointsData, other.m_pointsData);
        m_interpolation = other.m_interpolation;
        m_minValue = other.m_minValue;
        m_maxValue = other.m_maxValue;
        dropCache();
        other.dropCache();
    }
    return *this;
}

Curve::~Curve() { dropCache(); }

void Curve::dropCache() const noexcept {
    // References returned by cached() end here, so no other thread may be evaluating the curve
    // while it is changed or destroyed. The lock only keeps this apart from a build in progress.
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    delete m_cache.exchange(nullptr, std::memory_order_acq_rel);
}

const Curve::Cached& Curve::cached() const {
    if (const Cached* made = m_cache.load(std::memory_order_acquire)) {
        return *made;
    }
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    // Another thread may have built the polyline while this one waited for the lock, so the
    // pointer is checked again before building.
    if (const Cached* made = m_cache.load(std::memory_order_acquire)) {
        return *made;
    }
    Cached* fresh = new Cached();
    const int32_t n = m_controlPoints.size();
    // With fewer than two points the polyline stays empty, and linear() then returns 0.
    if (n >= 2) {
        // Samples per segment fall as points are added, but not below 64: 256 for two points, 128
        // for four, 64 from eight on.
        const int32_t s = std::max(512 / n, 64);
        fresh->polyline.reserve((n - 1) * s);
        const float step = 1.0f / float(s);
        for (int32_t i = 0; i + 1 < n; ++i) {
            const Vector2 p0 = m_controlPoints[i];
            const Vector2 r0 = dataOf(m_controlPoints, m_pointsData, i).rightHandle;
            const Vector2 l1 = dataOf(m_controlPoints, m_pointsData, i + 1).leftHandle;
            const Vector2 p1 = m_controlPoints[i + 1];
            // t stops one step short of 1, because the next segment's first sample is that same
            // point and would otherwise appear twice.
            for (int32_t j = 0; j < s; ++j) {
                const float t = float(j) * step;
                const float powers[4] = {t * t * t, t * t, t, 1.0f};
                float b[4];
                for (int k = 0; k < 4; ++k) {
                    b[k] = powers[0] * kBezier[0][k] + powers[1] * kBezier[1][k] + powers[2] * kBezier[2][k] +
                           powers[3] * kBezier[3][k];
                }
                fresh->polyline.add({b[0] * p0.x + b[1] * r0.x + b[2] * l1.x + b[3] * p1.x,
                                     b[0] * p0.y + b[1] * r0.y + b[2] * l1.y + b[3] * p1.y});
            }
        }
        // Handles can make x run backwards within a segment, while findSegment needs ascending x.
        std::sort(fresh->polyline.begin(), fresh->polyline.end(),
                  [](const Vector2& a, const Vector2& b) { return a.x < b.x; });
    }
    // Stored only once complete; the release pairs with the acquire load above, so a reader that
    // skips the lock sees the finished samples.
    m_cache.store(fresh, std::memory_order_release);
    return *fresh;
}

float Curve::evaluateKind(float x) const {
    switch (m_interpolation) {
    case CurveInterpolation::PiecewiseLinear: return linear(m_controlPoints, x);
    case CurveInterpolation::BezierCubic: return linear(cached().polyline, x);
    case CurveInterpolation::PiecewiseCubic:
    case CurveInterpolation::PiecewiseCubicUniform:
    case CurveInterpolation::PiecewiseCubicChordal: return cubic(m_controlPoints, x, m_interpolation);
    }
    NORIX_STOP();
}

float Curve::operator()(float x) const {
    float y = evaluateKind(x);
    // The lower limit is applied first, so the upper one wins if they cross. A NaN becomes the
    // lower limit, or the upper one if that is the only limit set.
    if (m_minValue) {
        y = std::isnan(y) ? *m_minValue : std::max(y, *m_minValue);
    }
    if (m_maxValue) {
        y = std::isnan(y) ? *m_maxValue : std::min(y, *m_maxValue);
    }
    return y;
}

bool Curve::isValid() const {
    // One point defines no curve. An empty set passes, as the loops below find nothing to refuse.
    if (m_controlPoints.size() == 1) {
        return false;
    }
    Stack<float> xs;
    xs.reserve(m_controlPoints.size());
    for (const Vector2& p : m_controlPoints) {
        if (std::isnan(p.x)) {
            return false;
        }
        xs.add(p.x);
    }
    // A sorted copy is checked, so the order of the points doesn't matter here, only that no two
    // share an x.
    std::sort(xs.begin(), xs.end());
    for (int32_t i = 1; i < xs.size(); ++i) {
        if (!(xs[i] > xs[i - 1])) {
            return false;
        }
    }
    return true;
}

bool Curve::operator==(const Curve& other) const {
    const auto near = [](Vector2 a, Vector2 b) { return distance(a, b) <= 1e-6f; };
    if (m_controlPoints.size() != other.m_controlPoints.size() || m_interpolation != other.m_interpolation) {
        return false;
    }
    for (int32_t i = 0; i < m_controlPoints.size(); ++i) {
        if (!near(m_controlPoints[i], other.m_controlPoints[i])) {
            return false;
        }
    }
    // Handles are compared only for Bezier curves, as the other kinds never read them. The value
    // limits take no part.
    if (m_interpolation == CurveInterpolation::BezierCubic) {
        if (m_pointsData.size() != other.m_pointsData.size()) {
            return false;
        }
        for (int32_t i = 0; i < m_pointsData.size(); ++i) {
            if (!near(m_pointsData[i].leftHandle, other.m_pointsData[i].leftHandle) ||
                !near(m_pointsData[i].rightHandle, other.m_pointsData[i].rightHandle)) {
                return false;
            }
        }
    }
    return true;
}

// Compares with a default Curve, so the interpolation kind must match as well as the points.
bool Curve::isIdentity() const { return *this == Curve(); }

void Curve::sort() {
    struct Pair {
        Vector2 point;
        PointData data;
    };
    Stack<Pair> pairs;
    pairs.reserve(m_controlPoints.size());
    for (int32_t i = 0; i < m_controlPoints.size(); ++i) {
        // Point and handles travel as a pair so that they stay together. Afterwards there is
        // exactly one data entry per point: missing ones are filled in and surplus ones dropped.
        pairs.add({m_controlPoints[i], dataOf(m_controlPoints, m_pointsData, i)});
    }
    // Being stable, the sort leaves points with equal x in their former order.
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.point.x < b.point.x; });
    m_controlPoints.clear();
    m_pointsData.clear();
    m_controlPoints.reserve(pairs.size());
    m_pointsData.reserve(pairs.size());
    for (const Pair& pair : pairs) {
        m_controlPoints.add(pair.point);
        m_pointsData.add(pair.data);
    }
    dropCache();
}

Curves::Curves(int n) {
    // A negative count reserves nothing and, as the loop doesn't run either, gives an empty set.
    curves.reserve(n > 0 ? n : 0);
    for (int i = 0; i < n; ++i) {
        curves.add(Curve());
        enabledCurves.add(true);
    }
}

Curves::Curves(Stack<Curve>&& source) : curves(std::move(source)) {
    for (int32_t i = 0; i < curves.size(); ++i) {
        enabledCurves.add(true);
    }
}

float Curves::applyCurve(float x, int index) const {
    // A missing or disabled curve acts as the identity. Both lengths are checked because the flags
    // are a separate list that may be shorter than the curves.
    if (index < 0 || index >= curves.size() || index >= enabledCurves.size() || !enabledCurves[index]) {
        return x;
    }
    return curves[index](x);
}

// The enabled flags are not compared, so sets that differ only in them are equal.
bool Curves::operator==(const Curves& other) const { return curves == other.curves; }

} // namespace Norix

#pragma once
// One-dimensional tone curves: a float mapped through control points and an
// interpolation kind, and Curves, a set of curves with enabled flags applied
// by index. Evaluation is const, allocation-free once the Bezier polyline is
// made, and safe on many threads at once; changing a curve while another
// thread evaluates it is not.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/Stack.h"

namespace Norix {

struct Vector2 {
    float x = 0.0f;
    float y = 0.0f;
};

enum class CurveInterpolation : int32_t {
    PiecewiseCubic = 0,        ///< Hermite, tangents weighted by square roots of chord lengths
    PiecewiseLinear = 1,
    PiecewiseCubicUniform = 2, ///< Hermite, central differences
    PiecewiseCubicChordal = 3, ///< Hermite, tangents weighted by chord lengths
    BezierCubic = 4,           ///< through the point handles, sampled into a polyline
};

class NORIX_API Curve {
public:
    /// Absolute handle positions of one control point; only BezierCubic reads them.
    struct PointData {
        Vector2 leftHandle;
        Vector2 rightHandle;
    };

    /// The identity: PiecewiseCubic through (0, 0) and (1, 1).
    Curve();
    /// Points in the given order with generated handles; no points give the default ones.
    explicit Curve(ArrayView<const Vector2> points, CurveInterpolation interpolation = CurveInterpolation::PiecewiseCubic,
                   Optional<float> minValue = NONE, Optional<float> maxValue = NONE);
    Curve(ArrayView<const Vector2> points, ArrayView<const PointData> pointsData, CurveInterpolation interpolation,
          Optional<float> minValue = NONE, Optional<float> maxValue = NONE);
    Curve(const Curve& other);
    Curve(Curve&& other) noexcept;
    Curve& operator=(const Curve& other);
    Curve& operator=(Curve&& other) noexcept;
    ~Curve();

    float operator()(float x) const;
    /// Not one point alone, and strictly ascending x once sorted.
    bool isValid() const;
    bool isIdentity() const;
    /// Orders the points (with their handles) by x.
    void sort();
    bool operator==(const Curve& other) const;

    const Stack<Vector2>& controlPoints() const noexcept { return m_controlPoints; }
    const Stack<PointData>& pointsData() const noexcept { return m_pointsData; }
    CurveInterpolation interpolation() const noexcept { return m_interpolation; }
    Optional<float> minValue() const noexcept { return m_minValue; }
    Optional<float> maxValue() const noexcept { return m_maxValue; }

    /// Direct access for readers; call dropCache() after changing the points.
    Stack<Vector2>& editControlPoints() noexcept { return m_controlPoints; }
    Stack<PointData>& editPointsData() noexcept { return m_pointsData; }
    void setInterpolation(CurveInterpolation interpolation) noexcept { m_interpolation = interpolation; }
    void dropCache() const noexcept;

private:
    struct Cached {
        Stack<Vector2> polyline;
    };
    const Cached& cached() const;
    float evaluateKind(float x) const;

    Stack<Vector2> m_controlPoints;
    Stack<PointData> m_pointsData;
    CurveInterpolation m_interpolation = CurveInterpolation::PiecewiseCubic;
    mutable std::atomic<Cached*> m_cache{nullptr};
    mutable std::mutex m_cacheMutex;
    Optional<float> m_minValue;
    Optional<float> m_maxValue;
};

class NORIX_API Curves {
public:
    /// n default curves, all enabled.
    explicit Curves(int n = 0);
    explicit Curves(Stack<Curve>&& curves);

    /// The curve at `index` when enabled, else x. An index without a curve
    /// or flag gives x.
    float applyCurve(float x, int index) const;
    /// Same count and pairwise equal curves; the flags are not compared.
    bool operator==(const Curves& other) const;

    Stack<Curve> curves;
    Stack<bool> enabledCurves;
};

} // namespace Norix

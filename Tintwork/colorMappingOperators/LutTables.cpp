// Evaluation, resampling and inversion of the sampled colour tables.

#include "Tintwork/colorMappingOperators/LutTables.h"

#include <algorithm>
#include <smmintrin.h>

#include <cmath>

#include "NorixLib/geometry/Float4.h"
#include "NorixLib/thread/ParallelFor.h"
#include "Tintwork/colorMappingOperators/LutSampleTree.h"

namespace Norix {
namespace {

/// 0.999999, the float with bits 0x3F7FFFEF: inputs at the domain's top
/// interpolate inside the last interval.
constexpr float kBelowOne = 0.99999899f;

// These two helpers move four consecutive floats starting at r with no alignment requirement, so
// the fourth component of an Rgb travels along with the colour.
inline Float4 load(const Rgb& c) { return Float4(_mm_loadu_ps(&c.r)); }
inline Rgb store(const Float4& v) {
    Rgb out;
    _mm_storeu_ps(&out.r, v.native());
    return out;
}
inline Rgb splat(float value) { return Rgb{value, value, value, value}; }

/// (v - m) / (M - m) clamped to [0, 0.999999] times (N - 1); a NaN lane gives 0.
inline Float4 gridPosition(const Float4& v, float m, float M, int32_t n) {
    const Float4 t = (v - Float4(m)) / Float4(M - m);
    // The upper clamp keeps the position below n - 1, so sample i + 1 exists for the truncated i.
    // With n = 33, an input at M gives about 31.99997, hence i = 31 and neighbour 32. Inputs below
    // m stay at position 0.
    return min(max(t, Float4(0.0f)), Float4(kBelowOne)) * Float4(float(n - 1));
}

// Comparisons with NaN are false, so a NaN channel does not count as above by itself; in the
// ordinary path gridPosition then turns it into 0.
inline bool anyAbove(const Rgb& v, float M) { return v.r > M || v.g > M || v.b > M; }

// Each lane has its own position and reads only its own curve, so channels never mix. Needs n of
// at least 2.
Rgb interpolate1D(const Rgb* s, int32_t n, const Rgb& v, float m, float M) {
    const Float4 t = gridPosition(load(v), m, M, n);
    float out[3];
    for (int lane = 0; lane < 3; ++lane) {
        const float tl = t[lane];
        const int32_t i = int32_t(tl);
        const float f = tl - float(i);
        const float* a = &s[i].r;
        const float* b = &s[i + 1].r;
        out[lane] = a[lane] + (b[lane] - a[lane]) * f;
    }
    return Rgb{out[0], out[1], out[2], 0.0f};
}

// The cell around v is split into six tetrahedra sharing the diagonal from c000 to c111. The order
// of the three fractions picks one, and its four corners are blended with weights that add up to
// 1.
Rgb interpolate3D(const Rgb* s, int32_t n, const Rgb& v, float m, float M) {
    const Float4 t = gridPosition(load(v), m, M, n);
    const float tr = t[0], tg = t[1], tb = t[2];
    const int32_t r = int32_t(tr), g = int32_t(tg), b = int32_t(tb);
    const float fr = tr - float(r), fg = tg - float(g), fb = tb - float(b);
    const int32_t dg = n, db = n * n;
    const Rgb* base = s + r + dg * g + db * b;
    auto C = [&](int32_t ir, int32_t ig, int32_t ib) { return load(base[ir + dg * ig + db * ib]); };
    const Float4 c000 = C(0, 0, 0), c111 = C(1, 1, 1);
    Float4 out;
    // Each branch walks from c000 to c111, taking the axis with the largest fraction first. For fr
    // = 0.75, fg = 0.5, fb = 0.25 the walk is red, green, blue and all four weights are 0.25. On a
    // tie, the corner that differs between neighbouring branches has weight 0, so either branch
    // gives the same colour.
    if (fr > fg) {
        if (fb < fg) {
            out = Float4(1 - fr) * c000 + Float4(fr - fg) * C(1, 0, 0) + Float4(fg - fb) * C(1, 1, 0) + Float4(fb) * c111;
        } else if (fb < fr) {
            out = Float4(1 - fr) * c000 + Float4(fr - fb) * C(1, 0, 0) + Float4(fb - fg) * C(1, 0, 1) + Float4(fg) * c111;
        } else {
            out = Float4(1 - fb) * c000 + Float4(fb - fr) * C(0, 0, 1) + Float4(fr - fg) * C(1, 0, 1) + Float4(fg) * c111;
        }
    } else {
        if (fb > fg) {
            out = Float4(1 - fb) * c000 + Float4(fb - fg) * C(0, 0, 1) + Float4(fg - fr) * C(0, 1, 1) + Float4(fr) * c111;
        } else if (fb > fr) {
            out = Float4(1 - fg) * c000 + Float4(fg - fb) * C(0, 1, 0) + Float4(fb - fr) * C(0, 1, 1) + Float4(fr) * c111;
        } else {
            out = Float4(1 - fg) * c000 + Float4(fg - fr) * C(0, 1, 0) + Float4(fr - fb) * C(1, 1, 0) + Float4(fb) * c111;
        }
    }
    return store(out);
}

/// max(x, 0) lane by lane with NaN lanes becoming 0.
inline Rgb clampBelowZero(const Float4& x) { return store(max(x, Float4(0.0f))); }

inline float powOrSame(float x, const Optional<float>& exponent) { return exponent ? std::pow(x, *exponent) : x; }

} // namespace

// For a cube the two numbers differ: size 33 along one axis needs a count of 33 * 33 * 33 samples.
LutBase::LutBase(int32_t count, int32_t size) : samples(count), size(size) {}

// One channel above the domain sends all three through the linear extension; those still inside
// get nothing added, because vv - c is 0 for them.
Rgb Lut1D::map(const Rgb& v) const {
    const float M = domainMax;
    if (!anyAbove(v, M)) {
        return interpolate1D(samples.data(), size, v, domainMin, M);
    }
    const Float4 vv = load(v);
    const Float4 c = min(vv, Float4(M));
    const Float4 hi = load(interpolate1D(samples.data(), size, splat(M), domainMin, M));
    const Float4 lo = load(interpolate1D(samples.data(), size, splat(M - 0.2f), domainMin, M));
    const Float4 base = load(interpolate1D(samples.data(), size, store(c), domainMin, M));
    // hi - lo is the rise over the last 0.2 of input, and the factor 5 turns it into a slope. With
    // M = 1, hi = 1 and lo = 0.9, an input of 3 gives 0.1 * 2 * 5 + 1 = 2. A curve that falls at
    // its end could go negative, hence the clamp.
    return clampBelowZero((hi - lo) * (vv - c) * Float4(5.0f) + base);
}

// Above the domain the result starts from the clamped colour's value, and each exceeding channel
// adds its own slope times its excess.
Rgb Lut3D::map(const Rgb& v) const {
    const float M = domainMax;
    if (!anyAbove(v, M)) {
        return interpolate3D(samples.data(), size, v, domainMin, M);
    }
    const Float4 vv = load(v);
    const Float4 c = min(vv, Float4(M));
    const Rgb cc = store(c);
    Float4 e = load(interpolate3D(samples.data(), size, cc, domainMin, M));
    const float* in = &v.r;
    for (int lane = 0; lane < 3; ++lane) {
        if (!(in[lane] > M)) {
            continue;
        }
        // Both probes keep the other two channels at their clamped values, so their difference
        // measures the change along this axis alone.
        Rgb a = cc, b = cc;
        (&a.r)[lane] = M;
        (&b.r)[lane] = M - 0.2f;
        const Float4 slope = load(interpolate3D(samples.data(), size, a, domainMin, M)) -
                             load(interpolate3D(samples.data(), size, b, domainMin, M));
        // The slope covers all output channels, so an excess in red can also shift green and blue.
        e = e + Float4((in[lane] - (&cc.r)[lane]) * 5.0f) * slope;
    }
    return clampBelowZero(e);
}

void Lut1D::resample(Optional<float> inputExponent, Optional<float> outputExponent) {
    Array<Rgb> next(size);
    for (int32_t i = 0; i < size; ++i) {
        const float x = powOrSame(float(i) / float(size - 1), inputExponent);
        const Rgb c = map(Rgb{x, x, x, 0.0f});
        next[i] = Rgb{powOrSame(c.r, outputExponent), powOrSame(c.g, outputExponent), powOrSame(c.b, outputExponent), 0.0f};
    }
    // Replaced only after the loop, because map reads the current samples; writing in place would
    // feed finished entries into later lookups.
    samples = std::move(next);
}

void Lut3D::resample(Optional<float> inputExponent, Optional<float> outputExponent) {
    Array<Rgb> next(samples.size());
    const float last = float(size - 1);
    for (int32_t b = 0; b < size; ++b) {
        for (int32_t g = 0; g < size; ++g) {
            for (int32_t r = 0; r < size; ++r) {
                const Rgb position{powOrSame(float(r) / last, inputExponent), powOrSame(float(g) / last, inputExponent),
                                   powOrSame(float(b) / last, inputExponent), 0.0f};
                const Rgb c = map(position);
                // Red runs fastest, then green, then blue, the same index order that interpolate3D
                // reads.
                next[r + size * g + size * size * b] = Rgb{powOrSame(c.r, outputExponent), powOrSame(c.g, outputExponent),
                                                          powOrSame(c.b, outputExponent), 0.0f};
            }
        }
    }
    samples = std::move(next);
}

// The halving relies on curves that rise with their input. Entry i answers which input gives the
// output i / (n - 1), so the new table keeps the default domain of 0 to 1.
InverseLut1D::InverseLut1D(const Lut1D& table, bool parallel) : Lut1D(table.size, table.size) {
    const int32_t n = table.size;
    const float tolerance = 1.0f / float(n);
    auto entry = [&](int32_t i) {
        const float y = float(i) / float(n - 1);
        // The domain ends bracket every value the table can reach at its inputs.
        Float4 lo(table.domainMin), hi(table.domainMax);
        for (int step = 0; step < 64; ++step) {
            const Float4 gap = abs(lo - hi);
            // The slowest of the three channels decides when to stop. With n = 32 and a domain of
            // 0 to 1, five halvings bring the gap to 1/32, which no longer exceeds the tolerance.
            if (!(std::max({gap[0], gap[1], gap[2]}) > tolerance)) {
                break;
            }
            const Float4 mid = (lo + hi) * Float4(0.5f);
            const Float4 z = load(table.map(store(mid)));
            // One lookup serves three independent searches, since Lut1D::map treats channels
            // separately. Where y lies below the output at mid, hi moves down to mid; elsewhere,
            // equality included, lo moves up.
            const Float4 below = Float4(_mm_cmplt_ps(Float4(y).native(), z.native()));
            hi = Float4(_mm_blendv_ps(hi.native(), mid.native(), below.native()));
            lo = Float4(_mm_blendv_ps(mid.native(), lo.native(), below.native()));
        }
        samples[i] = store((lo + hi) * Float4(0.5f));
    };
    // Large tables are cut into about a hundred pieces, so n = 1024 gives a grain of 10. Each call
    // writes only its own entry, so the calls need no lock.
    const int32_t grain = n > 99 ? n / 100 : 1;
    if (parallel && grain < n) {
        Detail::parallelFor<int32_t>(0, n, uint64_t(grain), TaskPriority::Normal, Scheduler::getDefaultScheduler(), entry);
    } else {
        for (int32_t i = 0; i < n; ++i) {
            entry(i);
        }
    }
}

InverseLut3D::InverseLut3D(const Lut3D& table, bool parallel) : Lut3D(table.samples.size(), table.size) {
    const int32_t n = table.size;
    const LutSampleTree tree(table.samples.data(), table.samples.size());
    const float last = float(n - 1);
    // A sample's weight is 2 to the power of -(n * distance)^2: 1 at the grid point, 0.5 at a
    // distance of 1 / n, and down to 1/16 at the search radius.
    const float radius = 2.0f / float(n);
    const Float4 sharpness(-float(n) * float(n));
    auto gridPositionOf = [&](int32_t k) {
        // Undoes the index r + n g + n^2 b. With n = 4, index 27 gives red 3, green 2 and blue 1,
        // each then divided by 3.
        return Float4(float(k % n) / last, float((k / n) % n) / last, float(k / (n * n)) / last, 0.0f);
    };
    // A row is one run along red with green j and blue k fixed. Rows share the finished tree
    // through its const search and write separate stretches of samples.
    auto row = [&](int32_t rowIndex) {
        const int32_t j = rowIndex % n, k = rowIndex / n;
        LutSampleTree::Found found[16];
        for (int32_t i = 0; i < n; ++i) {
            const Rgb q{float(i) / last, float(j) / last, float(k) / last, 0.0f};
            const int32_t count = tree.findNearest(q, radius, 16, found, 0);
            Float4 sum, weights;
            for (int32_t f = 0; f < count; ++f) {
                const Float4 w = exp2Approx(sharpness * Float4(found[f].distance2));
                sum += w * gridPositionOf(found[f].index);
                weights += w;
            }
            Float4 entry;
            // All lanes of weights are equal, so lane 0 stands for them. The count is 0 where no
            // forward output comes near q, as with colours the table cannot produce.
            if (count > 0 && weights[0] != 0.0f) {
                entry = sum / weights;
            } else {
                LutSampleTree::Found nearest[1];
                // The unlimited radius finds the closest sample however far away it is; the
                // default entry remains for a search that finds nothing.
                const int32_t one = tree.findNearest(q, INFINITY, 1, nearest, 0);
                entry = one > 0 ? gridPositionOf(nearest[0].index) : Float4();
            }
            samples[i + n * rowIndex] = store(entry);
        }
    };
    const int32_t rows = n * n;
    // Small cubes stay on the calling thread: size 3 has 9 rows, size 4 already has 16.
    if (parallel && rows > 10) {
        Detail::parallelFor<int32_t>(0, rows, 10, TaskPriority::Normal, Scheduler::getDefaultScheduler(), row);
    } else {
        for (int32_t r = 0; r < rows; ++r) {
            row(r);
        }
    }
}

} // namespace Norix

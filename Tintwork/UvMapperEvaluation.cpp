/*
 * Turns a shading point into texture coordinates and a filter footprint. prepare checks the
 * enumerations and bakes the placement into one affine uvwTransform; after that computeUvw and
 * computeDUvw read the evaluation without changing it. Both first ask isEnvironmentLookup: if it
 * holds, the ray direction is projected by enviroMode, otherwise the coordinates come from the
 * context by mode. Either way uvwTransform is applied last. The two functions must agree on the
 * projection they assume, so a change to one case of computeUvw needs its match in
 * environmentFootprint. Wrapping is a separate step: computeUvw returns unfolded coordinates, and
 * applyWrapMode folds one of them at a time.
 */
#include "Tintwork/UvMapperEvaluation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdio>

#include "NorixLib/base/StopException.h"

namespace Norix {
namespace {

constexpr const char* kSource = "Tintwork/UvMapper";
constexpr float kTwoPi = 6.2831855f;
constexpr float kInvTwoPi = 0.15915494f;
constexpr float kInvPi = 0.31830987f;
// Half the width of a cross column: (x + 1) / 6 takes a face coordinate in [-1, 1] to [0, 1/3].
constexpr float kSixth = 0.16666667f;
constexpr float kThird = 0.33333334f;

Float4 toFloat4(const PrecisePos& p) { return Float4(float(p.x), float(p.y), float(p.z), 0.0f); }

// d multiplies the matrix from the left: d_j = sum_i D_i E_i,j.
Float4 turn(const Float4& d, const Matrix33& e) {
    return Float4(d[0]) * e.rows[0] + Float4(d[1]) * e.rows[1] + Float4(d[2]) * e.rows[2];
}

// Latitude-longitude projection with z up. Expects a unit d, since d[2] is taken directly as the
// cosine of the polar angle: (1, 0, 0) gives (0, 0.5) without rotation, and (0, 0, 1) gives v = 1.
Pos spherical(const Float4& d, float rotate) {
    // Rounding can leave a component slightly beyond 1, for which acos would return NaN.
    const float z = std::clamp(d[2], -1.0f, 1.0f);
    const float theta = std::acos(z);
    float phi = std::atan2(d[1], d[0]);
    if (phi < 0.0f)
        phi += kTwoPi;
    phi += rotate;
    // Brings the rotated azimuth back to one turn, in double to limit the rounding error for large
    // angles: 7 becomes about 0.717. The test below catches a remainder that rounding left just
    // under zero.
    phi = float(double(phi) - double(kTwoPi) * std::floor(double(phi) / double(kTwoPi)));
    if (phi < 0.0f)
        phi += kTwoPi;
    return Pos(phi * kInvTwoPi, 1.0f - theta * kInvPi, 0.0f);
}

// The dominant axis of a direction, as the vertical cross picks its face.
int dominantAxis(const Float4& d) {
    // Ties go to the later axis, because the comparisons are strict: (1, 1, 0) yields 1 and (1, 0,
    // 1) yields 2.
    const float ax = std::fabs(d[0]), ay = std::fabs(d[1]), az = std::fabs(d[2]);
    if (ax > ay) {
        return ax > az ? 0 : 2;
    }
    return ay > az ? 1 : 2;
}

// Lays the cube faces out in three columns and four rows. Top to bottom, the middle column holds
// +z, +y, -z and -y; -x and +x sit left and right of +y. Division by the dominant component makes
// the length of d irrelevant. For (1, 0, 0), s = 0, so u = 1/6 + 2/3 = 0.833 and v = 1 - (0.125 +
// 0.25) = 0.625.
Pos cross(const Float4& d) {
    const int k = dominantAxis(d);
    const float s = d[k] < 0.0f ? 1.0f : 0.0f;
    const float sigma = 2.0f * s - 1.0f;
    float u, v;
    if (k == 0) {
        const float a = std::fabs(d[0]);
        u = (sigma * d[1] / a + 1.0f) * kSixth + (1.0f - s) * 2.0f * kThird;
        v = 1.0f - ((1.0f - d[2] / a) * 0.125f + 0.25f);
    } else if (k == 1) {
        const float a = std::fabs(d[1]);
        u = (d[0] / a + 1.0f) * kSixth + kThird;
        v = 1.0f - ((sigma * d[2] / a + 1.0f) * 0.125f + s * 0.5f + 0.25f);
    } else {
        const float a = std::fabs(d[2]);
        u = (d[0] / a + 1.0f) * kSixth + kThird;
        v = 1.0f - ((1.0f - sigma * d[1] / a) * 0.125f + s * 0.5f);
    }
    return Pos(u, v, 0.0f);
}

Pos mirrorBall(const Float4& d) {
    // The floor keeps m at 0.002 or more, so the divisions stay finite as d nears (0, -1, 0). For
    // d = (0, 1, 0) m is 2 and the result is the centre (0.5, 0.5).
    const float m = 2.0f * std::sqrt(std::max((d[1] + 1.0f) * 0.5f, 0.000001f));
    return Pos((1.0f - d[0] / m) * 0.5f, (1.0f + d[2] / m) * 0.5f, 0.0f);
}

// q is relative to the dome's centre, not a world position, and is meaningful only when hit is
// true.
struct DomeHit {
    bool hit = false;
    bool ground = false;
    Float4 q;
};

// The ray from the dome's origin against the ground disc, then the dome sphere.
DomeHit intersectDome(const Float4& origin, const Float4& d, const Pos& centre, float radius) {
    const Float4 p = origin - centre;
    const float r2 = radius * radius;
    // The floor is the plane z = 0 through the centre, tested only for rays coming down from above
    // it. From p = (0, 0, 1) along (0.6, 0, -0.8) the hit is (0.75, 0, 0), inside a radius of 2.
    if (p[2] >= 0.0f && d[2] < 0.0f) {
        const Float4 q = p - Float4(p[2] / d[2]) * d;
        if (dot3(q, q) < r2) {
            return DomeHit{true, true, q};
        }
    }
    // Solves |p + t d| = radius for a unit d. The larger root is taken, which is the exit point
    // for an origin inside the sphere; a point below the floor is rejected because the dome is
    // only the upper half.
    const float b = dot3(d, p);
    const float disc = r2 - dot3(p, p) + b * b;
    if (disc >= 0.0f) {
        const float t = std::sqrt(disc) - b;
        const Float4 q = p + Float4(t) * d;
        if (q[2] >= 0.0f) {
            return DomeHit{true, false, q};
        }
    }
    return DomeHit{};
}

// Moves the viewpoint from the dome's centre up by cameraHeight. With 0.2, a hit at the centre of
// the floor becomes (0, 0, -0.2), which is straight down rather than a zero vector.
Float4 domeVector(const DomeHit& hit, float cameraHeight) { return hit.q - Float4(0, 0, cameraHeight, 0); }

// Includes the viewer, so that a camera outside the scene still lies in the box whose size and
// exit point the screen projection uses.
BoundingBox<Pos> sceneAndViewBox(const IShadeContext& context) {
    const BoundingBox<Pos> scene = context.getSceneBbox();
    const Float4 view = toFloat4(context.getViewPosition());
    return BoundingBox<Pos>{Pos(min(scene.min, view)), Pos(max(scene.max, view))};
}

float largestSceneExtent(const IShadeContext& context) {
    const BoundingBox<Pos> scene = context.getSceneBbox();
    const Float4 e = scene.max - scene.min;
    return std::max(e[0], std::max(e[1], e[2]));
}

float pixelToWorldAt(const IShadeContext& context, const Float4& x) {
    return context.getPixelToWorld(PrecisePos{x[0], x[1], x[2]}, 1.0f);
}

// |row_i . r| over the linear part.
Dir footprintThrough(const AffineTm& tm, const Float4& r) {
    // The dot products skip the fourth lane, so the translation of tm has no effect on a
    // footprint.
    return Dir(std::fabs(dot3(tm.rows[0], r)), std::fabs(dot3(tm.rows[1], r)), std::fabs(dot3(tm.rows[2], r)), 0.0f);
}

} // namespace

Expected<UvMapperEvaluation, String> UvMapperEvaluation::prepare(const UvMapperSettings& settings) {
    const auto refuse = [](const char* property, int32_t value, const char* enumName) {
        // snprintf, not std::to_string: the latter's digit table is a unique
        // symbol, which would keep the library from unloading.
        char number[16];
        // Sixteen characters hold any 32-bit value: the longest, -2147483648, takes eleven and the
        // terminator.
        std::snprintf(number, sizeof number, "%d", int(value));
        String text;
        text << "The UV mapper's \"" << property << "\" holds " << number << ", which is no " << enumName
             << " item.";
        return Unexpected(std::move(text));
    };
    if (!isValid(settings.mode))
        return refuse("mode", int32_t(settings.mode), "Mode");
    if (!isValid(settings.enviroMode))
        return refuse("enviroMode", int32_t(settings.enviroMode), "EnviroMapping");
    if (!isValid(settings.mapping.wrapU))
        return refuse("wrapU", int32_t(settings.mapping.wrapU), "WrapMode");
    if (!isValid(settings.mapping.wrapV))
        return refuse("wrapV", int32_t(settings.mapping.wrapV), "WrapMode");
    // The plane selection is not copied below, but compute3dsMaxStdUvGenTransform raises a stop
    // exception on a bad one; checked here, it becomes an ordinary error result.
    if (!isValid(settings.mapping.uvPlaneSelection))
        return refuse("uvPlaneSelection", int32_t(settings.mapping.uvPlaneSelection), "UvPlaneSelection");

    UvMapperEvaluation e;
    e.enviroMode = settings.enviroMode;
    // Offset, rotation and scale survive only inside this matrix, so a later change to them needs
    // a new prepare. The mirror doubling goes with the period of 2 in applyWrapMode: 0.75 becomes
    // 1.5, which folds back to 0.5.
    e.uvwTransform = settings.mapping.compute3dsMaxStdUvGenTransform(true);
    e.wrapU = settings.mapping.wrapU;
    e.wrapV = settings.mapping.wrapV;
    e.uvwMapChannel = settings.mapping.uvwMapChannel;
    // Kept apart from uvwTransform because both act on the direction or azimuth before projection,
    // not on the finished uvw.
    e.enviroTransform = settings.mapping.enviroTransform;
    e.rotateEnviro = settings.mapping.rotateEnviro;
    e.mode = settings.mode;
    e.blur = settings.blur;
    e.domeOrigin = settings.domeOrigin;
    e.domeRadius = settings.domeRadius;
    e.domeCameraHeight = settings.domeCameraHeight;
    return e;
}

// ForceEnviro takes the environment path in every context, so the mode switches after this test
// need no case for it.
bool UvMapperEvaluation::isEnvironmentLookup(const IShadeContext& context) const {
    return mode == UvMapperMode::ForceEnviro || context.getContextType() == IShadeContext::kEnvironmentLookup;
}

Pos UvMapperEvaluation::computeUvw(const IShadeContext& context) const {
    Pos p;
    if (isEnvironmentLookup(context)) {
        const IShadeContext::Ray ray = context.getRay();
        const Float4 d = turn(ray.direction, enviroTransform);
        switch (enviroMode) {
        case UvEnviroMapping::Spherical:
            p = spherical(d, rotateEnviro);
            break;
        case UvEnviroMapping::Screen: {
            const BoundingBox<Pos> box = sceneAndViewBox(context);
            const Vector2 uv = computeScreenEnviroUv(context, length3(box.max - box.min));
            p = Pos(uv.x, uv.y, 0.0f);
            break;
        }
        case UvEnviroMapping::Dome: {
            // The dome is placed in world space, so the ray is intersected unturned and
            // enviroTransform is applied to the resulting vector instead.
            const DomeHit hit = intersectDome(toFloat4(ray.origin), ray.direction, domeOrigin, domeRadius);
            // A ray that misses the dome looks up the direction straight above.
            Float4 g(0, 0, 1, 0);
            if (hit.hit) {
                const Float4 v = domeVector(hit, domeCameraHeight);
                // spherical needs unit length, which the vector from the raised viewpoint does not
                // have.
                g = v / Float4(length3(v));
            }
            p = spherical(turn(g, enviroTransform), rotateEnviro);
            break;
        }
        case UvEnviroMapping::Cross:
            p = cross(d);
            break;
        case UvEnviroMapping::MirrorBall:
            p = mirrorBall(d);
            break;
        default:
            Detail::throwStopException(kSource, __LINE__);
        }
    } else {
        switch (mode) {
        case UvMapperMode::Uvw:
            // The channel matters only at a surface hit; other contexts supply a single uvw of
            // their own.
            p = context.getContextType() == IShadeContext::kSurfaceHit ? context.getUvw(uvwMapChannel)
                                                                       : context.getContextUvw();
            break;
        case UvMapperMode::World:
            p = Pos(toFloat4(context.getPosition(false)));
            break;
        case UvMapperMode::Local:
            p = Pos(toFloat4(context.getPosition(true)));
            break;
        default:
            Detail::throwStopException(kSource, __LINE__);
        }
    }
    return Pos(withW(uvwTransform.transformPoint(p), 0.0f));
}

// The change in uvw for one pixel, before blur, which computeDUvw applies. Except for the screen
// projection, the pixel size is measured one scene extent along a direction and divided by that
// extent, giving roughly the angle a pixel covers.
Dir UvMapperEvaluation::environmentFootprint(const IShadeContext& context) const {
    const IShadeContext::Ray ray = context.getRay();
    const Float4 o = toFloat4(ray.origin);
    const Float4 d = ray.direction;
    const float extent = largestSceneExtent(context);
    Float4 r;
    switch (enviroMode) {
    case UvEnviroMapping::Spherical:
    case UvEnviroMapping::MirrorBall: {
        const float f = pixelToWorldAt(context, o + Float4(extent) * d) / extent;
        // u spans a full turn and v half a turn, so the same angle counts twice as much in v:
        // 0.001 radians gives about 0.00016 and 0.00032.
        r = Float4(f * kInvTwoPi, f * kInvPi, 0, 0);
        break;
    }
    case UvEnviroMapping::Screen: {
        const Pixel size = context.getImageSize();
        r = Float4(1.0f / float(size.x), 1.0f / float(size.y), 0, 0);
        break;
    }
    case UvEnviroMapping::Dome: {
        const DomeHit hit = intersectDome(o, d, domeOrigin, domeRadius);
        if (!hit.hit) {
            break;
        }
        const Float4 v = domeVector(hit, domeCameraHeight);
        // On the floor the distance from the raised viewpoint varies with the hit; on the sphere
        // the radius stands for it.
        const float distance = hit.ground ? length3(v) : domeRadius;
        const float f = (pixelToWorldAt(context, domeOrigin + Float4(extent) * v) / extent) / distance;
        r = Float4(f * kInvTwoPi, f * kInvPi, 0, 0);
        break;
    }
    case UvEnviroMapping::Cross: {
        const int k = dominantAxis(d);
        // Projects the direction onto the cube with faces at -1 and 1, so 1 - m below is the
        // distance to the nearest edge of the face.
        const Float4 q = d / Float4(std::fabs(d[k]));
        const Float4 aq = abs(q);
        const float m = std::max(aq[(k + 1) % 3], aq[(k + 2) % 3]);
        // The cap keeps the filter from reaching into a neighbouring face of the layout. Dividing
        // by blur cancels the later factor: with m = 0.9 the final half width is at most 0.05 face
        // units whatever the blur.
        const float f = std::min(pixelToWorldAt(context, o + Float4(extent) * q) / extent, (1.0f - m) / blur);
        r = Float4(f * kSixth, f * 0.125f, 0, 0);
        break;
    }
    default:
        Detail::throwStopException(kSource, __LINE__);
    }
    return footprintThrough(uvwTransform, r);
}

Dir UvMapperEvaluation::computeDUvw(const IShadeContext& context) const {
    Float4 result;
    if (isEnvironmentLookup(context)) {
        result = environmentFootprint(context);
    } else {
        const float p = context.getPixelToWorld(NONE, 1.0f);
        // Row lengths give the scale of each output axis regardless of rotation.
        const Float4 l(length3(uvwTransform.rows[0]), length3(uvwTransform.rows[1]), length3(uvwTransform.rows[2]),
                       0.0f);
        if (mode == UvMapperMode::Uvw && context.getContextType() == IShadeContext::kSurfaceHit) {
            // Rate of change times pixel size: scale 2, rate 0.5 and a pixel of 0.01 give 0.01,
            // which the blur factor then halves at blur 1.
            result = l * withW(context.getDUvw(uvwMapChannel), 0.0f) * Float4(p);
        } else if (mode == UvMapperMode::Uvw) {
            const BoundingBox<Pos> box = context.getObjectBbox(IShadeContext::BoundingBoxType::Standard);
            // The margin gives a box that is flat at z = 0 an extent of 0.000002 instead of 0, and
            // the 1 in the fourth lane keeps that division finite too.
            const Float4 lower = box.min - Float4(0.000001f), upper = box.max + Float4(0.000001f);
            const Float4 extent = withW(max(lower, upper) - min(lower, upper), 1.0f);
            result = withW(l * Float4(p) / extent, 0.0f);
        } else {
            const AffineTm& t = uvwTransform;
            result = Float4(dot3(t.rows[0], Float4(1.0f)), dot3(t.rows[1], Float4(1.0f)), dot3(t.rows[2], Float4(1.0f)),
                            0.0f) *
                     Float4(p);
        }
    }
    // The shared last step for every branch, so blur must not be multiplied in earlier. At blur 1
    // the result is half the footprint.
    return Dir(withW(result * Float4(blur * 0.5f), 0.0f));
}

Optional<float> UvMapperEvaluation::applyWrapMode(float x, UvWrapMode mode) {
    switch (mode) {
    case UvWrapMode::NoTiling:
        // NaN passes both range comparisons and needs its own test.
        if (x < 0.0f || x > 1.0f || std::isnan(x)) {
            return NONE;
        }
        return x;
    case UvWrapMode::Repeat: {
        // -0.25 becomes 0.75 and 1 becomes 0. The result can still be exactly 1, because a tiny
        // negative such as -1e-9 rounds up to it in float.
        float f = float(double(x) - std::floor(double(x)));
        if (f < 0.0f)
            f += 1.0f;
        return f;
    }
    case UvWrapMode::Mirror: {
        // The pattern is symmetric about 0 and repeats every 2; e is the place in that period and
        // f the place in the tile. For 1.25, e = 1.25 and f = 0.25, so the result is 0.75.
        const float a = std::fabs(x);
        float e = float(double(a) - 2.0 * std::floor(double(a) * 0.5));
        if (e < 0.0f)
            e += 2.0f;
        float f = float(double(a) - std::floor(double(a)));
        if (f < 0.0f)
            f += 1.0f;
        return e >= 1.0f ? 1.0f - f : f;
    }
    case UvWrapMode::Clamp:
        return std::clamp(x, 0.0f, 1.0f);
    }
    Detail::throwStopException(kSource, 393);
}

Vector2 UvMapperEvaluation::computeScreenEnviroUv(const IShadeContext& context, float sceneSize) {
    const IShadeContext::Ray ray = context.getRay();
    const BoundingBox<Pos> ab = sceneAndViewBox(context);
    const PrecisePos& o = ray.origin;
    const Float4 d = ray.direction;
    // The probe is built in double so that a large origin does not swallow the step along the ray.
    const PrecisePos probe{o.x + double(sceneSize) * d[0], o.y + double(sceneSize) * d[1],
                           o.z + double(sceneSize) * d[2]};
    const Vector2 xy = context.unprojectPoint(probe, IShadeContext::UnprojectPoint::Standard);
    const Pixel size = context.getImageSize();
    float u = xy.x / float(size.x), v = xy.y / float(size.y);
    // Written as a negated range test so that a NaN from the unprojection also takes the fallback.
    if (!(u >= -0.001f && u <= 1.001f && v >= -0.001f && v <= 1.001f)) {
        // The exit point of the ray from a box somewhat larger than scene and viewer.
        const Float4 c = (ab.min + ab.max) * Float4(0.5f);
        const Float4 e = ab.max - ab.min;
        // Half the extent would be 0.5, so 0.5677 enlarges the box, and the share of the diagonal
        // gives even a flat box some thickness. A cube of side 10 gets a half size of about 5.85.
        const Float4 half = Float4(0.01f * length3(e)) + Float4(0.5677f) * e;
        const Float4 lo = min(c - half, c + half), hi = max(c - half, c + half);
        const Float4 of = toFloat4(o);
        const float inf = std::numeric_limits<float>::infinity();
        float tNear = -inf, tFar = inf;
        for (int i = 0; i < 3; ++i) {
            // A zero component gives an infinite inverse. The slab then spans everything if the
            // origin lies between its planes, and nothing if it lies outside.
            const float inv = 1.0f / d[i];
            const float t1 = (lo[i] - of[i]) * inv, t2 = (hi[i] - of[i]) * inv;
            // fmin/fmax keep the other operand of a NaN: a NaN slab bounds nothing.
            tNear = std::fmax(tNear, std::fmin(t1, t2));
            tFar = std::fmin(tFar, std::fmax(t1, t2));
        }
        // A ray that misses the box probes at the scene size, a finite distance.
        const float t = tFar >= tNear ? tFar : sceneSize;
        const Float4 y = of + Float4(t) * d;
        // Position inside the box from 0 to 1 per axis; the face the ray leaves through shows as a
        // coordinate near 0 or 1.
        const Float4 q = (y - lo) / (hi - lo);
        int k;
        // Near 1 the largest coordinate names the exit face; otherwise the ray left through a low
        // face and the smallest one does.
        if (std::max(q[0], std::max(q[1], q[2])) >= 0.999f) {
            k = q[0] > q[1] ? 0 : 1;
            k = q[k] > q[2] ? k : 2;
        } else {
            k = q[0] < q[1] ? 0 : 1;
            k = q[2] <= q[k] ? 2 : k;
        }
        // The two axes other than k become u and v in ascending order: an exit at (1, 0.3, 0.6)
        // has k = 0 and gives (0.3, 0.6).
        u = q[k == 0 ? 1 : 0];
        v = q[k == 2 ? 1 : 2];
    }
    // fmin/fmax: a NaN (a degenerate box) lands on the range as well.
    return Vector2{std::fmax(0.001f, std::fmin(u, 0.999f)), std::fmax(0.001f, std::fmin(v, 0.999f))};
}

} // namespace Norix

/*
 * Implements five tone-mapping operators that take and return linear colour: filmic, advanced
 * filmic, Reinhard, ACES output transform and tone curve. Each one's prepareForApplicationImpl
 * reads the settings for a context and stores derived values in members; mapImpl and unmapImpl are
 * const and work from those members alone, so preparation has to come first and again after a
 * setting changes. Four of them skip the rebuild when the values barely moved. Unmapping undoes
 * the mapping by formula, iteration or table, and returns the colour unchanged when the caller
 * excludes that operator. Registration objects publish the classes and their property notes at
 * load time.
 */
#include "Tintwork/colorMappingOperators/ToneMappingOperators.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Tintwork/colorMappingOperators/OperatorMath.h"
#include "Tintwork/colorMappingOperators/OperatorPropertyNotes.h"

namespace Norix {

using namespace ColorMappingMath;

namespace {

// NaN compares false with everything, so near() can never take an unprepared value for a cached
// one.
constexpr float kNotPrepared = std::numeric_limits<float>::quiet_NaN();

// Callers compare against the values of the last rebuild, not of the last call, so a slow drift
// still triggers a rebuild once it adds up to more than the tolerance. A NaN on either side counts
// as different.
bool near(float a, float b) { return std::fabs(a - b) <= kPreparationTolerance; }

// These objects run their constructors while the library loads. Until then OperatorClassName is
// empty for the class, so getClassName has nothing to return.
const OperatorRegistration<FilmicOperator> g_filmic;
const OperatorRegistration<AdvancedFilmicOperator> g_advancedFilmic;
const OperatorRegistration<ReinhardOperator> g_reinhard;
const OperatorRegistration<AcesOtOperator> g_acesOt;
const OperatorRegistration<ToneCurveOperator> g_toneCurve;

using namespace OperatorNotes;
// The help texts are named arrays because a string literal cannot be a template argument of
// described.
constexpr char16_t kFilmic_highlightCompression[] = u"Applies filmic tone mapping to bright regions of the image, resulting in subtle highlight compression without loss of color saturation.";
constexpr char16_t kFilmic_richShadows[] = u"Applies filmic tone mapping to dark regions of the image, resulting in increased richness/saturation of shadows.";
constexpr char16_t kAdvancedFilmic_toeStrength[] = u"The values in toe (the leftmost segment of the S-curve) are squeezed into a smaller output range. The stronger the toe, the smaller the interval. 0 means there is no toe, 1 means that the toe is completely flat in x-axis, assigning 0 to all values in the toe.";
constexpr char16_t kAdvancedFilmic_toeLength[] = u"The values in toe (the leftmost segment of the S-curve) are squeezed into a smaller output range. The longer the toe, the more values are affected, starting from the darkest values. 0 means no toe, 1 means that the toe takes up half the curve.";
constexpr char16_t kAdvancedFilmic_shoulderStrength[] = u"Stretches the dynamic range of the curve - moves the white point to higher input values. The values above the white point are simply clamped to white. 0 means no shoulder - white point is where the linear middle part reaches 1. The parameter describes how many F stops we add to the dynamic range.";
constexpr char16_t kAdvancedFilmic_shoulderLength[] = u"The values in shoulder (the rightmost segment of the S-curve) are squeezed into a smaller output range. The longer the shoulder, the lower values are assigned, starting from the brightest values. 0 means there is no shoulder, 1 means that the shoulder starts where the toe ends (there is no linear part in the middle).";
constexpr char16_t kAdvancedFilmic_shoulderAngle[] = u"Increasing the steepness of the shoulder. The reason is that a long flat shoulder squeezes too wide dynamic range into a narrow range in output values causing the loss of contrast in the bright parts of the image. Increasing of this parameter leads to white point being higher than 1, therefore the curve is then rescaled so the output values are in [0, 1].";
constexpr char16_t kToneCurve_highlights[] = u"Adjusts the brightest areas of the image. Positive values enhance them while negative values suppress them. This affects the brightest subset of the tones that the \"lights\" parameter affects.";
constexpr char16_t kToneCurve_lights[] = u"Adjusts the bright areas of the image. Positive values enhance them while negative values suppress them. This affects wider range of tones than the \"highlights\" parameter.";
constexpr char16_t kToneCurve_darks[] = u"Adjusts the dark areas of the image. Positive values enhance them while negative values suppress them. This affects wider range of tones than the \"shadows\" parameter.";
constexpr char16_t kToneCurve_shadows[] = u"Adjusts the darkest areas of the image. Positive values enhance them while negative values suppress them. This affects the darkest subset of the tones that the \"darks\" parameter affects.";
// The keys must match the setting names of the Data type, the same names that
// prepareForApplicationImpl reads.
constexpr Tintwork::PropertyNote kFilmicNotes[] = {{u"highlightCompression", &described<1, kFilmic_highlightCompression>},
                                                   {u"richShadows", &described<1, kFilmic_richShadows>}};
constexpr Tintwork::PropertyNote kAdvancedFilmicNotes[] = {
    {u"toeStrength", &described<1, kAdvancedFilmic_toeStrength>},
    {u"toeLength", &described<1, kAdvancedFilmic_toeLength>},
    {u"shoulderStrength", &described<1, kAdvancedFilmic_shoulderStrength>},
    {u"shoulderLength", &described<1, kAdvancedFilmic_shoulderLength>},
    {u"shoulderAngle", &described<1, kAdvancedFilmic_shoulderAngle>}};
constexpr Tintwork::PropertyNote kReinhardNotes[] = {{u"highlightCompression", &flags<5>}};
constexpr Tintwork::PropertyNote kAcesOtNotes[] = {{u"opacity", &flags<5>}};
constexpr Tintwork::PropertyNote kToneCurveNotes[] = {{u"highlights", &described<1, kToneCurve_highlights>},
                                                      {u"lights", &described<1, kToneCurve_lights>},
                                                      {u"darks", &described<1, kToneCurve_darks>},
                                                      {u"shadows", &described<1, kToneCurve_shadows>}};
const Tintwork::PropertyNotes<FilmicOperator::Data> g_filmicNotes(kFilmicNotes);
const Tintwork::PropertyNotes<AdvancedFilmicOperator::Data> g_advancedFilmicNotes(kAdvancedFilmicNotes);
const Tintwork::PropertyNotes<ReinhardOperator::Data> g_reinhardNotes(kReinhardNotes);
const Tintwork::PropertyNotes<AcesOtOperator::Data> g_acesOtNotes(kAcesOtNotes);
const Tintwork::PropertyNotes<ToneCurveOperator::Data> g_toneCurveNotes(kToneCurveNotes);

} // namespace

// Filmic

namespace {

// A ratio of quadratics that maps 0 to 0 and 1 to about 0.684, and levels off near 1.0003 for
// large x. unmapImpl holds the derivative in partial fractions, with 0.316513 and 0.113831 coming
// from the roots of this denominator, so the two sets of constants have to change together.
float filmicCurve(float x) {
    return (1.00030553f * x + 0.0021391737f) * x / ((0.430344015f + x) * x + 0.0360290632f);
}

} // namespace

FilmicOperator::FilmicOperator()
    : OperatorEntity(ColorEncoding::Linear, ColorEncoding::Linear, OperatorCategory::CurveControl),
      m_h(kNotPrepared), m_r(kNotPrepared), m_ceiling(kNotPrepared) {}

void FilmicOperator::prepareForApplicationImpl(const ColorMappingContext& context) {
    const bool active = isActive(context);
    // An inactive operator gets two zero strengths, which makes the blend weight zero. Mapping is
    // then the identity and needs no separate check.
    const float h = active ? setting<float>(u"highlightCompression") : 0.0f;
    const float r = active ? setting<float>(u"richShadows") : 0.0f;
    if (m_cacheValid && near(h, m_h) && near(r, m_r)) {
        return;
    }
    m_cacheValid = true;
    m_h = h;
    m_r = r;
    // The largest output that unmapping tries to invert: roughly what the mapping gives at
    // 10000000, the top of the search range. It is 10000000 for h = 0 and 1 for h = 1, where the
    // curve flattens out and brighter values have no counterpart.
    m_ceiling = 10000000.0f - 9999999.0f * h;
}

Rgb FilmicOperator::mapImpl(const Rgb& colour, Pixel) const {
    const float h = m_h;
    const float r = m_r;
    return perLane(colour, [h, r](float x) {
        // The weight runs from r at black to h at 1 and stays at h above, so shadows and
        // highlights are controlled separately. With h = 0.5, r = 0 and x = 4 the weight is 0.5,
        // the curve gives about 0.902 and the result is about 2.451.
        const float w = (h - r) * std::min(x, 1.0f) + r;
        return x + (filmicCurve(x) - x) * w;
    });
}

// Inverts the mapping numerically, because the blended curve has no simple inverse. Each lane
// takes Newton steps kept inside a shrinking bracket [lo, hi], with bisection as the fallback. A
// colour with r, g or b at zero or below is returned whole: at x = 0 the strict, relative
// convergence test could not succeed.
Rgb FilmicOperator::unmapImpl(const Rgb& colour, Flags<ColorMappingExclude> exclude) const {
    if (exclude.has(ColorMappingExclude::Filmic) || (m_h == 0.0f && m_r == 0.0f) ||
        !(std::min({colour.r, colour.g, colour.b}) > 0.0f)) {
        return colour;
    }
    const float h = m_h;
    const float r = m_r;
    float y[4], x[4], lo[4], hi[4];
    const float in[4] = {colour.r, colour.g, colour.b, colour.w};
    for (int i = 0; i < 4; ++i) {
        y[i] = std::min(in[i], m_ceiling);
        x[i] = y[i];
        lo[i] = 0.0f;
        hi[i] = 10000000.0f;
    }
    for (int iteration = 0; iteration < 100; ++iteration) {
        float f[4];
        bool converged = true;
        for (int i = 0; i < 4; ++i) {
            // The last Newton step left the bracket, so this pass restarts the lane from the
            // middle.
            if (x[i] < lo[i] || x[i] > hi[i]) {
                x[i] = (lo[i] + hi[i]) * 0.5f;
            }
            const float w = (h - r) * std::min(x[i], 1.0f) + r;
            const float curveMinusX = filmicCurve(x[i]) - x[i];
            f[i] = w * curveMinusX + x[i] - y[i];
            // Only r, g and b decide when to stop; w is iterated along with them but has no say.
            // The negated comparison makes a NaN count as not converged.
            if (i < 3 && !(std::fabs(f[i]) < 0.000001f * x[i])) {
                converged = false;
            }
        }
        if (converged) {
            return Rgb{x[0], x[1], x[2], x[3]};
        }
        for (int i = 0; i < 4; ++i) {
            const float w = (h - r) * std::min(x[i], 1.0f) + r;
            const float a = x[i] + 0.316513f;
            const float b = x[i] + 0.113831f;
            // Derivative of the blended curve by the product rule: the weight times the curve's
            // slope minus 1, plus the weight's own slope times the curve's distance from x, plus
            // 1. The weight's slope is h - r below 1 and zero above, where the weight is constant.
            const float slope = (0.491085f / (a * a) - 0.0627489f / (b * b) - 1.0f) * w +
                                (x[i] < 1.0f ? h - r : 0.0f) * (filmicCurve(x[i]) - x[i]) + 1.0f;
            // A residual of zero or more means x is too high and becomes the upper bound;
            // otherwise it becomes the lower one. The bracket is updated before x moves, since it
            // records the point just evaluated.
            if (f[i] >= 0.0f) {
                hi[i] = x[i];
            } else {
                lo[i] = x[i];
            }
            x[i] = x[i] - f[i] / slope;
        }
    }
    // After 100 passes without agreement the middle of each bracket is the best estimate left.
    return Rgb{(lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, (lo[2] + hi[2]) * 0.5f, (lo[3] + hi[3]) * 0.5f};
}

// Advanced filmic

AdvancedFilmicOperator::AdvancedFilmicOperator()
    : OperatorEntity(ColorEncoding::Linear, ColorEncoding::Linear, OperatorCategory::CurveControl) {}

void AdvancedFilmicOperator::prepareForApplicationImpl(const ColorMappingContext& context) {
    const bool active = isActive(context);
    const float values[5] = {setting<float>(u"toeStrength"), setting<float>(u"toeLength"), setting<float>(u"shoulderStrength"),
                             setting<float>(u"shoulderLength"), setting<float>(u"shoulderAngle")};
    m_active = active;
    // The active flag is compared as well as the five values, because they are read whether or not
    // the operator is active.
    if (m_cacheValid && m_cachedActive == active &&
        std::equal(values, values + 5, m_cached, [](float a, float b) { return near(a, b); })) {
        return;
    }
    m_cacheValid = true;
    m_cachedActive = active;
    std::copy(values, values + 5, m_cached);

    // Worked example for the steps below: toe strength 0.5, toe length 0.5, shoulder strength 1
    // and shoulder length 0.5 give x0 = 0.109, y0 = 0.054, x1 = 0.582, y1 = 0.527 and w = 2.054.
    const float st = values[0], lt = values[1], ss = values[2], ls = values[3], as = values[4];
    // Direct parameters.
    float x0 = 0.5f * std::pow(lt, 2.2f);
    // Strength 0 leaves y0 equal to x0. The cap below 1 keeps y0 above zero, since its logarithm
    // is taken later.
    float y0 = (1.0f - std::min(st, 0.99999f)) * x0;
    const float remaining = 1.0f - y0;
    // The input at which a line of slope 1 from the end of the toe would reach 1.
    const float initialW = x0 + remaining;
    // Adding the same offset to x and y gives the middle part slope 1. The clamp keeps the offset
    // above zero even at full shoulder length, so the slope m below does not divide by zero.
    const float offset = (1.0f - std::max(0.00001f, std::min(0.99999f, ls))) * remaining;
    float x1 = x0 + offset;
    float y1 = y0 + offset;
    // The white point grows by 0, 1 or 3 for shoulder strengths of 0, 1 or 2.
    const float w = initialW + (std::exp2(ss) - 1.0f);
    x0 = std::max(0.0f, x0);
    y0 = std::max(0.00001f, y0);
    x1 = std::max(0.0f, x1);
    y1 = std::max(0.00001f, y1);
    // Moves the shoulder's peak beyond the white point. With the angle or the strength at 0 both
    // overshoots vanish and the peak sits exactly at (1, 1) in normalised input.
    const float overshootX = 2.0f * w * as * ss;
    const float overshootY = 0.5f * as * ss;

    // The full curve.
    Curve curve;
    curve.whitePoint = w;
    curve.inverseWhitePoint = 1.0f / w;
    // From here on x is measured in units of the white point, and evaluate divides its input to
    // match. The slope m grows by the same factor.
    curve.x0 = x0 * curve.inverseWhitePoint;
    curve.x1 = x1 * curve.inverseWhitePoint;
    curve.y0 = y0;
    curve.y1 = y1;
    const float nx0 = curve.x0, nx1 = curve.x1;
    const float m = (y1 - y0) / (nx1 - nx0);
    Segment& toe = curve.segments[0];
    Segment& linear = curve.segments[1];
    Segment& shoulder = curve.segments[2];
    // Each segment has the form exp(lnA + b * log(t)), a power law. The straight part fits it with
    // exponent 1, factor m and an offset where the line crosses zero.
    linear.offsetX = (y0 - m * nx0) * (-1.0f / m);
    linear.lnA = std::log(m);
    linear.b = 1.0f;
    // A power law has slope b * y / x, so this exponent makes the toe meet the straight part at
    // (nx0, y0) with the same value and slope m. In the example above b is 2.
    toe.b = m * nx0 / y0;
    toe.lnA = std::log(y0) - toe.b * std::log(nx0);
    shoulder.offsetX = 1.0f + overshootX / w;
    shoulder.offsetY = 1.0f + overshootY;
    // Negative scales turn the shoulder around, so it is fitted like the toe but measured back
    // from its peak. Offsets and scales must be set before sx and sy, which use them.
    shoulder.scaleX = -1.0f;
    shoulder.scaleY = -1.0f;
    const float sx = shoulder.offsetX - nx1;
    const float sy = shoulder.offsetY - y1;
    shoulder.b = m * sx / sy;
    shoulder.lnA = std::log(sy) - shoulder.b * std::log(sx);
    const float t = shoulder.offsetX - 1.0f;
    // The curve's height at the white point. When t is 0 the peak lies right there and the
    // logarithm is avoided.
    const float atOne = t > 0.0f ? shoulder.offsetY - std::exp(shoulder.lnA + shoulder.b * std::log(t)) : shoulder.offsetY;
    const float normalise = 1.0f / atOne;
    for (Segment& segment : curve.segments) {
        // Offset and scale must shrink together: that scales the segment's whole output and brings
        // the curve to 1 at the white point.
        segment.offsetY *= normalise;
        segment.scaleY *= normalise;
    }
    m_curve = curve;
}

float AdvancedFilmicOperator::evaluate(float x) const {
    const float xn = x / m_curve.whitePoint;
    const Segment& s = xn < m_curve.x0 ? m_curve.segments[0] : (xn < m_curve.x1 ? m_curve.segments[1] : m_curve.segments[2]);
    // Inputs past the shoulder's peak make t negative, so v becomes 0 and the output stays at the
    // segment's offsetY instead of turning down again.
    const float t = (xn - s.offsetX) * s.scaleX;
    const float v = t > 0.0f ? std::exp(s.b * std::log(t) + s.lnA) : 0.0f;
    return v * s.scaleY + s.offsetY;
}

// Runs the steps of evaluate backwards: remove the output offset and scale, undo the power law
// through logarithms, then return to unnormalised input. A t of zero or below maps to the
// segment's starting point, where the logarithm would be undefined.
float AdvancedFilmicOperator::invert(float y) const {
    const Segment& s = y < m_curve.y0 ? m_curve.segments[0] : (y < m_curve.y1 ? m_curve.segments[1] : m_curve.segments[2]);
    const float t = (y - s.offsetY) / s.scaleY;
    const float v = t > 0.0f ? std::exp((std::log(t) - s.lnA) / s.b) : 0.0f;
    return (v / s.scaleX + s.offsetX) * m_curve.whitePoint;
}

Rgb AdvancedFilmicOperator::mapImpl(const Rgb& colour, Pixel) const {
    if (!m_active) {
        return colour;
    }
    return Rgb{evaluate(colour.r), evaluate(colour.g), evaluate(colour.b), 0.0f};
}

Rgb AdvancedFilmicOperator::unmapImpl(const Rgb& colour, Flags<ColorMappingExclude> exclude) const {
    if (exclude.has(ColorMappingExclude::AdvancedFilmic) || !m_active) {
        return colour;
    }
    return Rgb{invert(colour.r), invert(colour.g), invert(colour.b), 0.0f};
}

// Reinhard

ReinhardOperator::ReinhardOperator()
    : OperatorEntity(ColorEncoding::Linear, ColorEncoding::Linear, OperatorCategory::HighlightControl) {}

void ReinhardOperator::prepareForApplicationImpl(const ColorMappingContext& context) {
    // White 1 makes k equal to 1, and (x + 1) * x / (x + 1) is just x. That is how an inactive
    // operator passes colours through without a flag.
    const float white = isActive(context) ? setting<float>(u"highlightCompression") : 1.0f;
    if (m_cacheValid && near(white, m_white)) {
        return;
    }
    m_cacheValid = true;
    m_white = white;
    m_k = 1.0f / (white * white);
}

Rgb ReinhardOperator::mapImpl(const Rgb& colour, Pixel) const {
    const float k = m_k;
    // The white value itself maps to 1: white 2 gives k = 0.25, and x = 2 gives 1.5 * 2 / 3 = 1.
    // With 0 as the first argument, std::max also turns a NaN, such as the 0/0 at x = -1 with k =
    // 1, into 0.
    return perLane(colour, [k](float x) { return std::max(0.0f, (k * x + 1.0f) * x / (x + 1.0f)); });
}

Rgb ReinhardOperator::unmapImpl(const Rgb& colour, Flags<ColorMappingExclude> exclude) const {
    if (exclude.has(ColorMappingExclude::HighlightCompression)) {
        return colour;
    }
    const float k = m_k;
    return perLane(colour, [k](float y) {
        const float d = y - 1.0f;
        // The positive root of k * x * x + (1 - y) * x - y = 0, which is the mapping solved for x.
        // For k = 0.25 and y = 1 it returns 2, matching the forward example.
        return (std::sqrt(4.0f * k * y + d * d) + d) / (2.0f * k);
    });
}

// ACES output transform

namespace {

struct Matrix3 {
    float m[3][3];
    Rgb apply(const Rgb& c) const {
        return Rgb{m[0][0] * c.r + m[0][1] * c.g + m[0][2] * c.b, m[1][0] * c.r + m[1][1] * c.g + m[1][2] * c.b,
                   m[2][0] * c.r + m[2][1] * c.g + m[2][2] * c.b, 0.0f};
    }
    // Cofactors divided by the determinant, computed in double to limit rounding. The cofactors
    // are stored transposed, so c01 goes to row 1, column 0. The determinant is not checked, so
    // the matrix must be invertible.
    Matrix3 inverse() const {
        const auto& a = m;
        const double c00 = double(a[1][1]) * a[2][2] - double(a[1][2]) * a[2][1];
        const double c01 = double(a[1][2]) * a[2][0] - double(a[1][0]) * a[2][2];
        const double c02 = double(a[1][0]) * a[2][1] - double(a[1][1]) * a[2][0];
        const double det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
        const double k = 1.0 / det;
        Matrix3 r{};
        r.m[0][0] = float(c00 * k);
        r.m[1][0] = float(c01 * k);
        r.m[2][0] = float(c02 * k);
        r.m[0][1] = float((double(a[0][2]) * a[2][1] - double(a[0][1]) * a[2][2]) * k);
        r.m[1][1] = float((double(a[0][0]) * a[2][2] - double(a[0][2]) * a[2][0]) * k);
        r.m[2][1] = float((double(a[0][1]) * a[2][0] - double(a[0][0]) * a[2][1]) * k);
        r.m[0][2] = float((double(a[0][1]) * a[1][2] - double(a[0][2]) * a[1][1]) * k);
        r.m[1][2] = float((double(a[0][2]) * a[1][0] - double(a[0][0]) * a[1][2]) * k);
        r.m[2][2] = float((double(a[0][0]) * a[1][1] - double(a[0][1]) * a[1][0]) * k);
        return r;
    }
};

// The rows of this matrix and of the output matrix sum to 1 within rounding, so a neutral grey
// stays neutral through both.
const Matrix3 kAcesInput{{{0.59719f, 0.35458f, 0.04823f}, {0.07600f, 0.90834f, 0.01566f}, {0.02840f, 0.13383f, 0.83777f}}};
const Matrix3 kAcesOutput{
    {{1.60475f, -0.53108f, -0.07367f}, {-0.10208f, 1.10813f, -0.00605f}, {-0.00327f, -0.07276f, 1.07602f}}};
// Derived from the matrices above, so an edit to those carries over; they have to stay defined
// before this point.
const Matrix3 kAcesInputInverse = kAcesInput.inverse();
const Matrix3 kAcesOutputInverse = kAcesOutput.inverse();

// Row: channel value i/15; column: opacity j/15.
const float kAcesInverseTable[16][16] = {
    {0.0000f, 0.0000f, 0.0000f, 0.0000f, 0.0000f, 0.0000f, 0.0000f, 0.0000f, 0.0000f, 0.0000f, 0.0000f, 0.0000f, 0.0000f, 0.0000f, 0.0000f, 0.0000f},
    {0.0667f, 0.0696f, 0.0728f, 0.0761f, 0.0797f, 0.0834f, 0.0873f, 0.0914f, 0.0957f, 0.1001f, 0.1047f, 0.1095f, 0.1145f, 0.1196f, 0.1248f, 0.1301f},
    {0.1333f, 0.1377f, 0.1421f, 0.1467f, 0.1513f, 0.1561f, 0.1610f, 0.1659f, 0.1710f, 0.1761f, 0.1813f, 0.1866f, 0.1919f, 0.1973f, 0.2028f, 0.2084f},
    {0.2000f, 0.2050f, 0.2100f, 0.2152f, 0.2204f, 0.2256f, 0.2310f, 0.2364f, 0.2419f, 0.2474f, 0.2531f, 0.2588f, 0.2646f, 0.2705f, 0.2766f, 0.2827f},
    {0.2667f, 0.2721f, 0.2776f, 0.2832f, 0.2889f, 0.2947f, 0.3006f, 0.3066f, 0.3127f, 0.3189f, 0.3253f, 0.3318f, 0.3385f, 0.3453f, 0.3524f, 0.3597f},
    {0.3333f, 0.3393f, 0.3454f, 0.3517f, 0.3581f, 0.3646f, 0.3713f, 0.3783f, 0.3854f, 0.3927f, 0.4003f, 0.4083f, 0.4165f, 0.4251f, 0.4341f, 0.4436f},
    {0.4000f, 0.4068f, 0.4138f, 0.4210f, 0.4284f, 0.4362f, 0.4442f, 0.4525f, 0.4612f, 0.4704f, 0.4800f, 0.4901f, 0.5009f, 0.5125f, 0.5249f, 0.5384f},
    {0.4667f, 0.4746f, 0.4828f, 0.4913f, 0.5003f, 0.5096f, 0.5195f, 0.5299f, 0.5409f, 0.5527f, 0.5654f, 0.5790f, 0.5939f, 0.6103f, 0.6285f, 0.6492f},
    {0.5333f, 0.5427f, 0.5524f, 0.5628f, 0.5736f, 0.5852f, 0.5975f, 0.6108f, 0.6250f, 0.6405f, 0.6575f, 0.6763f, 0.6974f, 0.7215f, 0.7495f, 0.7831f},
    {0.6000f, 0.6111f, 0.6228f, 0.6353f, 0.6486f, 0.6629f, 0.6784f, 0.6952f, 0.7137f, 0.7342f, 0.7571f, 0.7832f, 0.8135f, 0.8495f, 0.8939f, 0.9516f},
    {0.6667f, 0.6798f, 0.6938f, 0.7088f, 0.7250f, 0.7427f, 0.7620f, 0.7833f, 0.8070f, 0.8339f, 0.8646f, 0.9007f, 0.9440f, 0.9981f, 1.0696f, 1.1738f},
    {0.7333f, 0.7487f, 0.7653f, 0.7833f, 0.8029f, 0.8244f, 0.8482f, 0.8748f, 0.9049f, 0.9396f, 0.9804f, 1.0294f, 1.0906f, 1.1712f, 1.2869f, 1.4859f},
    {0.8000f, 0.8180f, 0.8374f, 0.8587f, 0.8820f, 0.9079f, 0.9368f, 0.9696f, 1.0072f, 1.0513f, 1.1042f, 1.1696f, 1.2544f, 1.3725f, 1.5591f, 1.9647f},
    {0.8667f, 0.8874f, 0.9100f, 0.9348f, 0.9623f, 0.9930f, 1.0277f, 1.0674f, 1.1137f, 1.1687f, 1.2359f, 1.3214f, 1.4362f, 1.6050f, 1.9008f, 2.8103f},
    {0.9333f, 0.9570f, 0.9830f, 1.0116f, 1.0436f, 1.0796f, 1.1206f, 1.1680f, 1.2238f, 1.2912f, 1.3751f, 1.4842f, 1.6356f, 1.8702f, 2.3256f, 4.7571f},
    {1.0000f, 1.0268f, 1.0563f, 1.0891f, 1.1258f, 1.1675f, 1.2153f, 1.2711f, 1.3375f, 1.4186f, 1.5211f, 1.6573f, 1.8520f, 2.1679f, 2.8419f, 14.4833f},
};

// Interpolates between the four nearest table entries. The value is clamped, but the opacity is
// used as an index directly and has to lie in [0, 1]. For value 0.5 and opacity 0.5 both positions
// are 7.5, so the result is the mean of 0.5299, 0.5409, 0.6108 and 0.6250, about 0.577.
float acesInverseByTable(float value, float opacity) {
    const float a = std::clamp(value, 0.0f, 1.0f) * 15.0f;
    const int r = int(a);
    // At value 1 the row is already 15; the neighbour is held there and its weight is 0.
    const int ra = std::min(r + 1, 15);
    const float b = opacity * 15.0f;
    const int c = int(b);
    const int ca = std::min(c + 1, 15);
    const float fa = a - float(r);
    const float fb = b - float(c);
    const auto& t = kAcesInverseTable;
    return ((1.0f - fb) * t[r][c] + fb * t[r][ca]) * (1.0f - fa) + ((1.0f - fb) * t[ra][c] + fb * t[ra][ca]) * fa;
}

} // namespace

AcesOtOperator::AcesOtOperator()
    : OperatorEntity(ColorEncoding::Linear, ColorEncoding::Linear, OperatorCategory::FinalLook) {}

void AcesOtOperator::prepareForApplicationImpl(const ColorMappingContext& context) {
    m_active = isActive(context);
    m_opacity = setting<float>(u"opacity");
}

Rgb AcesOtOperator::mapImpl(const Rgb& colour, Pixel) const {
    if (!m_active) {
        return colour;
    }
    const Rgb v = kAcesInput.apply(colour);
    const Rgb w = perLane(v, [](float x) {
        return (x * (x + 0.0245786f) - 0.000090537f) / (x * (0.983729f * x + 0.432951f) + 0.238081f);
    });
    Rgb c = kAcesOutput.apply(w);
    c = Rgb{std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f), std::clamp(c.b, 0.0f, 1.0f), 0.0f};
    const float o = m_opacity;
    // The mapped colour is clamped but the original is not, so at partial opacity the result can
    // exceed 1. A neutral 4 maps to about 0.909, and opacity 0.5 blends that to about 2.45.
    return Rgb{c.r * o + (1.0f - o) * colour.r, c.g * o + (1.0f - o) * colour.g, c.b * o + (1.0f - o) * colour.b,
               c.w * o + (1.0f - o) * colour.w};
}

Rgb AcesOtOperator::unmapImpl(const Rgb& colour, Flags<ColorMappingExclude> exclude) const {
    if (!m_active || exclude.has(ColorMappingExclude::AcesOt)) {
        return colour;
    }
    if (m_opacity != 1.0f) {
        // Partial opacity mixes in the original after the matrices have combined the channels. The
        // table treats each channel on its own, so this is an approximation; only full opacity
        // takes the exact route below.
        return Rgb{acesInverseByTable(colour.r, m_opacity), acesInverseByTable(colour.g, m_opacity),
                   acesInverseByTable(colour.b, m_opacity), 0.0f};
    }
    // Clamping first keeps v below 1.01654017, the limit of the forward curve (1 / 0.983729),
    // where q would reach 0.
    const Rgb c{std::clamp(colour.r, 0.0f, 1.0f), std::clamp(colour.g, 0.0f, 1.0f), std::clamp(colour.b, 0.0f, 1.0f), 0};
    const Rgb d = kAcesOutputInverse.apply(c);
    const Rgb x = perLane(d, [](float v) {
        const float q = 1.01654017f - v;
        // The forward curve's quadratic solved for x. At v = 0 it gives about 0.00325, where the
        // forward numerator crosses zero.
        return 0.0316227712f * std::sqrt(((240.431747f - 193.594238f * v) * v + 0.249620974f) / (q * q)) +
               (-0.220056027f - 0.211203203f / (v - 1.01654017f));
    });
    const Rgb result = kAcesInputInverse.apply(x);
    return Rgb{std::max(0.0f, result.r), std::max(0.0f, result.g), std::max(0.0f, result.b), 0.0f};
}

// Tone curve

ToneCurveOperator::ToneCurveOperator()
    : OperatorEntity(ColorEncoding::Linear, ColorEncoding::Linear, OperatorCategory::CurveControl) {}

void ToneCurveOperator::prepareForApplicationImpl(const ColorMappingContext& context) {
    const ToneCurve::ParamsUser params{isActive(context), setting<float>(u"highlights"), setting<float>(u"lights"),
                                       setting<float>(u"darks"), setting<float>(u"shadows")};
    // While the curve stays disabled, slider changes are ignored because mapping does not use
    // them. Enabling it differs from the cached flag, so the curves are then rebuilt with the
    // current sliders.
    if (m_cacheValid && params.enabled == m_cached.enabled &&
        (!params.enabled || (near(params.highlights, m_cached.highlights) && near(params.lights, m_cached.lights) &&
                             near(params.darks, m_cached.darks) && near(params.shadows, m_cached.shadows)))) {
        return;
    }
    m_cacheValid = true;
    m_cached = params;
    // The costly step that the cache avoids: it rebuilds three curves and samples a hundred points
    // for the inverse.
    m_curve.initialize(params);
}

Rgb ToneCurveOperator::mapImpl(const Rgb& colour, Pixel) const { return m_curve.map(colour); }

Rgb ToneCurveOperator::unmapImpl(const Rgb& colour, Flags<ColorMappingExclude> exclude) const {
    // No check for an inactive operator is needed, since a disabled curve hands the colour back
    // itself.
    return exclude.has(ColorMappingExclude::ToneCurve) ? colour : m_curve.unmap(colour);
}

} // namespace Norix

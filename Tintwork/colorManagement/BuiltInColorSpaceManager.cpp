// The built-in spaces, their sixteen transforms, the alias table and the
// D65 normalisations.

#include "Tintwork/colorManagement/BuiltInColorSpaceManager.h"

#include <utility>

#include "NorixLib/base/StopException.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/geometry/Float4.h"
#include "NorixLib/thread/Scheduler.h"
#include "Tintwork/colorManagement/ImageTransform.h"

namespace Norix {
namespace {

// One constant for the space table, the linear names and the D65 table. Ids compare code unit by
// code unit, so a different spelling in one place would make the lookups miss.
constexpr const char16_t* kXyzName = u"CIE-XYZ D65";

// fromXyz converts from XYZ to the named space. The opposite direction is not stored but computed
// with inverseOf.
struct SpaceDefinition {
    const char16_t* name;
    Matrix33 fromXyz;
};

// The table is built on the first call, so it is ready even when a manager is constructed during
// static initialisation. The index must be 0 to 3 and is not a ColorSpace value: acescg is 1 here
// but 3 in the enumeration.
const SpaceDefinition& space(int i) {
    static const SpaceDefinition kSpaces[4] = {
        {u"srgb", Matrix33(Float4(3.2406f, -1.5372f, -0.4986f, 0), Float4(-0.9689f, 1.8758f, 0.0415f, 0),
                           Float4(0.0557f, -0.2040f, 1.0570f, 0))},
        {u"acescg", Matrix33(Float4(1.66058f, -0.315295f, -0.24151f, 0), Float4(-0.659926f, 1.60839f, 0.017298f, 0),
                             Float4(0.00900358f, -0.00356713f, 0.913644f, 0))},
        {u"widergb", Matrix33(Float4(1.4630936f, -0.18485846f, -0.26377445f, 0),
                              Float4(-0.5218958f, 1.447522f, 0.063946605f, 0),
                              Float4(0.034941092f, -0.09691207f, 1.2886628f, 0))},
        {kXyzName, Matrix33()},
    };
    return kSpaces[i];
}
/// Targets in construction order: srgb, widergb, acescg, XYZ (indices into space()).
constexpr int kTargetOrder[4] = {0, 2, 1, 3};

// The inverse is the adjugate divided by the determinant. For a diagonal matrix 2, 4, 5 the
// determinant is 40 and the adjugate's diagonal 20, 10, 8, which gives 0.5, 0.25, 0.2. The
// determinant is not tested, so the matrix must be invertible.
Matrix33 inverseOf(const Matrix33& m) {
    const Matrix33 adj = m.adjugate();
    const Float4 d(m.determinant());
    return Matrix33(adj.rows[0] / d, adj.rows[1] / d, adj.rows[2] / d);
}

// Reads four floats starting at r, so Rgb must keep r, g, b and w next to each other in that
// order. The unaligned load spares Rgb a 16-byte alignment.
inline Float4 load(const Rgb& c) { return Float4(_mm_loadu_ps(&c.r)); }

// The result's w is the argument and not the fourth lane of the product, so callers decide what is
// carried along.
inline Rgb multiply(const Matrix33& m, const Rgb& c, float w) {
    const Dir d = m.transform(load(c));
    return Rgb{d[0], d[1], d[2], w};
}

struct Alias {
    const char16_t* text;
    int32_t value;
};
// Must stay sorted from longest to shortest, because getBitmapColorSpace stops at the first
// shorter alias once it has a match. The numbers are ColorSpace values: 1 is Srgb, 3 is AcesCg and
// 5 is Raw.
constexpr Alias kAliases[16] = {
    {u"Input - Generic - sRGB - Texture", 1}, {u"sRGB Encoded AP1 - Texture", 3}, {u"Utility - sRGB - Texture", 1},
    {u"Utility - Linear - sRGB", 1}, {u"srgb_encoded_ap1_tx", 3}, {u"sRGB - Texture", 1},
    {u"ACES - ACEScg", 3}, {u"Utility - Raw", 5}, {u"srgb_texture", 1}, {u"srgb_ap1", 3},
    {u"lin_srgb", 1}, {u"lin_ap1", 3}, {u"srgb_tx", 1}, {u"acescg", 3}, {u"srgb", 1}, {u"raw", 5},
};

} // namespace

BuiltInColorSpaceTransform::BuiltInColorSpaceTransform(ColorSpaceId source, ColorSpaceId target,
                                                       const Matrix33& forward)
    : forwardMatrix(forward), inverseMatrix(inverseOf(forward)) {
    sourceSpace = std::move(source);
    targetSpace = std::move(target);
    // White (1, 1, 1) of the target taken back through the inverse gives that white in source
    // coordinates. The reciprocals are stored with it, so that dividing by the white becomes a
    // multiplication.
    const Dir white = inverseMatrix.transform(Float4(1, 1, 1, 0));
    targetWhiteInSource = Spectrum{white[0], white[1], white[2], 0};
    inverseTargetWhiteInSource = Spectrum{1 / white[0], 1 / white[1], 1 / white[2], 0};
}

Rgb BuiltInColorSpaceTransform::forward(const Rgb& c) const { return multiply(forwardMatrix, c, c.w); }
Rgb BuiltInColorSpaceTransform::inverse(const Rgb& c) const { return multiply(inverseMatrix, c, c.w); }

void BuiltInColorSpaceTransform::applyForwardTransform(ArrayView<uint8_t> pixels, const Image::Descriptor& descriptor,
                                                       Scheduler& scheduler) const {
    // The columns of F: F c = c.r col0 + c.g col1 + c.b col2, fourth lane 0.
    const __m128 col0 = _mm_setr_ps(forwardMatrix.at(0, 0), forwardMatrix.at(1, 0), forwardMatrix.at(2, 0), 0);
    const __m128 col1 = _mm_setr_ps(forwardMatrix.at(0, 1), forwardMatrix.at(1, 1), forwardMatrix.at(2, 1), 0);
    const __m128 col2 = _mm_setr_ps(forwardMatrix.at(0, 2), forwardMatrix.at(1, 2), forwardMatrix.at(2, 2), 0);
    // Does the same product as forward(), but from columns prepared once for the whole image. They
    // are captured by value, so the kernel holds no reference to this transform. Its fourth lane
    // comes out as 0, whereas forward() passes w through.
    auto multiplyColumns = [col0, col1, col2](const Float4& c) {
        const __m128 v = c.native();
        const __m128 r = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
        const __m128 g = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
        const __m128 b = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
        return Float4(_mm_add_ps(_mm_add_ps(_mm_mul_ps(r, col0), _mm_mul_ps(g, col1)), _mm_mul_ps(b, col2)));
    };
    Detail::applyTransformOnImage(multiplyColumns, pixels, descriptor, scheduler);
}

BuiltInViewTransform::BuiltInViewTransform() {
    view = ColorSpaceId(String(u"gamma"));
    display = ColorSpaceId(String(u"srgb"));
    colorSpace = ColorSpaceId(String(u"srgb"));
}

Rgb BuiltInViewTransform::apply(const Rgb& c) const {
    // The exponent is about 1/2.2, so 0.5 becomes roughly 0.73. The absolute value keeps a
    // negative component from reaching the power function; -0.5 gives the same result as 0.5. All
    // four lanes go through the curve.
    const Float4 out = powApprox(abs(load(c)), Float4(0.45454544f));
    return Rgb{out[0], out[1], out[2], out[3]};
}

BuiltInColorSpaceManager::BuiltInColorSpaceManager() {
    for (int target : kTargetOrder) {
        for (int source = 0; source < 4; ++source) {
            // The right-hand matrix acts first: source to XYZ, then XYZ to target. Pairs of a
            // space with itself are built too, so a lookup from srgb to srgb finds a transform
            // like any other.
            const Matrix33 forward = space(target).fromXyz * inverseOf(space(source).fromXyz);
            m_transforms.push(makeSharedPtr<BuiltInColorSpaceTransform>(
                ColorSpaceId(String(space(source).name)), ColorSpaceId(String(space(target).name)), forward));
        }
    }
    // The positions of the first four names must match the ColorSpace values 0 to 3, since
    // getLinearColorSpaceName uses the value as the index.
    const char16_t* names[5] = {kXyzName, u"srgb", u"widergb", u"acescg", u""};
    for (int i = 0; i < 5; ++i) {
        m_linearColorSpaceNames[i] = ColorSpaceId(String(names[i]));
    }
    m_renderingSpace = m_linearColorSpaceNames[1];
    const ColorSpaceId xyz = m_linearColorSpaceNames[0], srgb = m_linearColorSpaceNames[1];
    // Needs the transforms and names from above. Shading and rendering both start as srgb, so the
    // five cached pointers share just two transforms: XYZ to srgb, and srgb to itself.
    m_xyzToShading = m_xyzToRendering = find(xyz, srgb);
    m_shadingToLinearSrgb = m_renderingToShading = m_renderingToLinearSrgb = find(srgb, srgb);
    // The keys are the names a rendering space can have, because getNormalizationForD65Illuminant
    // looks up the current rendering space by name.
    m_d65Normalizations.insert(String(u"srgb"), Spectrum{0.00600073393f, 0.00791502744f, 0.00798919424f, 0});
    m_d65Normalizations.insert(String(u"acescg"), Spectrum{0.00828577671f, 0.00837232452f, 0.00889891479f, 0});
    m_d65Normalizations.insert(String(u"widergb"),
                               Spectrum{1 / 110.387901f, 1 / 116.010483f, 1 / 154.877029f, 0});
    m_d65Normalizations.insert(String(kXyzName), Spectrum{0.0093592871f, 0.00889573339f, 0.00817123428f, 0});
}

// Returns a borrowed pointer that m_transforms keeps alive, or null when no transform joins the
// two spaces.
const IColorSpaceTransform* BuiltInColorSpaceManager::find(const ColorSpaceId& from, const ColorSpaceId& to) const {
    for (const SharedPtr<IColorSpaceTransform>& t : m_transforms) {
        if (t->sourceSpace == from && t->targetSpace == to) {
            return t.get();
        }
    }
    return nullptr;
}

SharedPtr<const IColorSpaceTransform> BuiltInColorSpaceManager::getTransform(const ColorSpaceId& from,
                                                                           const ColorSpaceId& to) const {
    for (const SharedPtr<IColorSpaceTransform>& t : m_transforms) {
        if (t->sourceSpace == from && t->targetSpace == to) {
            return t;
        }
    }
    // Reached when no pair matches. The exception is what setRenderingColorSpace relies on to undo
    // its change.
    Detail::throwStopException("Tintwork/colorManagement/BuiltInColorSpaceManager", 148);
}

const IViewTransform* BuiltInColorSpaceManager::getDisplayViewTransform(const ColorSpaceId&, const ColorSpaceId&,
                                                                        const ColorSpaceId&) const {
    // The three names are ignored: each request gets the one gamma view, which is a member and
    // lives as long as the manager.
    return &m_displayViewTransform;
}

ColorSpaceId BuiltInColorSpaceManager::getLinearColorSpaceName(ColorSpace value) const {
    // The index is not checked, so the value must lie within the five names. Raw is 5 and has to
    // be handled before the call, as getBitmapColorSpace does.
    return m_linearColorSpaceNames[int32_t(value)];
}

ColorSpaceId BuiltInColorSpaceManager::getShadingSpace() const { return getLinearColorSpaceName(ColorSpace::Srgb); }

// Looks for aliases anywhere in the text; the longest match wins, and among aliases of equal
// length the one furthest to the right. In "lin_srgb_srgb_ap1", srgb_ap1 is found at 9 and
// lin_srgb at 0, both eight units long, so the result is acescg.
ColorSpaceId BuiltInColorSpaceManager::getBitmapColorSpace(const String& text) const {
    int best = -1;
    int32_t found = 0;
    int previousLength = 0;
    const StringView view(text);
    for (const Alias& alias : kAliases) {
        const StringView needle(alias.text);
        // After a match, aliases of the same length are still tried, but a shorter one ends the
        // search. Otherwise "srgb" inside "srgb_ap1" would compete with the longer alias that
        // contains it.
        if (found != 0 && int(needle.size()) < previousLength) {
            break;
        }
        previousLength = int(needle.size());
        const Optional<int> position = view.reverseFind(needle);
        if (position && *position > best) {
            best = *position;
            found = alias.value;
        }
    }
    if (found == 0) {
        return getLinearColorSpaceName(ColorSpace::Srgb);
    }
    // Raw has no slot among the linear names, so its id is made from the text directly.
    if (found == 5) {
        return ColorSpaceId(String(u"raw"));
    }
    return getLinearColorSpaceName(ColorSpace(found));
}

void BuiltInColorSpaceManager::setRenderingColorSpace(ColorSpaceId space) {
    // The new id is stored first, since a derived manager may shade in its
    // rendering space; every transform is then looked up before a cached
    // pointer changes. An unknown space raises from getTransform, and the
    // manager is left as it was.
    ColorSpaceId previous = std::exchange(m_renderingSpace, std::move(space));
    // Filled completely inside the try block and read only after it, so a failed lookup leaves no
    // half-changed set of pointers.
    const IColorSpaceTransform* looked[5];
    try {
        const ColorSpaceId xyz = ColorSpaceId::createFromEnum(ColorSpace::Xyz);
        const ColorSpaceId srgb = ColorSpaceId::createFromEnum(ColorSpace::Srgb);
        const ColorSpaceId rendering = getRenderingSpace();
        const ColorSpaceId shading = getShadingSpace();
        // The shared pointer returned here is a temporary. The raw pointer stays valid only
        // because the manager keeps its own reference to the transform in m_transforms.
        looked[0] = getTransform(xyz, srgb).get();
        looked[1] = getTransform(xyz, rendering).get();
        looked[2] = getTransform(shading, srgb).get();
        looked[3] = getTransform(rendering, shading).get();
        looked[4] = getTransform(rendering, srgb).get();
    } catch (...) {
        m_renderingSpace = std::move(previous);
        throw;
    }
    m_xyzToShading = looked[0];
    m_xyzToRendering = looked[1];
    m_shadingToLinearSrgb = looked[2];
    m_renderingToShading = looked[3];
    m_renderingToLinearSrgb = looked[4];
}

Spectrum BuiltInColorSpaceManager::getNormalizationForD65Illuminant() const {
    const auto* entry = m_d65Normalizations.find(m_renderingSpace.getName());
    // A rendering space without an entry in the table raises an exception; no default factor is
    // returned.
    if (entry == nullptr) {
        throw Exception(u"bad_optional_access");
    }
    return entry->second;
}

} // namespace Norix

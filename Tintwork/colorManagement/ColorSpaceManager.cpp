// The process-wide colour-space manager and the conversions through it.

#include <algorithm>

#include "NorixLib/utility/Spectral.h"
#include "Tintwork/colorManagement/BuiltInColorSpaceManager.h"
#include "Tintwork/colorManagement/ColorSpace.h"

namespace Norix {
namespace {

/// The installed manager, read and replaced without a lock: the host
/// replaces it only while no shading or mapping runs.
SharedPtr<IColorSpaceManager>& processManager() {
    // Built on the first call rather than at a fixed point of start-up, so another static
    // initialiser that asks for a manager early still finds one.
    static SharedPtr<IColorSpaceManager> manager = makeSharedPtr<BuiltInColorSpaceManager>();
    return manager;
}
// Made while the library loads, before any exported function runs.
[[maybe_unused]] const SharedPtr<IColorSpaceManager>& kLoaded = processManager();

// Dereferences without a check, so the slot must hold a manager whenever any function below runs.
IColorSpaceManager& manager() { return *processManager(); }

// Renames four floats from one colour type to another, the fourth included; no colour-space
// conversion happens here.
template <class To, class From>
To as(const From& c) {
    return To{c.r, c.g, c.b, c.w};
}
template <>
Rgb as<Rgb, XYZ>(const XYZ& c) {
    return Rgb{c.x, c.y, c.z, c.w};
}
Rgb times(const Rgb& c, const Spectrum& s) { return Rgb{c.r * s.r, c.g * s.g, c.b * s.b, c.w * s.w}; }

} // namespace

ColorSpaceId ColorSpaceId::createFromEnum(ColorSpace value) { return manager().getLinearColorSpaceName(value); }

// The pointer takes no share in ownership: it dangles once setColorSpaceManager drops the last
// reference to that manager.
IColorSpaceManager* getColorSpaceManager() { return &manager(); }

void setColorSpaceManager(SharedPtr<IColorSpaceManager> next) {
    // The old manager is moved out first, so its destructor runs only after the slot holds the new
    // one. `next` must not be null, because manager() dereferences it.
    SharedPtr<IColorSpaceManager> previous = std::move(processManager());
    processManager() = std::move(next);
    // `previous` goes here, unless others hold it.
}

SharedPtr<const IColorSpaceTransform> getTransformToShadingSpace(const ColorSpaceId& space) {
    return manager().getTransform(space, manager().getShadingSpace());
}
SharedPtr<const IColorSpaceTransform> getTransformFromShadingSpace(const ColorSpaceId& space) {
    return manager().getTransform(manager().getShadingSpace(), space);
}

// The manager keeps one transform, from shading space to linear sRGB, so this direction takes its
// inverse and the next function its forward.
Rgb linearSrgbSpaceToShadingSpace(const Rgb& c) { return manager().getShadingToLinearSrgbTransform()->inverse(c); }
Rgb shadingSpaceToLinearSrgbSpace(const Rgb& c) { return manager().getShadingToLinearSrgbTransform()->forward(c); }
Rgb renderingSpaceToShadingSpace(const Rgb& c) { return manager().getRenderingToShadingSpaceTransform()->forward(c); }
Rgb radianceToShadingSpace(const Spectrum& s) {
    return manager().getRenderingToShadingSpaceTransform()->forward(as<Rgb>(s));
}
Spectrum shadingSpaceToRadiance(const Rgb& c) {
    return as<Spectrum>(manager().getRenderingToShadingSpaceTransform()->inverse(c));
}
Rgb reflectanceToShadingSpace(const Spectrum& s) {
    const IColorSpaceTransform* t = manager().getRenderingToShadingSpaceTransform();
    // Reflectance differs from radiance by the white factor, which is applied in the source space
    // and so before forward.
    return t->forward(times(as<Rgb>(s), t->targetWhiteInSource));
}
Spectrum shadingSpaceToReflectance(const Rgb& c) {
    const IColorSpaceTransform* t = manager().getRenderingToShadingSpaceTransform();
    // The mirrored order of reflectanceToShadingSpace: inverse first, then the opposite factor.
    // With factors of 0.8 and 1.25, what one call scales down the other scales back.
    return as<Spectrum>(times(t->inverse(c), t->inverseTargetWhiteInSource));
}
Rgb radianceToLinearSrgb(const Spectrum& s) {
    return manager().getRenderingToLinearSrgbTransform()->forward(as<Rgb>(s));
}
Spectrum linearSrgbToRadiance(const Rgb& c) {
    return as<Spectrum>(manager().getRenderingToLinearSrgbTransform()->inverse(c));
}
Rgb reflectanceToLinearSrgb(const Spectrum& s) {
    const IColorSpaceTransform* t = manager().getRenderingToLinearSrgbTransform();
    return t->forward(times(as<Rgb>(s), t->targetWhiteInSource));
}
Spectrum linearSrgbToReflectance(const Rgb& c) {
    const IColorSpaceTransform* t = manager().getRenderingToLinearSrgbTransform();
    return as<Spectrum>(times(t->inverse(c), t->inverseTargetWhiteInSource));
}
XYZ spectrumToXyz(const Spectrum& s) {
    // The stored transform runs from XYZ to the rendering space, so going to XYZ needs its
    // inverse.
    const Rgb c = manager().getXyzToRenderingSpaceTransform()->inverse(as<Rgb>(s));
    return XYZ{c.r, c.g, c.b, c.w};
}
Spectrum xyzToSpectrum(const XYZ& xyz) {
    return as<Spectrum>(manager().getXyzToRenderingSpaceTransform()->forward(as<Rgb>(xyz)));
}

Rgb getBlackbodyColorShadingSpace(float temperature) {
    const Rgb c = manager().getXyzToShadingSpaceTransform()->forward(as<Rgb>(blackbodyColor(temperature)));
    // Dividing by the largest channel keeps the hue and drops the brightness: (0.5, 2, 1) becomes
    // (0.25, 1, 0.5). The largest channel must be above zero.
    const float m = std::max({c.r, c.g, c.b});
    return Rgb{c.r / m, c.g / m, c.b / m, c.w / m};
}

Rgb getColorAdaptationShadingSpace(float t1, float t2) {
    const IColorSpaceTransform* t = manager().getXyzToShadingSpaceTransform();
    const Rgb c1 = t->forward(as<Rgb>(blackbodyColor(t1)));
    const Rgb c2 = t->forward(as<Rgb>(blackbodyColor(t2)));
    // Per-channel gains that carry the colour of t1 to that of t2, so no channel of c1 may be
    // zero.
    const Rgb r{c2.r / c1.r, c2.g / c1.g, c2.b / c1.b, c2.w / c1.w};
    const float third = 0.33333334f;
    // Scales the gains to a mean of 1 over r, g and b, so that they shift colour rather than
    // overall level: (3, 2, 1) has mean 2 and gives (1.5, 1, 0.5).
    const float s = r.r * third + r.g * third + r.b * third;
    return Rgb{r.r / s, r.g / s, r.b / s, r.w / s};
}

} // namespace Norix

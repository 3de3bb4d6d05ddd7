#pragma once
// The vocabulary of colour conversion: colour-space identifiers, the
// transforms and managers, the process-wide manager and the single-colour
// conversions between the shading space, the rendering space and linear
// sRGB that go through it.

#include <cstdint>

#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/Object.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/geometry/Color.h"
#include "NorixLib/string/String.h"
#include "Tintwork/Export.h"
#include "NorixLibImage/Image.h"

namespace Norix {

class Scheduler;

/// A colour in the renderer's rendering space (not a sampled spectrum).
struct Spectrum {
    float r = 0, g = 0, b = 0, w = 0;
    bool operator==(const Spectrum&) const = default;
};

enum class ColorSpace : int32_t { Xyz = 0, Srgb = 1, WideRgb = 2, AcesCg = 3, Raw = 5 };

/// A colour space named exactly: names compare code unit by code unit.
class TINTWORK_API ColorSpaceId {
public:
    ColorSpaceId() = default;
    explicit ColorSpaceId(String name) : m_name(std::move(name)) {}
    /// The name the process-wide manager gives to the value.
    static ColorSpaceId createFromEnum(ColorSpace value);
    const String& getName() const noexcept { return m_name; }
    bool operator==(const ColorSpaceId& other) const { return m_name == other.m_name; }

private:
    String m_name;
};

class TINTWORK_API IColorSpaceTransform : public Polymorphic {
public:
    /// Converts a whole image in place from the source to the target space;
    /// a buffer smaller than the descriptor says is refused.
    virtual void applyForwardTransform(ArrayView<uint8_t> pixels, const Image::Descriptor& descriptor,
                                       Scheduler& scheduler) const = 0;
    virtual Rgb forward(const Rgb& colour) const = 0;
    virtual Rgb inverse(const Rgb& colour) const = 0;

    ColorSpaceId sourceSpace;
    ColorSpaceId targetSpace;
    Spectrum targetWhiteInSource;
    Spectrum inverseTargetWhiteInSource;
};

class TINTWORK_API IViewTransform : public Polymorphic {
public:
    virtual Rgb apply(const Rgb& colour) const = 0;

    ColorSpaceId view;
    ColorSpaceId display;
    ColorSpaceId colorSpace;
};

class TINTWORK_API IColorSpaceManager : public Polymorphic {
public:
    virtual SharedPtr<const IColorSpaceTransform> getTransform(const ColorSpaceId& from, const ColorSpaceId& to) const = 0;
    virtual const IViewTransform* getDisplayViewTransform(const ColorSpaceId& view, const ColorSpaceId& display,
                                                          const ColorSpaceId& colorSpace) const = 0;
    virtual const IColorSpaceTransform* getXyzToShadingSpaceTransform() const = 0;
    virtual const IColorSpaceTransform* getXyzToRenderingSpaceTransform() const = 0;
    virtual const IColorSpaceTransform* getShadingToLinearSrgbTransform() const = 0;
    virtual const IColorSpaceTransform* getRenderingToShadingSpaceTransform() const = 0;
    virtual const IColorSpaceTransform* getRenderingToLinearSrgbTransform() const = 0;
    virtual ColorSpaceId getLinearColorSpaceName(ColorSpace value) const = 0;
    virtual ColorSpaceId getBitmapColorSpace(const String& bitmapColorSpace) const = 0;
    virtual ColorSpaceId getShadingSpace() const = 0;
    virtual ColorSpaceId getRenderingSpace() const = 0;
    /// Refreshes the five cached transforms; an unknown space changes nothing.
    virtual void setRenderingColorSpace(ColorSpaceId space) = 0;
    virtual Spectrum getNormalizationForD65Illuminant() const = 0;
};

/// The process-wide manager, borrowed (no reference taken).
TINTWORK_API IColorSpaceManager* getColorSpaceManager();
/// Installs a manager; the previous one lives on while others hold it. No
/// lock: the host installs managers while no shading or mapping runs.
TINTWORK_API void setColorSpaceManager(SharedPtr<IColorSpaceManager> manager);
TINTWORK_API SharedPtr<const IColorSpaceTransform> getTransformToShadingSpace(const ColorSpaceId& space);
TINTWORK_API SharedPtr<const IColorSpaceTransform> getTransformFromShadingSpace(const ColorSpaceId& space);

TINTWORK_API Rgb linearSrgbSpaceToShadingSpace(const Rgb& colour);
TINTWORK_API Rgb shadingSpaceToLinearSrgbSpace(const Rgb& colour);
TINTWORK_API Rgb renderingSpaceToShadingSpace(const Rgb& colour);
TINTWORK_API Rgb radianceToShadingSpace(const Spectrum& radiance);
TINTWORK_API Spectrum shadingSpaceToRadiance(const Rgb& colour);
TINTWORK_API Rgb reflectanceToShadingSpace(const Spectrum& reflectance);
TINTWORK_API Spectrum shadingSpaceToReflectance(const Rgb& colour);
TINTWORK_API Rgb radianceToLinearSrgb(const Spectrum& radiance);
TINTWORK_API Spectrum linearSrgbToRadiance(const Rgb& colour);
TINTWORK_API Rgb reflectanceToLinearSrgb(const Spectrum& reflectance);
TINTWORK_API Spectrum linearSrgbToReflectance(const Rgb& colour);
TINTWORK_API XYZ spectrumToXyz(const Spectrum& spectrum);
TINTWORK_API Spectrum xyzToSpectrum(const XYZ& xyz);

/// A black body's colour in the shading space, its largest component 1.
TINTWORK_API Rgb getBlackbodyColorShadingSpace(float temperature);
/// White-balance factors (averaging 1) from a black body at t1 to one at t2.
TINTWORK_API Rgb getColorAdaptationShadingSpace(float t1, float t2);

} // namespace Norix

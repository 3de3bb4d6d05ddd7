/*
 * Holds one shared transform for each ordered pair of spaces, with five borrowed pointers to those
 * needed between XYZ, shading, rendering and linear sRGB. The constructor builds the transforms
 * and sets the pointers; setRenderingColorSpace looks the pointers up again. The cached getters
 * just read a field, while getTransform searches by both names. The pointers own nothing and stay
 * valid because m_transforms holds the transforms. This class takes no lock, so a change of
 * rendering space must not overlap with readers.
 */
#pragma once
// The built-in colour-space manager: four linear spaces ("CIE-XYZ D65",
// "srgb", "widergb", "acescg") converted by fixed 3x3 matrices, bitmap
// colour-space texts mapped by aliases, and a plain 2.2 gamma view.

#include "NorixLib/base/FlatMap.h"
#include "NorixLib/base/Stack.h"
#include "Tintwork/MathTypes.h"
#include "Tintwork/colorManagement/ColorSpace.h"

namespace Norix {

class TINTWORK_API BuiltInColorSpaceTransform : public IColorSpaceTransform {
public:
    BuiltInColorSpaceTransform(ColorSpaceId source, ColorSpaceId target, const Matrix33& forwardMatrix);

    void applyForwardTransform(ArrayView<uint8_t> pixels, const Image::Descriptor& descriptor,
                               Scheduler& scheduler) const override;
    Rgb forward(const Rgb& colour) const override;
    Rgb inverse(const Rgb& colour) const override;

    // The inverse and the white points are computed from this matrix once, in the constructor.
    // Changing it afterwards would leave them out of step.
    Matrix33 forwardMatrix;
    Matrix33 inverseMatrix;
};

class TINTWORK_API BuiltInViewTransform : public IViewTransform {
public:
    BuiltInViewTransform();
    Rgb apply(const Rgb& colour) const override;
};

class TINTWORK_API BuiltInColorSpaceManager : public IColorSpaceManager {
public:
    BuiltInColorSpaceManager();

    SharedPtr<const IColorSpaceTransform> getTransform(const ColorSpaceId& from, const ColorSpaceId& to) const override;
    const IViewTransform* getDisplayViewTransform(const ColorSpaceId& view, const ColorSpaceId& display,
                                                  const ColorSpaceId& colorSpace) const override;
    const IColorSpaceTransform* getXyzToShadingSpaceTransform() const override { return m_xyzToShading; }
    const IColorSpaceTransform* getXyzToRenderingSpaceTransform() const override { return m_xyzToRendering; }
    const IColorSpaceTransform* getShadingToLinearSrgbTransform() const override { return m_shadingToLinearSrgb; }
    const IColorSpaceTransform* getRenderingToShadingSpaceTransform() const override { return m_renderingToShading; }
    const IColorSpaceTransform* getRenderingToLinearSrgbTransform() const override { return m_renderingToLinearSrgb; }
    ColorSpaceId getLinearColorSpaceName(ColorSpace value) const override;
    ColorSpaceId getBitmapColorSpace(const String& bitmapColorSpace) const override;
    ColorSpaceId getShadingSpace() const override;
    ColorSpaceId getRenderingSpace() const override { return m_renderingSpace; }
    void setRenderingColorSpace(ColorSpaceId space) override;
    Spectrum getNormalizationForD65Illuminant() const override;

protected:
    /// Managers that build transforms on request append under their own lock.
    mutable Stack<SharedPtr<IColorSpaceTransform>> m_transforms;
    const IColorSpaceTransform* m_xyzToShading = nullptr;
    const IColorSpaceTransform* m_xyzToRendering = nullptr;
    const IColorSpaceTransform* m_shadingToLinearSrgb = nullptr;
    const IColorSpaceTransform* m_renderingToShading = nullptr;
    const IColorSpaceTransform* m_renderingToLinearSrgb = nullptr;
    BuiltInViewTransform m_displayViewTransform;
    // Indexed by the ColorSpace value.
    ColorSpaceId m_linearColorSpaceNames[5];
    FlatMap<String, Spectrum> m_d65Normalizations;
    // Also the key into m_d65Normalizations, by its name.
    ColorSpaceId m_renderingSpace;

private:
    // The lookup that returns null where getTransform raises; the constructor uses it to set the
    // cached pointers without a virtual call.
    const IColorSpaceTransform* find(const ColorSpaceId& from, const ColorSpaceId& to) const;
};

} // namespace Norix

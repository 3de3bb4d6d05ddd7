#pragma once
// A colour-space manager whose spaces, conversions and display/view
// transforms come from an OpenColorIO configuration. Conversions the
// configuration cannot make answer identity transforms.

#include "NorixLib/io/Path.h"
#include "Tintwork/colorManagement/ColorSpace.h"

namespace Norix {

class OcioColorSpaceManagerImpl;

class TINTWORK_API OcioColorSpaceManager : public IColorSpaceManager {
public:
    /// Throws Exception("Failed to initialize OCIO color space manager!")
    /// when the configuration cannot be read.
    explicit OcioColorSpaceManager(const Io::Path& configPath);
    ~OcioColorSpaceManager() override;

    SharedPtr<const IColorSpaceTransform> getTransform(const ColorSpaceId& from, const ColorSpaceId& to) const override;
    const IViewTransform* getDisplayViewTransform(const ColorSpaceId& view, const ColorSpaceId& display,
                                                  const ColorSpaceId& colorSpace) const override;
    const IColorSpaceTransform* getXyzToShadingSpaceTransform() const override;
    const IColorSpaceTransform* getXyzToRenderingSpaceTransform() const override;
    const IColorSpaceTransform* getShadingToLinearSrgbTransform() const override;
    const IColorSpaceTransform* getRenderingToShadingSpaceTransform() const override;
    const IColorSpaceTransform* getRenderingToLinearSrgbTransform() const override;
    ColorSpaceId getLinearColorSpaceName(ColorSpace value) const override;
    ColorSpaceId getBitmapColorSpace(const String& bitmapColorSpace) const override;
    ColorSpaceId getShadingSpace() const override;
    ColorSpaceId getRenderingSpace() const override;
    void setRenderingColorSpace(ColorSpaceId space) override;
    Spectrum getNormalizationForD65Illuminant() const override;

    const Io::Path& getCurrentConfigPath() const;

private:
    SharedPtr<OcioColorSpaceManagerImpl> m_impl;
};

} // namespace Norix

#pragma once
// The sun's photometry: the disc's solid angle, its mean radiance averaged
// over a fixed sequence of samples, the total flux, and the sampler that
// gives the disc's radiance along one direction. The Prague sun model is
// used when its data is installed and loads, else the legacy (Hosek-Wilkie
// solar) model.

#include <memory>

#include "NorixLib/geometry/Color.h"
#include "NorixLib/geometry/Vector3.h"
#include "Tintwork/Export.h"
#include "Tintwork/SkyMap/HosekSkyModel.h"
#include "Tintwork/SkyMap/PrgSunModel.h"
#include "Tintwork/maps/SunSettings.h"

namespace Norix {

/// The sun disc's angular radius at size 1, radians.
inline constexpr float kSunAngularRadius = 0.0044505894f;

/// 2π · (1 − cos(s · r)).
TINTWORK_API float getSunSolidAngleArea(float sizeMultiplier);
/// k(s) = (1 − cos r) / (1 − cos(s · r)): keeps the flux of an enlarged disc.
TINTWORK_API float sunSizeCompensation(float sizeMultiplier);
/// The disc's mean radiance in the shading space over n samples (0 for n ≤ 0);
/// refuses (throws) a colour mode outside its items.
TINTWORK_API Rgb getAverageSunLuminance(const Irrin::SunSettings& sun, int n);
/// The mean radiance times the disc's solid angle.
TINTWORK_API Rgb getTotalSunFlux(const Irrin::SunSettings& sun, int n);
/// As `getAverageSunLuminance`, with the Prague sun data taken from `cache`.
TINTWORK_API Rgb getAverageSunLuminance(const Irrin::SunSettings& sun, int n, PrgSunModelData::Cache* cache);

class TINTWORK_API SunSampler {
public:
    explicit SunSampler(const Irrin::SunSettings& sun);
    /// As above, with the Prague sun data taken from `cache` (null: the legacy model).
    SunSampler(const Irrin::SunSettings& sun, PrgSunModelData::Cache* cache);
    ~SunSampler();
    SunSampler(const SunSampler&) = delete;
    SunSampler& operator=(const SunSampler&) = delete;

    /// The disc's radiance in linear sRGB along d; 0 outside the disc.
    Rgb sample(const Dir& d) const;

    bool usesPrague() const { return m_prg != nullptr; }
    const Dir& sunDir() const { return m_sunDir; }

private:
    Irrin::SunSettings m_sun;
    std::unique_ptr<PrgSunModel> m_prg;
    std::unique_ptr<HosekSkyModelState> m_legacy;
    Dir m_sunDir;
    float m_scale = 1.0f;
};

} // namespace Norix

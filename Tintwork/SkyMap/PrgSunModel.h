#pragma once
// The Prague sun model: the extraterrestrial solar radiance times the
// atmosphere's transmittance towards the sun, in 11 bands of 40 nm from
// 320 to 760 nm, read from one PrgSunModelData.

#include <span>

#include "NorixLib/base/SharedPtr.h"
#include "Tintwork/Export.h"
#include "Tintwork/SkyMap/PrgGrids.h"
#include "Tintwork/SkyMap/PrgSunModelData.h"

namespace Norix {

class TINTWORK_API PrgSunModel {
public:
    /// 310 to 830 nm, one value a nanometre.
    static const float kSolarRadiance[521];

    void init(float turbidity, float altitude);
    void init(float turbidity, float altitude, PrgSunModelData::Cache& cache);

    /// The sun's spectral radiance at each wavelength (nm) seen at zenith
    /// angle θ; `out` has as many entries as `wavelengths`. A NaN θ gives zeros.
    void sunRadiance(float theta, std::span<const float> wavelengths, std::span<float> out) const;
    /// The band's transmittance (already squared) along the cells.
    float bandTransmittance(int band, const PrgTransmittanceCells& cells) const;

    bool ready() const noexcept { return m_ready; }
    float horizonZenith() const noexcept { return m_thetaH; }
    const SharedPtr<PrgSunModelData>& data() const noexcept { return m_data; }
    PrgCell altitudeCell() const noexcept { return m_altitudeCell; }
    PrgCell visibilityCell() const noexcept { return m_visibilityCell; }

private:
    float pathValue(int band, int v, int h, const PrgTransmittanceCells& cells) const;

    float m_thetaH = 1.5707964f;
    float m_altitude = 0.0f;
    PrgCell m_altitudeCell;
    PrgCell m_visibilityCell;
    bool m_ready = false;
    SharedPtr<PrgSunModelData> m_data;
};

} // namespace Norix

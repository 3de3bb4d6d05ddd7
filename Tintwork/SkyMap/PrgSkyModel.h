#pragma once
// The Prague clear-sky model: sky radiance and atmospheric transmittance in
// CIE XYZ, interpolated in the cell of sun elevation, visibility, altitude
// and ground albedo that the set-up selects from one PrgSkyModelData.

#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/geometry/Color.h"
#include "NorixLib/geometry/Vector3.h"
#include "Tintwork/Export.h"
#include "Tintwork/SkyMap/PrgGrids.h"
#include "Tintwork/SkyMap/PrgSkyModelData.h"

namespace Norix {

class TINTWORK_API PrgSkyModel {
public:
    /// The transmittance below the horizon at the ground, the largest the model gives.
    static constexpr XYZ kMaximumTransmittance{1.0058254f, 1.0f, 1.015046f, 0.0f};

    /// Sets the model up; `cache` gives the data (the process-wide one by default).
    void init(const XYZ& albedo, const Dir& sunDir, const Dir& up, float turbidity, float altitude);
    void init(const XYZ& albedo, const Dir& sunDir, const Dir& up, float turbidity, float altitude,
              PrgSkyModelData::Cache& cache);

    /// Sky radiance along `view`, θ being its zenith angle.
    XYZ radiance(float theta, const Dir& view) const;
    /// Transmittance along a ray of zenith angle θ over `distance` metres
    /// (PrgGrids::kUnbounded: to the ground or the top of the atmosphere).
    XYZ transmittance(float theta, float distance) const;

    bool ready() const noexcept { return m_ready; }
    float horizonZenith() const noexcept { return m_thetaH; }
    const SharedPtr<PrgSkyModelData>& data() const noexcept { return m_data; }
    const Dir& shadowDir() const noexcept { return m_shadowDir; }
    const Dir& sunDir() const noexcept { return m_sunDir; }
    bool sunAtOrAboveHorizon() const noexcept { return m_sunAtOrAboveHorizon; }
    PrgCell altitudeCell() const noexcept { return m_altitudeCell; }
    PrgCell visibilityCell() const noexcept { return m_visibilityCell; }
    PrgCell elevationCell() const noexcept { return m_elevationCell; }
    float albedoFactor(int channel) const noexcept { return m_channels[channel].albedoFactor; }

    /// Spherical interpolation between unit vectors.
    static Dir slerp(const Dir& a, const Dir& b, float t);

private:
    struct ChannelSlot {
        const float* corners[16] = {};
        float albedoFactor = 0.0f;
    };

    float interpolate(const ChannelSlot& slot, int firstCorner, const PrgCell& sun, const PrgCell& zenith,
                      const PrgCell& emphasis) const;
    float transmittanceValue(int channel, int visibility, int altitude, const PrgTransmittanceCells& cells) const;

    float m_thetaH = 1.5707964f;
    float m_altitude = 0.0f;
    PrgCell m_altitudeCell;
    PrgCell m_visibilityCell;
    PrgCell m_elevationCell;
    bool m_ready = false;
    SharedPtr<PrgSkyModelData> m_data;
    ChannelSlot m_channels[3];
    bool m_sunAtOrAboveHorizon = false;
    Dir m_shadowDir;
    Dir m_sunDir;
    Dir m_up;
};

} // namespace Norix

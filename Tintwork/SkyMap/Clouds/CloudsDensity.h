#pragma once
// The density fields of the clouds: the cumulus layer's density at a point
// (metres in the cloud frame, y up), the cirrus sheet with its lighting and
// the contrails, all read from the process's clouds data.

#include <cstdint>

#include "NorixLib/geometry/Float4.h"
#include "Tintwork/Export.h"
#include "Tintwork/SkyMap/Clouds/CloudsData.h"
#include "Tintwork/SkyMap/Clouds/CloudsParameters.h"

namespace Norix {

struct TINTWORK_API CloudsState {
    Float4 sunLocal;
    CloudsParameters parameters;
    Float4 frame[3];
    const CloudsData* data = nullptr;

    /// Cumulus density at `position` (metres), hf the fractional height in
    /// the layer; 0 outside [0, 1] or for a non-finite hf.
    float density(const Float4& position, float hf, int level, CloudsQuality quality) const;
    struct Cirrus {
        Float4 colour;              ///< the light the sheet adds (before the clouds' multiplier)
        float transmittance = 1.0f;
    };
    /// The cirrus sheet and contrails seen from x (kilometres, where the view
    /// ray leaves the layer) along d; mu, ph and irr as the view ray's lighting.
    Cirrus cirrus(const Float4& x, const Float4& d, float multiplier, float mu, const Float4& ph,
                  const Float4& irr) const;
    /// The atmosphere's transmittance towards the sun at radius r (km), mu the sun's cosine there.
    Float4 sunTransmittance(float r, float mu) const;
    /// The sun colour, tinted to the hue of sunColor when applySunTint is set.
    Float4 sunLight() const;

    /// Contrail density at `position`, metres relative to the planet centre.
    float contrails(const Float4& position) const;
    /// The coverage map at a position shifted by the seed hashed with (ka, kb).
    Float4 shiftedCoverage(const Float4& p, uint32_t ka, uint32_t kb) const;
};

/// The share of the sun's disc above the horizon at radius r (km), mu the sun's cosine.
TINTWORK_API float sunVisibility(float r, float mu);
/// Σ over the four lanes of ph · kw · exp(−ke · tau): the light scattered after optical depth tau.
TINTWORK_API float scatteredLight(const Float4& ph, float tau);

/// The final c of Bob Jenkins' 96-bit mix of (a, b, c).
TINTWORK_API uint32_t jenkinsMix(uint32_t a, uint32_t b, uint32_t c);
/// x³ · (x · (6x − 15) + 10) of x clamped to [0, 1].
TINTWORK_API float smootherstep(float x);

} // namespace Norix

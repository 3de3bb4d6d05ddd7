#pragma once
// The tone curve: four user values (highlights, lights, darks, shadows)
// shape three cubic Bezier curves applied in turn to each channel; the
// inverse is a lookup in an inverted 100-entry table of the composition.

#include "NorixLib/base/Optional.h"
#include "NorixLib/geometry/Color.h"
#include "NorixLib/utility/Curve.h"
#include "Tintwork/Export.h"
#include "Tintwork/colorMappingOperators/LutTables.h"

namespace Norix {

class TINTWORK_API ToneCurve {
public:
    struct ParamsUser {
        bool enabled = false;
        float highlights = 0.0f;
        float lights = 0.0f;
        float darks = 0.0f;
        float shadows = 0.0f;
    };

    /// Enabled: rebuilds the curves and the inverse; disabled: only switches mapping off.
    void initialize(ParamsUser params);
    Rgb map(const Rgb& colour) const;
    Rgb unmap(const Rgb& colour) const;

    Curve highlightCurve;
    Curve lightsDarksCurve;
    Curve shadowCurve;
    Optional<InverseLut1D> inverse;
    bool enabled = false;

private:
    float mapChannel(float v) const { return lightsDarksCurve(shadowCurve(highlightCurve(v))); }
};

/// The 100-entry forward table of a per-channel mapping over [0, 1] (the
/// positions i times 1/99 in single precision).
template <class Map>
Lut1D sampleHundred(const Map& map) {
    Lut1D table(100, 100);
    const float step = 1.0f / 99.0f;
    for (int32_t i = 0; i < 100; ++i) {
        const float x = float(i) * step;
        table.samples[i] = map(Rgb{x, x, x, x});
    }
    return table;
}

} // namespace Norix

#pragma once
// The sky map's evaluator: the sky state built once from the settings (the
// effective sun, the model's coefficients, the ground radiance, the clouds)
// and the per-direction sky colour with its horizon rules. Read-only after
// `create`; any number of threads may evaluate at once.

#include <memory>

#include "NorixLib/base/Expected.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/geometry/Color.h"
#include "NorixLib/string/String.h"
#include "Tintwork/Export.h"
#include "Tintwork/SkyMap/AnalyticSkyModels.h"
#include "Tintwork/SkyMap/Clouds/Clouds.h"
#include "Tintwork/SkyMap/PrgSkyModel.h"
#include "Tintwork/maps/MapEvaluator.h"
#include "Tintwork/maps/SkyMapSettings.h"

namespace Norix {

/// Linear sRGB to XYZ: the inverse of `xyzToLinearSrgb`'s matrix, by cofactors in single precision.
TINTWORK_API XYZ linearSrgbToXyz(const Rgb& c);

/// The sun direction with its part below the horizon of up removed (a sun
/// under the horizon moves onto it at its own azimuth; one with no part
/// above it becomes the frame's X axis), normalised; the frame's X and Y
/// across up are stored where asked.
TINTWORK_API Dir effectiveSunDirection(const Dir& up, const Dir& sun, Dir* axisX = nullptr, Dir* axisY = nullptr);

class TINTWORK_API SkyMapEvaluator final : public IMapEvaluator {
public:
    /// The sky state of everything the evaluator reads per direction.
    struct SkyState {
        SkyModel model = SkyModel::Prg;
        float horizonBlur = 0.0f;
        float multiplier = 1.0f;
        Dir sunDir;
        Dir sunEff;
        Dir up;
        /// The frame's axes across up (columns X, Y of the sun's frame).
        Dir axisX, axisY;
        Rgb ground;
        HosekSky hosek;
        bool affectGround = false;
        PrgSkyModel prg;
        PreethamSky preetham;
        RawafakeSky rawafake;
        bool cloudsOn = false;
        Pos observer;
        Clouds clouds;
    };

    /// Builds the state; refuses a "mode" that names no model. "prg" without
    /// usable Prague sky data (missing, or failed to load) becomes "hosek".
    static Expected<SharedPtr<const SkyMapEvaluator>, String> create(const SkyMapSettings& settings);
    /// As `create`, with the Prague data taken from `cache` and the clouds
    /// from `cloudsData` (tests; null for the process's own; it must
    /// outlive the evaluator).
    static Expected<SharedPtr<const SkyMapEvaluator>, String> create(const SkyMapSettings& settings,
                                                                     PrgSkyModelData::Cache* cache,
                                                                     const CloudsData* cloudsData = nullptr);

    RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const override;
    MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const override;

    /// The sky colour of a world direction, with the clouds (quality 0, no jitter).
    Rgb eval(const Dir& direction) const;
    /// "prg" only: the Prague radiance at zenith angle θ along the direction,
    /// blurred across the horizon, without multiplier, ground or clouds; 0 otherwise.
    XYZ evalRadiance(float theta, const Dir& direction) const;
    /// "prg" only: the Prague transmittance; 1 otherwise.
    XYZ evalTransmittance(float theta, float distance) const;

    const SkyState& state() const { return *m_state; }

    SkyMapEvaluator();
    ~SkyMapEvaluator() override;

private:
    Rgb skyColor(const Dir& d) const;
    Rgb withClouds(const Dir& d, const Rgb& colour, const Vector2& random, CloudsQuality quality) const;
    Rgb analytic(const Dir& d) const;
    XYZ prgValue(float theta, const Dir& d, bool radianceOnly) const;
    XYZ prgDirect(float theta, const Dir& d) const;

    std::unique_ptr<SkyState> m_state;
};

} // namespace Norix

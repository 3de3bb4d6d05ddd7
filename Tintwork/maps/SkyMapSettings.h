#pragma once
// The sky map's settings as its data object holds them, with the declared
// defaults: the sun inputs the host fills, the model and its parameters,
// the ground and horizon, and the clouds with their contrails.

#include <cstdint>

#include "NorixLib/geometry/Color.h"
#include "NorixLib/geometry/Vector3.h"
#include "NorixLib/utility/Curve.h"

namespace Norix {

/// Item names "preetham", "rawafake", "hosek", "prg".
enum class SkyModel : int32_t { Preetham = 0, Rawafake = 1, Hosek = 2, Prg = 3 };
/// Item names "Default", "White", "Black".
enum class AlphaInteraction : uint8_t { Default = 0, White = 1, Black = 2 };

struct SkyContrailsSettings {
    bool enable = false;
    uint32_t numberOfPlanes = 5;
    float time = 0.0f;
    Vector2 offset;
    float strength = 0.5f;
    float distortionSize = 0.5f;
};

struct SkyCloudsSettings {
    bool enable = false;
    float amount = 0.5f;
    float variety = 0.5f;
    uint64_t seed = 0;
    float cirrusAmount = 0.5f;
    float altitude = 1000.0f;
    float height = 500.0f;
    Vector2 offset;
    float phase = 0.0f;
    bool applySunColorTint = true;
    SkyContrailsSettings contrails;
};

struct SkyMapSettings {
    Dir dirUp{0.0f, 0.0f, 1.0f};
    Dir sunDirTo{0.0f, 0.0f, 1.0f};
    Rgb sunTotalFlux;
    Rgb sunColorMultiplier{1.0f, 1.0f, 1.0f, 0.0f};
    bool sunUseWhiteColor = false;
    SkyModel mode = SkyModel::Prg;
    float multiplier = 1.0f;
    float horizonBlur = 0.0f;
    Rgb groundColor{0.2f, 0.2f, 0.2f, 0.0f};
    bool skyAffectGround = true;
    float turbidity = 2.5f;
    float prgAltitude = 0.0f;
    Rgb rawafakeZenith{0.0627451f, 0.2313726f, 0.5176471f, 0.0f};
    Rgb rawafakeHorizon{0.2862745f, 0.4509804f, 0.5450981f, 0.0f};
    float rawafakeSunGlow = 1.0f;
    float rawafakeSunSideGlow = 0.2f;
    SkyCloudsSettings clouds;
};

} // namespace Norix

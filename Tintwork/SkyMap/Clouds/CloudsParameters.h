#pragma once
// The clouds settings that the sky map fills, and the march quality.

#include <cstdint>

#include "NorixLib/geometry/Color.h"

namespace Norix {

struct CloudsOffset {
    float x = 0.0f;
    float y = 0.0f;
};

/// The most contrail planes evaluated (the sky map's setting ranges 0 to
/// 100); a larger stored count is held to it.
inline constexpr uint32_t kMaxContrailPlanes = 100;

struct CloudsParameters {
    float amount = 0.0f;        ///< cloud cover, 0 to 1
    float variety = 0.0f;       ///< blend between the two coverage variants
    float cirrusAmount = 0.0f;  ///< density of the cirrus sheet
    CloudsOffset offset;        ///< horizontal shift, metres (x along the frame's x, y along its z)
    float altitude = 0.0f;      ///< the layer's base above the ground, metres
    float height = 0.0f;        ///< thickness of the layer, metres
    float phase = 0.0f;         ///< animation phase of the shapes
    uint64_t seed = 0;          ///< 0: the fixed coverage pattern; else its two halves shift it
    bool contrailsEnabled = false;
    uint32_t numberOfPlanes = 0;
    float time = 0.0f;
    CloudsOffset contrailsOffset;
    float strength = 0.0f;
    float distortionSize = 0.0f;
    Rgb sunColor;
    bool applySunTint = false;
};

/// 1 selects the finer march and the distorted density; any other value behaves as 0.
enum class CloudsQuality : int32_t { Coarse = 0, Fine = 1 };

} // namespace Norix

#pragma once
// What colour-mapping operators read while they prepare themselves, and the
// encodings and menu groups of operators.

#include <cstdint>

#include "NorixLib/base/Function.h"
#include "NorixLib/string/String.h"

namespace Norix {

/// The values an operator expects or produces.
enum class ColorEncoding : int32_t {
    Srgb = 0,   ///< display-encoded, non-linear values
    Linear = 1, ///< scene-linear values
    Any = 2,    ///< whatever the operator receives
};

/// The group under which an operator is offered to users.
enum class OperatorCategory : int32_t {
    Basic = 0,
    CurveControl = 1,
    HighlightControl = 2,
    FinalLook = 3,
    Hidden = 4,
};

struct CommonColorMappingContext {
    float displayGamma = 2.2f;
    float frameSize[2] = {1.0f, 1.0f};
    /// Added to bucket pixel coordinates.
    float frameOffset[2] = {0.0f, 0.0f};
    bool vignetteAllowed = true;
    float iso = 100.0f;
    float fNumber = 16.0f;
    /// The denominator of the exposure time (50: 1/50 s).
    float shutterSpeed = 50.0f;
    /// Receives load errors of LUT operators (code 0 and the text).
    Function<void(int32_t, const String&)> messageCallback = [](int32_t, const String&) {};
};

struct ColorMappingContext : CommonColorMappingContext {
    /// False: every operator that can be switched off prepares as neutral.
    bool enabled = true;
};

} // namespace Norix

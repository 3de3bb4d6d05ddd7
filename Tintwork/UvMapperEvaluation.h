#pragma once
// The per-point work of a UV mapper: the settings a map copies out of its
// mapper once, when it builds its evaluator, and the read-only functions
// that its evaluator calls at every shading point (uvw, uvw footprint, wrap
// of one coordinate, the five projections of a ray direction). Settings
// that hold no item of their enumeration are refused when the evaluation is
// prepared, so the per-point functions never meet them. Many rendering
// threads call the const functions of one evaluation at once.

#include <cstdint>

#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/string/String.h"
#include "Tintwork/Export.h"
#include "Tintwork/IShadeContext.h"
#include "Tintwork/UvPlacement.h"

namespace Norix {

/// A mapper's settings (its "enviroMode", "mapping", "mode", "blur" and
/// "dome_" properties), with their declared defaults.
struct UvMapperSettings {
    UvEnviroMapping enviroMode = UvEnviroMapping::Spherical;
    UvPlacement mapping;
    UvMapperMode mode = UvMapperMode::Uvw;
    float blur = 1.0f;
    Pos domeOrigin = Pos(0, 0, 0);
    float domeRadius = 2.0f;
    float domeCameraHeight = 0.2f;
};

class TINTWORK_API UvMapperEvaluation {
public:
    /// Copies the settings, with the placement transform (applyMirror true);
    /// refuses a mode, enviroMode, wrap or plane selection outside its items.
    static Expected<UvMapperEvaluation, String> prepare(const UvMapperSettings& settings);

    /// The uvw of the shading point (w lane 0).
    Pos computeUvw(const IShadeContext& context) const;
    /// The uvw footprint of the shading point.
    Dir computeDUvw(const IShadeContext& context) const;
    /// One coordinate folded by a wrap mode; empty outside [0, 1] under NoTiling.
    static Optional<float> applyWrapMode(float x, UvWrapMode mode);
    /// The screen projection of the ray at the scene size; in [0.001, 0.999].
    static Vector2 computeScreenEnviroUv(const IShadeContext& context, float sceneSize);

    /// The evaluation fields, in their order.
    UvEnviroMapping enviroMode = UvEnviroMapping::Spherical;
    AffineTm uvwTransform;
    UvMapperMode mode = UvMapperMode::Uvw;
    float blur = 1.0f;
    Pos domeOrigin;
    float domeRadius = 2.0f;
    float domeCameraHeight = 0.2f;
    UvWrapMode wrapU = UvWrapMode::Repeat;
    UvWrapMode wrapV = UvWrapMode::Repeat;
    int32_t uvwMapChannel = 0;
    Matrix33 enviroTransform;
    float rotateEnviro = 0.0f;

private:
    bool isEnvironmentLookup(const IShadeContext& context) const;
    Dir environmentFootprint(const IShadeContext& context) const;
};

} // namespace Norix

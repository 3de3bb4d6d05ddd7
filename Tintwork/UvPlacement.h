#pragma once
// The placement settings of a UV mapping (offset, plane selection, rotation
// about a pivot, scale, mirror tiling; the values of a mapper's "mapping")
// and their conversion into the affine transform that computeUvw applies,
// and back. The pivot is 0.5 in every axis unless useRealWorldScale or
// forceRotationAroundOrigin is set, then 0.

#include <cstdint>

#include "Tintwork/Export.h"
#include "Tintwork/MathTypes.h"
#include "Tintwork/UvMapperEnums.h"

namespace Norix {

struct TINTWORK_API UvPlacement {
    UvWrapMode wrapU = UvWrapMode::Repeat;
    UvWrapMode wrapV = UvWrapMode::Repeat;
    Dir offset = Dir(0, 0, 0);
    Dir rotation = Dir(0, 0, 0);  ///< radians about x, y, z
    Dir scale = Dir(1, 1, 1);
    bool isOffsetScaled = true;
    bool useRealWorldScale = false;
    bool forceRotationAroundOrigin = false;
    Matrix33 enviroTransform;
    float rotateEnviro = 0.0f;  ///< radians added to the azimuth
    int32_t uvwMapChannel = 0;
    UvPlaneSelection uvPlaneSelection = UvPlaneSelection::Uv;

    float pivot() const { return useRealWorldScale || forceRotationAroundOrigin ? 0.0f : 0.5f; }

    /// The placement transform: offset, plane permutation, rotation
    /// Rz Ry Rx about the pivot, scale; with applyMirror, rows 0 and 1 double
    /// for a Mirror wrap. A uvPlaneSelection outside its items raises the stop
    /// exception naming Tintwork/UvMapper.
    AffineTm compute3dsMaxStdUvGenTransform(bool applyMirror) const;

    /// Decomposes tm into scale, rotation and offset (written in any case);
    /// false when tm holds a part the convention cannot (a shear, for one).
    bool updateFrom3dsMaxStdUvGenTransform(const AffineTm& tm, bool applyMirror);
};

} // namespace Norix

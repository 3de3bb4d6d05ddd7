#pragma once
// The UV-mapping entity that texture-space maps hold and share. Its data
// object is a UvMapper::Data; a map copies the settings out once, when it
// builds its evaluator (prepareEvaluation gives each caller an evaluation of
// its own, so maps sharing one mapper never write to shared fields), and the
// evaluator then calls the evaluation's per-point functions.

#include "NorixLib/base/Expected.h"
#include "NorixLib/geometry/Matrix33.h"
#include "NorixLib/geometry/Vector3.h"
#include "NorixLib/model/Entity.h"
#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "NorixLib/string/String.h"
#include "Tintwork/Export.h"
#include "Tintwork/UvMapperEvaluation.h"
#include "Tintwork/UvTangentFrames.h"

namespace Norix {

class TINTWORK_API UvMapper : public Entity {
public:
    using Mode = UvMapperMode;
    using WrapMode = UvWrapMode;
    using EnviroMapping = UvEnviroMapping;

    /// The placement settings ("mapping").
    struct TINTWORK_API UvMapping : DataObjects::ObjectDeclaration<UvMapping> {
        DataObjects::PropertyDeclaration<UvWrapMode> wrapU{"wrapU", UvWrapMode::Repeat};
        DataObjects::PropertyDeclaration<UvWrapMode> wrapV{"wrapV", UvWrapMode::Repeat};
        DataObjects::PropertyDeclaration<Dir> offset{"offset", Dir(0, 0, 0)};
        DataObjects::PropertyDeclaration<Dir> rotation{"rotation", Dir(0, 0, 0)};
        DataObjects::PropertyDeclaration<Dir> scale{"scale", Dir(1, 1, 1)};
        DataObjects::PropertyDeclaration<bool> isOffsetScaled{"isOffsetScaled", true};
        DataObjects::PropertyDeclaration<bool> useRealWorldScale{"useRealWorldScale", false};
        DataObjects::PropertyDeclaration<bool> forceRotationAroundOrigin{"forceRotationAroundOrigin", false};
        DataObjects::PropertyDeclaration<Matrix33> enviroTransform{"enviroTransform", Matrix33()};
        DataObjects::PropertyDeclaration<float> rotateEnviro{"rotateEnviro", 0.0f};
        DataObjects::PropertyDeclaration<int32_t> uvwMapChannel{"uvwMapChannel", 0};
        DataObjects::PropertyDeclaration<UvPlaneSelection> uvPlaneSelection{"uvPlaneSelection", UvPlaneSelection::Uv};

        /// The placement transform of these settings (UvPlacement.h).
        AffineTm compute3dsMaxStdUvGenTransform(bool applyMirror) const;
        /// Decomposes tm into "scale", "rotation" and "offset" (written in any
        /// case); false when tm holds a part the convention cannot (a shear).
        bool updateFrom3dsMaxStdUvGenTransform(const AffineTm& tm, bool applyMirror);

        /// The values as a plain record.
        UvPlacement getPlacement() const;
    };

    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<UvEnviroMapping> enviroMode{"enviroMode", UvEnviroMapping::Spherical};
        DataObjects::ObjectPropertyDeclaration<UvMapping> mapping{"mapping"};
        DataObjects::PropertyDeclaration<UvMapperMode> mode{"mode", UvMapperMode::Uvw};
        DataObjects::PropertyDeclaration<float> blur{"blur", 1.0f, 0.0f, kInfinity};
        DataObjects::PropertyDeclaration<Pos> domeOrigin{"dome_origin", Pos(0, 0, 0)};
        DataObjects::PropertyDeclaration<float> domeRadius{"dome_radius", 2.0f, 0.000001f, kInfinity};
        DataObjects::PropertyDeclaration<float> domeCameraHeight{"dome_cameraHeight", 0.2f, 0.0f, kInfinity};

    private:
        static constexpr float kInfinity = __builtin_huge_valf();
    };

    /// A new mapper with the declared defaults (the library must be started).
    static EntityHolder<UvMapper> makeNew();

    StringView getClassName() const override;
    bool shouldTrackChildren() const override { return true; }
    EntityHolder<Entity> makeNewInstance() const override;

    /// The current properties.
    UvMapperSettings getSettings() const;
    /// A fresh evaluation of the current properties; refuses a mode,
    /// enviroMode, wrap or plane selection that names no item.
    Expected<UvMapperEvaluation, String> prepareEvaluation() const;

    /// The footprint and tangent frames of a triangle (see UvTangentFrames.h).
    static Dir computeTriangleDUvw(const UvTangentFrames::Triangle& positions, const UvTangentFrames::Triangle& uvws);
    static Matrix33 bumpBase(const Dir& normal, const UvTangentFrames::Triangle& positions,
                             const UvTangentFrames::Triangle& uvws, bool flip);
    static Matrix33 generalizedBumpBase(const Dir& normal, const UvTangentFrames::Triangle& positions,
                                        const UvTangentFrames::Triangle& uvws, bool flip);
};

} // namespace Norix

#pragma once
// The falloff map of scenes converted from another application: a value t
// from the shading normal and a direction (towards/away, perpendicular/
// parallel, shadow/light), from a Fresnel reflectance or from a distance,
// passed through a mixing curve, blends a near value into a far value. Each
// value is a colour, optionally mixed with a map by an amount.

#include <cstdint>

#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "NorixLib/utility/Curve.h"
#include "Tintwork/Export.h"
#include "Tintwork/IMap.h"
#include "Tintwork/maps/MapEntity.h"

namespace Norix {

class TINTWORK_API MaxFalloffMap : public IMap {
public:
    /// Items "towards_away", "perpendicular_parallel", "fresnel", "shadow_light",
    /// "distance_blend".
    enum class Type : int32_t { TowardsAway, PerpendicularParallel, Fresnel, ShadowLight, DistanceBlend };
    /// Items "camera_z", "camera_x", "camera_y", "object", "local_x", "local_y",
    /// "local_z", "world_x", "world_y", "world_z".
    enum class Direction : int32_t {
        CameraZ,
        CameraX,
        CameraY,
        Object,
        LocalX,
        LocalY,
        LocalZ,
        WorldX,
        WorldY,
        WorldZ
    };

    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<ColorOrMap> nearMap{"near_map"};
        DataObjects::PropertyDeclaration<Rgb> nearColor{"near_color", Rgb{}};
        DataObjects::PropertyDeclaration<float> nearAmount{"near_amount", 1.0f};
        DataObjects::PropertyDeclaration<ColorOrMap> farMap{"far_map", MapEntity::colorSlot(1, 1, 1)};
        DataObjects::PropertyDeclaration<Rgb> farColor{"far_color", Rgb{1.0f, 1.0f, 1.0f, 0.0f}};
        DataObjects::PropertyDeclaration<float> farAmount{"far_amount", 1.0f};
        DataObjects::PropertyDeclaration<Type> type{"type", Type::TowardsAway};
        DataObjects::PropertyDeclaration<Direction> direction{"direction", Direction::CameraZ};
        DataObjects::PropertyDeclaration<Pos> objectPosition{"objectPosition", Pos(0, 0, 0)};
        DataObjects::PropertyDeclaration<float> nearDistance{"nearDistance", 0.0f};
        DataObjects::PropertyDeclaration<float> farDistance{"farDistance", 1.0f};
        DataObjects::PropertyDeclaration<bool> extrapolationOn{"extrapolationOn", false};
        DataObjects::PropertyDeclaration<bool> fresnelIorOn{"fresnel_iorOn", true};
        DataObjects::PropertyDeclaration<float> fresnelIor{"fresnel_ior", 1.6f};
        DataObjects::PropertyDeclaration<Curve> mixingCurve{"mixingCurve"};
    };

    /// The map's settings as its evaluator holds them.
    struct Settings {
        Curve mixingCurve;
        Pos objectPosition = Pos(0, 0, 0);
        Type type = Type::TowardsAway;
        Direction direction = Direction::CameraZ;
        float nearDistance = 0.0f;
        float farDistance = 1.0f;
        bool fresnelIorOn = true;
        float fresnelIor = 1.6f;
        bool extrapolationOn = false;
        ColorOrMapEvaluator nearMap;
        Rgb nearColor;
        float nearAmount = 1.0f;
        ColorOrMapEvaluator farMap{Rgb{1.0f, 1.0f, 1.0f, 0.0f}};
        Rgb farColor{1.0f, 1.0f, 1.0f, 0.0f};
        float farAmount = 1.0f;
    };

    class TINTWORK_API Evaluator final : public IMapEvaluator {
    public:
        /// Refuses a type or direction that names no item.
        static Expected<SharedPtr<Evaluator>, String> create(Settings settings);
        explicit Evaluator(Settings settings) : m_settings(std::move(settings)) {}

        /// The falloff value t before the mixing curve: 0 off surfaces.
        float falloff(const IShadeContext& context) const;

        RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const override;
        MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const override;
        Dir evalBump(const IShadeContext& context, MapCache* cache) const override;
        NormalFilteringData evalSlopeMoments(const IShadeContext& context, MapCache* cache) const override;

    private:
        float mixed(const IShadeContext& context) const { return m_settings.mixingCurve(falloff(context)); }

        Settings m_settings;
    };

    static EntityHolder<MaxFalloffMap> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

private:
    OptimizedResult getEvaluatorImpl() const override;
};

} // namespace Norix

#pragma once
// The entities of the small procedural maps: each declares its Data, makes
// its instances with the declared defaults and builds its evaluator of
// MiscMaps.h once, from the data it holds then.

#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "Tintwork/Export.h"
#include "Tintwork/IMap.h"
#include "Tintwork/UvMapper.h"
#include "Tintwork/maps/DebugMap.h"
#include "Tintwork/maps/MapEntity.h"
#include "Tintwork/maps/MiscMaps.h"

namespace Norix {

class TINTWORK_API CheckerMap : public IMap {
public:
    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<EntityHolder<UvMapper>> uvMapper{"uvMapper"};
        DataObjects::PropertyDeclaration<float> softenFactor{"softenFactor", 0.0f, 0.0f, 1.0f};
        DataObjects::PropertyDeclaration<ColorOrMap> color1{"color1"};
        DataObjects::PropertyDeclaration<ColorOrMap> color2{"color2", MapEntity::colorSlot(1, 1, 1)};
    };

    /// A new checker with a UV mapper of its own.
    static EntityHolder<CheckerMap> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

private:
    OptimizedResult getEvaluatorImpl() const override;
};

class TINTWORK_API FalloffMap : public IMap {
public:
    using Mode = FalloffMode;
    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<FalloffMode> mode{"mode", FalloffMode::View};
        DataObjects::PropertyDeclaration<Dir> axis{"axis", Dir(0, 0, 1)};
        DataObjects::PropertyDeclaration<bool> absValue{"absValue", true};
        DataObjects::PropertyDeclaration<ColorOrMap> colorFacing{"colorFacing", MapEntity::colorSlot(1, 1, 1)};
        DataObjects::PropertyDeclaration<ColorOrMap> colorAway{"colorAway"};
    };

    static EntityHolder<FalloffMap> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

private:
    OptimizedResult getEvaluatorImpl() const override;
};

class TINTWORK_API FresnelMap : public IMap {
public:
    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<float> ior{"ior", 1.52f, 0.1f, 5.0f};
        DataObjects::PropertyDeclaration<ColorOrMap> parallelMap{"parallelMap"};
        DataObjects::PropertyDeclaration<ColorOrMap> perpendicularMap{
            "perpendicularMap", MapEntity::colorSlot(1, 1, 1)};
    };

    static EntityHolder<FresnelMap> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

private:
    OptimizedResult getEvaluatorImpl() const override;
};

class TINTWORK_API FrontBackMap : public IMap {
public:
    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<ColorOrMap> frontMap{"frontMap"};
        DataObjects::PropertyDeclaration<ColorOrMap> backMap{"backMap"};
    };

    static EntityHolder<FrontBackMap> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

private:
    OptimizedResult getEvaluatorImpl() const override;
};

class TINTWORK_API RaySwitcherMap : public IMap {
public:
    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<ColorOrMap> globalIllumination{"globalIllumination"};
        DataObjects::PropertyDeclaration<ColorOrMap> reflect{"reflect"};
        DataObjects::PropertyDeclaration<ColorOrMap> refract{"refract"};
        DataObjects::PropertyDeclaration<ColorOrMap> directVisibility{"directVisibility"};
    };
    using Evaluator = RaySwitcherMapEvaluator;
    /// The slots in index order: "base", "reflect", "refract", "direct".
    static const StringView SLOT_NAMES[4];

    static EntityHolder<RaySwitcherMap> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

private:
    OptimizedResult getEvaluatorImpl() const override;
};

class TINTWORK_API ColorMathMap : public IMap {
public:
    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<ColorOrMap> input{"input"};
        DataObjects::PropertyDeclaration<Rgb> multiplierRgb{"multiplier_rgb", Rgb{1.0f, 1.0f, 1.0f, 0.0f}};
        DataObjects::PropertyDeclaration<Dir> multiplierBump{"multiplier_bump", Dir(1, 1, 1)};
        DataObjects::PropertyDeclaration<float> multiplierAlpha{"multiplier_alpha", 1.0f};
        DataObjects::PropertyDeclaration<Rgb> additiveConstant{"additiveConstant", Rgb{}};
        DataObjects::PropertyDeclaration<bool> invert{"invert", false};
        DataObjects::PropertyDeclaration<bool> clamp{"clamp", false};
        DataObjects::PropertyDeclaration<bool> alphaFromRgb{"alphaFromRgb", false};
    };
    using Evaluator = ColorMathMapEvaluator;

    static EntityHolder<ColorMathMap> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

private:
    /// Constant when the input is a plain colour.
    OptimizedResult getEvaluatorImpl() const override;
};

/// One entry of "inputMaps", chosen by "index" when the evaluator is built
/// (past the end: the last; an empty list shows red).
class TINTWORK_API SelectMap : public IMap {
public:
    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<MapEntity::ColorOrMapList> inputMaps{"inputMaps"};
        DataObjects::PropertyDeclaration<int32_t> index{"index", 0, 0, 2147483647};
    };

    static EntityHolder<SelectMap> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

private:
    OptimizedResult getEvaluatorImpl() const override;
};

/// A colour with alpha, reported as constant.
class TINTWORK_API ConstantColorMap : public IMap {
public:
    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<Rgb> color{"color", Rgb{}};
        DataObjects::PropertyDeclaration<float> alpha{"alpha", 1.0f, 0.0f, 1.0f};
    };

    static EntityHolder<ConstantColorMap> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

private:
    OptimizedResult getEvaluatorImpl() const override;
};

/// A colour from the shaded object's user property "tintwk.instUser." +
/// "name", with default slots where the object has none.
class TINTWORK_API UserPropertyMap : public IMap {
public:
    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<String> name{"name", String()};
        DataObjects::PropertyDeclaration<ColorOrMap> defaultColor{"defaultColor", MapEntity::colorSlot(1, 0, 0)};
        DataObjects::PropertyDeclaration<ColorOrMap> defaultMono{"defaultMono"};
    };

    static EntityHolder<UserPropertyMap> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

private:
    OptimizedResult getEvaluatorImpl() const override;
};

/// Its input with chosen parts of the renderer's colour mapping undone.
class TINTWORK_API TonemapControlMap : public IMap {
public:
    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<ColorOrMap> inputMap{"inputMap"};
        DataObjects::PropertyDeclaration<bool> exposureAffected{"exposureAffected", true};
        DataObjects::PropertyDeclaration<bool> lutAffected{"lutAffected", true};
        DataObjects::PropertyDeclaration<bool> toneMappingAffected{"toneMappingAffected", true};
    };

    static EntityHolder<TonemapControlMap> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

private:
    OptimizedResult getEvaluatorImpl() const override;
};

/// One quantity of the shading point as a colour; reports its uvw channel.
class TINTWORK_API DebugMap : public IMap {
public:
    using Mode = DebugMode;
    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<DebugMode> mode{"mode", DebugMode::PrimitiveType};
        DataObjects::PropertyDeclaration<int32_t> uvwChannel{"uvwChannel", 0};
    };

    static EntityHolder<DebugMap> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;
    /// Always "uvwChannel", whatever the mode.
    Optional<int32_t> getUvwChannel() const override;

private:
    OptimizedResult getEvaluatorImpl() const override;
};

/// The placeholder of a map that cannot be evaluated: "text" drawn by a text
/// map, white on red, to camera and specular rays; black to global
/// illumination.
class TINTWORK_API UnsupportedMap : public IMap {
public:
    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<String> text{"text", String::fromAscii("Unsupported map")};
    };

    static EntityHolder<UnsupportedMap> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

private:
    OptimizedResult getEvaluatorImpl() const override;
};

} // namespace Norix

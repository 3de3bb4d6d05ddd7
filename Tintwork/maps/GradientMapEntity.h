#pragma once
// The gradient map entity: its Data with the list of stops, a new map's UV
// mapper (uvw channel 1) and three stops from black to white, and the
// evaluator of GradientMap.h built once from its data (constant for no stop
// or one plain stop; a single stop with a map is that map itself).

#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "NorixLib/model/dataObjects/values/ListObject.h"
#include "NorixLib/string/String.h"
#include "Tintwork/Export.h"
#include "Tintwork/IMap.h"
#include "Tintwork/UvMapper.h"
#include "Tintwork/maps/GradientMap.h"
#include "Tintwork/maps/MapEntity.h"

namespace Norix {

class TINTWORK_API GradientMap : public IMap {
public:
    using Type = GradientType;
    using Interpolation = GradientInterpolation;
    using Evaluator = GradientMapEvaluator;

    /// One element of "stops".
    struct GradientStop : DataObjects::ObjectDeclaration<GradientStop> {
        DataObjects::PropertyDeclaration<String> name{"name", String()};
        DataObjects::PropertyDeclaration<ColorOrMap> color{"color"};
        DataObjects::PropertyDeclaration<float> position{"position", 0.0f, 0.0f, 1.0f};
        DataObjects::PropertyDeclaration<GradientInterpolation> interpolation{"interpolation",
                                                                               GradientInterpolation::Linear};
    };
    /// The list of GradientStop objects ("stops").
    struct StopList {
        DataObjects::ListObject list;
    };
    struct Data;

    /// A new gradient: a mapper of its own in "uvw" mode on channel 1, and
    /// the stops "Stop #1" (0, black), "Stop #2" (0.5, grey), "Stop #3" (1, white).
    static EntityHolder<GradientMap> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

    /// The current data as the evaluator's settings (the mapper's settings
    /// copied out, stop colours with their maps' evaluators).
    GradientMapSettings getSettings() const;

private:
    OptimizedResult getEvaluatorImpl() const override;
};

} // namespace Norix

template <>
struct Norix::DataObjects::DeclaredTypeRegistration<Norix::GradientMap::StopList> {
    static TINTWORK_API bool registerType();
    static constexpr TypeRegistrationFunction function = &registerType;
};

namespace Norix {

struct GradientMap::Data : DataObjects::ObjectDeclaration<GradientMap::Data> {
    DataObjects::PropertyDeclaration<EntityHolder<UvMapper>> uvMapper{"uvMapper"};
    DataObjects::PropertyDeclaration<GradientType> type{"type", GradientType::Linear};
    DataObjects::PropertyDeclaration<GradientInterpolation> defaultInterpolation{"defaultInterpolation",
                                                                                  GradientInterpolation::Linear};
    DataObjects::PropertyDeclaration<bool> customInterpolation{"customInterpolation", false};
    DataObjects::PropertyDeclaration<StopList> stops{"stops"};
    DataObjects::PropertyDeclaration<ColorOrMap> sourceMap{"sourceMap"};
};

} // namespace Norix

#pragma once
// The entities of the small procedural maps: each declares its Data, makes
// its instances with the declared defaults (slot colours set per slot) and
// builds its evaluator of MiscMaps.h once, from the data it holds then.

#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "Tintwork/Export.h"
#include "Tintwork/IMap.h"
#include "Tintwork/UvMapper.h"
#include "Tintwork/maps/MapEntity.h"

namespace Norix {

class TINTWORK_API CheckerMap : public IMap {
public:
    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<EntityHolder<UvMapper>> uvMapper{"uvMapper"};
        DataObjects::PropertyDeclaration<float> softenFactor{"softenFactor", 0.0f, 0.0f, 1.0f};
        DataObjects::ObjectPropertyDeclaration<MapEntity::ColorOrMapData> color1{"color1"};
        DataObjects::ObjectPropertyDeclaration<MapEntity::ColorOrMapData> color2{"color2"};
    };

    /// A new checker with a UV mapper of its own.
    static EntityHolder<CheckerMap> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

private:
    OptimizedResult getEvaluatorImpl() const override;
};

} // namespace Norix

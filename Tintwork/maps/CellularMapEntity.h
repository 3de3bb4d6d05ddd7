#pragma once
// The cellular map entity: its Data, a new map's UV mapper in local
// (object-space) mode, and the evaluator of CellularMap.h built once from
// its data.

#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "Tintwork/Export.h"
#include "Tintwork/IMap.h"
#include "Tintwork/UvMapper.h"
#include "Tintwork/maps/CellularMap.h"
#include "Tintwork/maps/MapEntity.h"

namespace Norix {

class TINTWORK_API CellularMap : public IMap {
public:
    using CellShape = Norix::CellShape;
    using Evaluator = CellularMapEvaluator;
    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<Norix::CellShape> shape{"shape", Norix::CellShape::Circular};
        DataObjects::PropertyDeclaration<ColorOrMap> highColor{"highColor", MapEntity::colorSlot(1, 1, 1)};
        DataObjects::PropertyDeclaration<ColorOrMap> midColor{"midColor", MapEntity::colorSlot(0.5f, 0.5f, 0.5f)};
        DataObjects::PropertyDeclaration<ColorOrMap> lowColor{"lowColor"};
        DataObjects::PropertyDeclaration<EntityHolder<UvMapper>> uvMapper{"uvMapper"};
        DataObjects::PropertyDeclaration<float> size{"size", 0.3f, 0.001f, kInfinity};

    private:
        static constexpr float kInfinity = __builtin_huge_valf();
    };

    /// A new cellular map: white, mid grey and black, and a mapper of its
    /// own in "local" mode.
    static EntityHolder<CellularMap> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

    /// The current data as the evaluator's settings.
    CellularMapSettings getSettings() const;

private:
    OptimizedResult getEvaluatorImpl() const override;
};

} // namespace Norix

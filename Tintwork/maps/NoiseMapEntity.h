#pragma once
// The solid-noise map entity: its Data, a UV mapper of its own in local mode,
// and the evaluator of NoiseMap.h built once from its data.

#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "Tintwork/Export.h"
#include "Tintwork/IMap.h"
#include "Tintwork/UvMapper.h"
#include "Tintwork/maps/MapEntity.h"
#include "Tintwork/maps/NoiseMap.h"

namespace Norix {

class TINTWORK_API NoiseMap : public IMap {
public:
    using Type = NoiseType;
    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<EntityHolder<UvMapper>> uvMapper{"uvMapper"};
        DataObjects::PropertyDeclaration<ColorOrMap> color1{"color1"};
        DataObjects::PropertyDeclaration<ColorOrMap> color2{"color2", MapEntity::colorSlot(1, 1, 1)};
        DataObjects::PropertyDeclaration<NoiseType> type{"type", NoiseType::Regular};
        DataObjects::PropertyDeclaration<float> size{"size", 0.1f, 0.001f, kInfinity};
        DataObjects::PropertyDeclaration<float> levels{"levels", 6.0f, 1.0f, 20.0f};
        DataObjects::PropertyDeclaration<float> phase{"phase", 0.0f};
        DataObjects::PropertyDeclaration<float> minThreshold{"minThreshold", 0.0f, 0.0f, 1.0f};
        DataObjects::PropertyDeclaration<float> maxThreshold{"maxThreshold", 1.0f, 0.0f, 1.0f};

    private:
        static constexpr float kInfinity = __builtin_huge_valf();
    };

    /// A new noise map whose own mapper is in mode local.
    static EntityHolder<NoiseMap> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

private:
    OptimizedResult getEvaluatorImpl() const override;
};

} // namespace Norix

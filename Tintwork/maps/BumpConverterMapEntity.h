#pragma once
// The bump converter map entity: its Data and the evaluator of
// BumpConverterMap.h built once from it ("mapChannel" -1 takes the channel
// its input graph uses), and the static bump of a map's own mono values
// that other procedural maps use.

#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "Tintwork/Export.h"
#include "Tintwork/IMap.h"
#include "Tintwork/maps/BumpConverterMap.h"
#include "Tintwork/maps/MapEntity.h"

namespace Norix {

class TINTWORK_API BumpConverterMap : public IMap {
public:
    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<ColorOrMap> map{"map"};
        DataObjects::PropertyDeclaration<int32_t> mapChannel{"mapChannel", 0};
        DataObjects::PropertyDeclaration<float> multiplier{"multiplier", 1.0f};
        DataObjects::PropertyDeclaration<float> blurring{"blurring", 1.0f, 0.01f, 100.0f};
    };

    /// The bump of `source`'s mono values through the mapper's channel and
    /// footprint (divided by `divisor`), scaled by strength x 0.01.
    static Dir evalBump(const IShadeContext& context, const IMapEvaluator& source, const UvMapperEvaluation& mapper,
                        float strength, float divisor) {
        return mapperBump(context, source, mapper, strength, divisor);
    }

    static EntityHolder<BumpConverterMap> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

private:
    /// Constant when "map" has no map.
    OptimizedResult getEvaluatorImpl() const override;
};

} // namespace Norix

#pragma once
// The triplanar map entity: up to three input maps projected along the
// axes of the object's or the world's space and blended by the normal, its
// Data (with the nested "inputMaps") and the "space" enumeration, and the
// evaluator of TriplanarMapEvaluator.h built once from its data.

#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "Tintwork/Export.h"
#include "Tintwork/IMap.h"
#include "Tintwork/TriplanarAxes.h"
#include "Tintwork/maps/MapEntity.h"
#include "Tintwork/maps/TriplanarMapEvaluator.h"

namespace Norix {

class TINTWORK_API TriplanarMap : public IMap {
public:
    using Space = TriplanarSpace;
    using Axis = TriplanarAxis;

    /// The input map of each projection plane.
    struct InputMaps : DataObjects::ObjectDeclaration<InputMaps> {
        DataObjects::PropertyDeclaration<ColorOrMap> x{"x"};
        DataObjects::PropertyDeclaration<ColorOrMap> y{"y"};
        DataObjects::PropertyDeclaration<ColorOrMap> z{"z"};
    };

    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::ObjectPropertyDeclaration<InputMaps> inputMaps{"inputMaps"};
        DataObjects::PropertyDeclaration<TriplanarPlanes> planes{"planes", kDefaultPlanes};
        DataObjects::PropertyDeclaration<ColorOrMap> blending{"blending"};
        DataObjects::PropertyDeclaration<bool> useOnlyMap0{"useOnlyMap0", true};
        DataObjects::PropertyDeclaration<float> uvwScale{"uvwScale", 1.0f};
        DataObjects::PropertyDeclaration<Dir> uvwOffset{"uvwOffset", Dir(0, 0, 0)};
        DataObjects::PropertyDeclaration<Dir> uvwRotation{"uvwRotation", Dir(0, 0, 0)};
        DataObjects::PropertyDeclaration<bool> flipMappingOnBackside{"flipMappingOnBackside", false};
        DataObjects::PropertyDeclaration<TriplanarSpace> space{"space", TriplanarSpace::Local};
        DataObjects::PropertyDeclaration<AffineTm> customTransform{"customTransform", AffineTm()};

        /// (y, z, x), (minusX, z, y), (x, y, z).
        static constexpr TriplanarPlanes kDefaultPlanes{
            TriplanarAxisRow{TriplanarAxis::Y, TriplanarAxis::Z, TriplanarAxis::X},
            TriplanarAxisRow{TriplanarAxis::MinusX, TriplanarAxis::Z, TriplanarAxis::Y},
            TriplanarAxisRow{TriplanarAxis::X, TriplanarAxis::Y, TriplanarAxis::Z}};
    };
    using Evaluator = TriplanarMapEvaluator;

    static EntityHolder<TriplanarMap> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

    /// The map's settings as its data object holds them now.
    TriplanarMapSettings getSettings() const;

private:
    OptimizedResult getEvaluatorImpl() const override;
};

} // namespace Norix

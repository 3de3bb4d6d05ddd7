// The unit-scaling rules of the maps whose lengths live where property
// metadata cannot mark them. The classes are found by their registered
// names, so a map class that is not registered adds no rule.

#include "NorixLib/geometry/AffineTm.h"
#include "NorixLib/geometry/TriangleGeometry.h"
#include "NorixLib/model/EntityDatabase.h"
#include "NorixLib/model/entities/EntityGraphUtils.h"
#include "Tintwork/DeclaredData.h"
#include "Tintwork/UnitScaler.h"
#include "Tintwork/UvMapper.h"

namespace Norix {
namespace {

bool isUvMapper(const EntityHolder<Entity>& entity) {
    return EntityClassInfo::of<UvMapper>().isBaseClassOf(entity.get());
}

/// The bump converter's height scales with the scene when a mapper below
/// it works in scene units.
bool scaleBumpConverter(Entity& map, const UnitScaler& scaler) {
    bool sceneUnits = false;
    visitEntityGraphNodes(map.getHolder(), [&](const EntityHolder<Entity>& node) {
        if (isUvMapper(node) && worksInSceneUnits(*node)) {
            sceneUnits = true;
            return VisitEntityGraphAction::Stop;
        }
        return VisitEntityGraphAction::Continue;
    });
    if (sceneUnits && map.getData() != nullptr) {
        GenericObject& data = *map.getData();
        DeclaredData::write(data, u"multiplier", scaler.getScaleTransform()(DeclaredData::read<float>(data, u"multiplier")));
    }
    return true;
}

/// Under a triplanar map only its own transform carries the change: the
/// mappers below it are scaled back here and forward by their own rule.
bool scaleTriplanar(Entity& map, const UnitScaler& scaler) {
    if (GenericObject* data = map.getData()) {
        AffineTm transform = DeclaredData::read<AffineTm>(*data, u"customTransform");
        for (Float4& row : transform.rows) {
            row.set(3, row[3] * scaler.getScaleFactor());
        }
        DeclaredData::write(*data, u"customTransform", transform);
    }
    const EntityHolder<Entity> self = map.getHolder();
    visitEntityGraphNodes(self, [&](const EntityHolder<Entity>& node) {
        if (node.get() != self.get() && isUvMapper(node) && worksInSceneUnits(*node)) {
            scaleUvMapper(*node, scaler.getScaleFactorInverse());
        }
        return VisitEntityGraphAction::Continue;
    });
    return true;
}

/// The triangles the distance is measured from.
bool scaleDistanceSources(Entity& map, const UnitScaler& scaler) {
    GenericObject* data = map.getData();
    if (data == nullptr) {
        return true;
    }
    GenericPropertyAccessor property(*data, u"distanceFrom");
    Expected<GenericList, String> list = property.getListValue();
    const SharedPtr<DataObjects::TypeDefinition> triangle =
        DataObjects::TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<TriangleGeometry>());
    if (!list || !triangle || list->getListObject().getElementType() != triangle) {
        return true;
    }
    const float f = scaler.getScaleFactor();
    DataObjects::ListObject& elements = list->getListObject();
    for (int64_t i = 0; i < elements.getCount(); ++i) {
        auto& t = *static_cast<TriangleGeometry*>(elements.getElement(i));
        for (Float4* corner : {static_cast<Float4*>(&t.point), static_cast<Float4*>(&t.dir1), static_cast<Float4*>(&t.dir2)}) {
            *corner = Float4((*corner)[0] * f, (*corner)[1] * f, (*corner)[2] * f, 0.0f);
        }
    }
    property.setListValue(std::move(*list));
    return true;
}

void addRule(UnitScaler& scaler, const char16_t* className, UnitScaler::EntityRule rule) {
    if (const Optional<EntityClassInfo> info = EntityDatabase::getEntityClassInfo(className)) {
        scaler.registerEntityVisitorImpl(*info, std::move(rule));
    }
}

} // namespace

void setupMapUnitScaler(UnitScaler& scaler) {
    addRule(scaler, u"Pellam.BumpConverterMap", &scaleBumpConverter);
    addRule(scaler, u"Pellam.TriplanarMap", &scaleTriplanar);
    addRule(scaler, u"Pellam.DistanceMap", &scaleDistanceSources);
}

} // namespace Norix

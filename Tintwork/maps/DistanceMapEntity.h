#pragma once
// The distance map entity: its Data (the triangles the host places in
// "distanceFrom", the two distances, the distance scale and the near, far
// and inside inputs), and the evaluator of DistanceMap.h built once from it.

#include "NorixLib/base/Stack.h"
#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "NorixLib/model/dataObjects/values/ListObject.h"
#include "Tintwork/Export.h"
#include "Tintwork/IMap.h"
#include "Tintwork/maps/DistanceMap.h"
#include "Tintwork/maps/MapEntity.h"

namespace Norix {

/// The list type of "distanceFrom": foundation triangles.
struct TriangleGeometryList {
    DataObjects::ListObject list;
};

class TINTWORK_API DistanceMap : public IMap {
public:
    using InsideDetectionMode = DistanceInsideDetection;
    using Evaluator = DistanceMapEvaluator;

    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<TriangleGeometryList> distanceFrom{"distanceFrom"};
        DataObjects::PropertyDeclaration<float> distanceNear{"distanceNear", 0.0f, 0.0f, kInfinity};
        DataObjects::PropertyDeclaration<float> distanceFar{"distanceFar", 1.0f, 0.0f, kInfinity};
        DataObjects::PropertyDeclaration<ColorOrMap> distanceScale{"distanceScale", MapEntity::colorSlot(1, 1, 1)};
        DataObjects::PropertyDeclaration<ColorOrMap> colorNear{"colorNear", MapEntity::colorSlot(1, 1, 1)};
        DataObjects::PropertyDeclaration<ColorOrMap> colorFar{"colorFar"};
        DataObjects::PropertyDeclaration<bool> useColorInside{"useColorInside", false};
        DataObjects::PropertyDeclaration<ColorOrMap> colorInside{"colorInside", MapEntity::colorSlot(1, 0, 0)};
        DataObjects::PropertyDeclaration<DistanceInsideDetection> normalInsideDetection{
            "normalInsideDetection", DistanceInsideDetection::Precise};

    private:
        static constexpr float kInfinity = __builtin_huge_valf();
    };

    /// A new map: scale and near colour white, far black, inside red.
    static EntityHolder<DistanceMap> makeNew();
    /// Replaces "distanceFrom" with the triangles (in the coordinates of the
    /// shading positions the map will be asked about).
    static void setDistanceFrom(GenericObject& data, const Stack<TriangleGeometry>& triangles);
    /// The triangles "distanceFrom" holds.
    static Stack<TriangleGeometry> getDistanceFrom(const GenericObject& data);

    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

private:
    OptimizedResult getEvaluatorImpl() const override;
};

} // namespace Norix

template <>
struct Norix::DataObjects::DeclaredTypeRegistration<Norix::TriangleGeometryList> {
    static TINTWORK_API bool registerType();
    static constexpr TypeRegistrationFunction function = &registerType;
};

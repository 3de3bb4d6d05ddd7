#pragma once
// Rescaling the length settings of a graph of maps when the scene changes
// its unit of length. The host makes one scaler with the factor by which
// lengths are multiplied, lets setupMapUnitScaler add the map rules, and
// applies it to each root entity (or to single properties). A property is
// a length when its "Pellam.Quantity" entry is a length without a named
// unit (noteSceneLength); its type's handler rescales it. The walk reaches
// every entity the root's data references, each at most once in the
// scaler's life; the scaler keeps a reference to each entity it reached, so
// a freed entity cannot hide a new one at the same address.
//
// A scaler is used from one thread; it changes data objects in place, so no
// evaluator of the affected maps may be built meanwhile.

#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/model/Entity.h"
#include "NorixLib/model/EntityClassInfo.h"
#include "NorixLib/model/EntityHolder.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/dataObjects/native/GenericPropertyAccessor.h"
#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "Tintwork/Export.h"

namespace Norix {

class TINTWORK_API UnitScaler {
public:
    /// Rescales the property in place by the factor.
    using TypeHandler = Function<void(GenericPropertyAccessor&, float)>;
    /// Answers false to keep the generic walk out of the entity's data.
    using EntityRule = Function<bool(Entity&, const UnitScaler&)>;
    using DataObjectRule = Function<bool(GenericObject&, const UnitScaler&)>;

    /// Registers the handlers of float, Dir, Pos, the animated float and
    /// position, the optional animated float, CompressedPos and
    /// MaterialMapSlot ("intensityMultiplier"), then the UvMapper rule. The
    /// library's types must be registered (the library started).
    explicit UnitScaler(float scaleFactor);
    ~UnitScaler();
    UnitScaler(const UnitScaler&) = delete;
    UnitScaler& operator=(const UnitScaler&) = delete;

    float getScaleFactor() const;
    float getScaleFactorInverse() const;
    /// Multiplies a value by the factor (for PropertyDeclaration<float>::transform).
    Function<float(float)> getScaleTransform() const;

    /// Scales the one property when it is a length; otherwise nothing.
    void apply(GenericPropertyAccessor& property) const;
    /// Walks from the entity (an entity reached before is not scaled again).
    void apply(const EntityHolder<Entity>& entity) const;

    /// One handler a type; a later one for the same type is ignored.
    template <class T>
    void registerPropertyTypeHandler(TypeHandler handler) {
        registerPropertyTypeHandlerImpl(DataObjects::TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<T>()),
                                        std::move(handler));
    }
    /// Rules run in registration order for entities of the class or derived
    /// from it, until one answers false.
    template <class C>
    void registerEntityVisitor(EntityRule rule) {
        registerEntityVisitorImpl(EntityClassInfo::of<C>(), std::move(rule));
    }
    /// Rules run for data objects of exactly the declared type D.
    template <class D>
    void registerDataObjectVisitor(DataObjectRule rule) {
        registerDataObjectVisitorImpl(D::getDefinition(), std::move(rule));
    }

    void registerPropertyTypeHandlerImpl(SharedPtr<DataObjects::TypeDefinition> type, TypeHandler handler);
    void registerEntityVisitorImpl(const EntityClassInfo& info, EntityRule rule);
    void registerDataObjectVisitorImpl(SharedPtr<DataObjects::ObjectDefinition> definition, DataObjectRule rule);

    class Impl;

private:
    AutoPtr<Impl> m_impl;
};

/// A UvMapper works in scene units in world or local mode, or in uvw mode
/// with "useRealWorldScale".
TINTWORK_API bool worksInSceneUnits(const Entity& mapper);
/// The mapper part of unit scaling: "mapping" scale divided and offset
/// multiplied by the factor when the mapper works in scene units; always
/// "dome_radius", "dome_cameraHeight" and "dome_origin" multiplied.
TINTWORK_API void scaleUvMapper(Entity& mapper, float factor);

/// Adds the rules of the bump converter, triplanar and distance maps (of
/// the classes registered by then, found by their registered names).
TINTWORK_API void setupMapUnitScaler(UnitScaler& scaler);

} // namespace Norix

/*
 * Stores and restores a slot's colour, map reference, switches and multipliers through one
 * visitor. Each `defineSerialization` hands its plain fields straight to the visitor and sends the
 * map, and for a material slot the mode, through helpers that open a named group themselves. Both
 * helpers ask the visitor for a serializer first and treat it as a deserializer when there is
 * none, so one field order serves both directions.
 */
#include "Tintwork/MapValueSerialization.h"

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/EnumSerialization.h"
#include "NorixLib/io/Serialization.h"
#include "NorixLib/model/EntityReferenceSerialization.h"
#include "NorixLib/model/dataObjects/native/builtin/BuiltInSerialization.h"

namespace Norix {
namespace {

// The numbers must match the enumerators of `Interpolation`, because the mode is cast to and from
// an integer around this table.
const GenericEnumItem kInterpolationItems[] = {{0, u"none"}, {1, u"alphaBlend"}, {2, u"add"}, {3, u"subtract"}};
const EnumTypeInfo kInterpolationInfo{TypeIndex::of<MaterialMapSlot::Interpolation>(), 1, 1};

/// The map reference inside its named group (skipped as the filter says).
void visitMap(SerializationVisitor& visitor, EntityHolder<IMap>& map) {
    const EntityReferenceTypeInfo info =
        EntityReferenceTypeInfo::of<IMap>(EntityReferenceTypeInfo::Strong, EntityClassInfo::of<IMap>());
    const TypeIndex type = TypeIndex::of<EntityHolder<IMap>>();
    if (ISerializer* out = visitor.serializer()) {
        // The filter is asked before the group is entered, so a refused map leaves no empty group
        // behind.
        if (out->accepts(type, "map", &map)) {
            out->enterGroup("map");
            Detail::serializeEntityReference(*out, EntityHolder<const Entity>(map), info);
            out->exitGroup("map", Detail::SerializerBase::GroupType::Plain);
        }
        return;
    }
    IDeserializer& in = *visitor.deserializer();
    if (in.accepts(type, "map", &map)) {
        in.enterGroup("map");
        const EntityHolder<Entity> read = Detail::deserializeEntityReference(in, info);
        in.exitGroup("map", Detail::SerializerBase::GroupType::Plain);
        // The new holder shares ownership with the entity just read while pointing at its `IMap`
        // part. An empty reference clears the map, unlike a skipped field, which leaves the old
        // one in place.
        map = read ? EntityHolder<IMap>(SharedPtr<IMap>(read.sharedPtr(), static_cast<IMap*>(read.get())))
                   : EntityHolder<IMap>();
    }
}

void visitInterpolation(SerializationVisitor& visitor, MaterialMapSlot::Interpolation& mode) {
    const TypeIndex type = TypeIndex::of<MaterialMapSlot::Interpolation>();
    if (ISerializer* out = visitor.serializer()) {
        if (out->accepts(type, "interpolationMode", &mode)) {
            out->enterGroup("interpolationMode");
            serializeEnum(*out, int64_t(mode), kInterpolationItems, kInterpolationInfo);
            out->exitGroup("interpolationMode", Detail::SerializerBase::GroupType::Plain);
        }
        return;
    }
    IDeserializer& in = *visitor.deserializer();
    if (in.accepts(type, "interpolationMode", &mode)) {
        in.enterGroup("interpolationMode");
        // The result goes through a cast to the enum, so a new mode needs an entry in the item
        // table as well as in the enum.
        mode = MaterialMapSlot::Interpolation(deserializeEnum(in, kInterpolationItems, kInterpolationInfo));
        in.exitGroup("interpolationMode", Detail::SerializerBase::GroupType::Plain);
    }
}

} // namespace

void defineSerialization(SerializationVisitor& visitor, MaterialMapSlot& slot) {
    visitor.namedValue("color", slot.color);
    visitMap(visitor, slot.map);
    visitor.namedValue("mapOn", slot.mapOn);
    visitor.namedValue("mapTint", slot.mapTint);
    visitor.namedValue("intensityMultiplier", slot.intensityMultiplier);
    visitInterpolation(visitor, slot.interpolationMode);
    visitor.namedValue("alphaBlendMultiplier", slot.alphaBlendMultiplier);
}

void defineSerialization(SerializationVisitor& visitor, ColorOrMap& value) {
    visitor.namedValue("color", value.color);
    visitMap(visitor, value.map);
    visitor.namedValue("mapOn", value.mapOn);
}

} // namespace Norix

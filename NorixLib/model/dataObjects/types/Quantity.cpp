/*
 * Saves and loads a quantity through one visitor that handles both directions. The family goes
 * first, because on reading it decides which alternative is created before the code that also
 * writes units fills it in. A reader that carries a type inspector takes another path: the unit
 * shape of all six families is walked, whichever family was read, and the quantity itself stays as
 * it was. Families are stored by item name, so the name table must stay in step with the order of
 * the variant's alternatives.
 */
#include "NorixLib/model/dataObjects/types/Quantity.h"

#include "NorixLib/common/EnumNames.h"
#include "NorixLib/io/EnumSerialization.h"

namespace Norix {

namespace {

ArrayView<const GenericEnumItem> kindItems() {
    static const GenericEnumItem items[] = {
        {0, StringView(u"Length")}, {1, StringView(u"Angle")},     {2, StringView(u"Radiance")},
        {3, StringView(u"Time")},   {4, StringView(u"Frequency")}, {5, StringView(u"DataSize")},
    };
    return items;
}

// "hasUnit", then "unit" when there is one.
template <class Unit>
void serializeUnit(SerializationVisitor& visitor, Unit& unit) {
    // When reading, the unit was just created with value 0, so this result is only a starting
    // value that the stored flag replaces. When writing, a unit value that the family's rows do
    // not list is stored as having no unit.
    bool hasUnit = Detail::isUnitItem(Unit::rows(), int32_t(unit.kind));
    visitor.namedValue("hasUnit", hasUnit);
    if (hasUnit) {
        visitor.namedValue("unit", unit.kind);
    }
}

// Every shape of every alternative, for a deserializer that only inspects.
template <class Unit>
void inspectUnit(SerializationVisitor& visitor, ITypeInspector& inspector) {
    inspector.enterOptional();
    bool hasUnit = false;
    visitor.namedValue("hasUnit", hasUnit);
    inspector.enterOptional();
    inspector.leaveOptional();
    inspector.enterOptional();
    Unit unit;
    visitor.namedValue("unit", unit.kind);
    inspector.leaveOptional();
    inspector.leaveOptional();
}

} // namespace

void defineSerialization(SerializationVisitor& visitor, Quantity::Kind& kind) {
    // Size 4 and unsigned flag 0 match the int32_t behind Kind.
    const EnumTypeInfo info{TypeIndex::of<Quantity::Kind>(), 4, 0};
    if (visitor.isWriting()) {
        Detail::serializeEnum(*visitor.serializer(), int64_t(kind), kindItems(), info);
    } else {
        kind = Quantity::Kind(Detail::deserializeEnum(*visitor.deserializer(), kindItems(), info));
    }
}

void defineSerialization(SerializationVisitor& visitor, Quantity& quantity) {
    Quantity::Kind kind = quantity.getKind();
    visitor.namedValue("quantity", kind);
    if (!visitor.isWriting()) {
        if (ITypeInspector* inspector = visitor.contexts().getDecorator<ITypeInspector>()) {
            inspectUnit<LengthUnit>(visitor, *inspector);
            inspectUnit<AngleUnit>(visitor, *inspector);
            inspectUnit<RadianceUnit>(visitor, *inspector);
            inspectUnit<TimeUnit>(visitor, *inspector);
            inspectUnit<FrequencyUnit>(visitor, *inspector);
            inspectUnit<DataSizeUnit>(visitor, *inspector);
            return;
        }
        // The alternative read, with unit value 0; the previous one is dropped.
        switch (kind) {
        case Quantity::Kind::Length: quantity = LengthUnit{}; break;
        case Quantity::Kind::Angle: quantity = AngleUnit{}; break;
        case Quantity::Kind::Radiance: quantity = RadianceUnit{}; break;
        case Quantity::Kind::Time: quantity = TimeUnit{}; break;
        case Quantity::Kind::Frequency: quantity = FrequencyUnit{}; break;
        case Quantity::Kind::DataSize: quantity = DataSizeUnit{}; break;
        }
    }
    quantity.visit([&](auto& unit) { serializeUnit(visitor, unit); });
}

} // namespace Norix

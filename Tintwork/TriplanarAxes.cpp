/*
 * Stores the triplanar planes as nested groups, with each axis written by its item name. The
 * planes visit their three rows, each row its three axes, and the axis overload does the enum
 * conversion and range check. An exception from any axis passes up through the rows before the
 * planes are assigned.
 */
#include "Tintwork/TriplanarAxes.h"

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/EnumSerialization.h"
#include "NorixLib/io/Serialization.h"

namespace Norix {
namespace {

const GenericEnumItem kAxisItems[] = {{0, u"x"},      {1, u"y"},      {2, u"z"},
                                      {3, u"minusX"}, {4, u"minusY"}, {5, u"minusZ"}};
const EnumTypeInfo kAxisInfo{TypeIndex::of<TriplanarAxis>(), 1, 1};

} // namespace

// The axis and its rows are visited only from here (found through the
// visitor's namespace).
void defineSerialization(SerializationVisitor& visitor, TriplanarAxis& axis);
void defineSerialization(SerializationVisitor& visitor, TriplanarAxisRow& row);

void defineSerialization(SerializationVisitor& visitor, TriplanarAxis& axis) {
    // A visitor without a serializer is reading, so the deserializer is used below.
    if (ISerializer* out = visitor.serializer()) {
        Detail::serializeEnum(*out, int64_t(axis), kAxisItems, kAxisInfo);
        return;
    }
    const int64_t value = Detail::deserializeEnum(*visitor.deserializer(), kAxisItems, kAxisInfo);
    // Checked before the cast to the one-byte enum, which would otherwise wrap: 256 would turn
    // into 0, a valid x.
    if (value < 0 || value > int64_t(TriplanarAxis::MinusZ)) {
        throw Exception(u"The triplanar axis value is out of range.");
    }
    axis = TriplanarAxis(value);
}

void defineSerialization(SerializationVisitor& visitor, TriplanarAxisRow& row) {
    // Axes are replaced in place here; the planes overload passes rows of its own copy.
    for (TriplanarAxis& axis : row) {
        visitor.namedValue("item", axis);
    }
}

ArrayView<const GenericEnumItem> getTriplanarAxisItems() { return kAxisItems; }

void defineSerialization(SerializationVisitor& visitor, TriplanarPlanes& planes) {
    TriplanarPlanes read = planes; // assigned whole once every axis was read
    for (TriplanarAxisRow& row : read) {
        visitor.namedValue("item", row);
    }
    planes = read;
}

} // namespace Norix

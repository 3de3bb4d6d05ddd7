#include "NorixLib/io/ColorGradientSerialization.h"

#include "NorixLib/io/ListSerialization.h"

namespace Norix {

// Found by namedValue for the "controlPoints" list.
static void defineSerialization(SerializationVisitor& visitor, Stack<ColorGradient::ControlPoint>& points) {
    Detail::visitList(visitor, points, [] { return ColorGradient::ControlPoint{}; });
}

void defineSerialization(SerializationVisitor& visitor, Hsv& value) {
    defineSerialization(visitor, value.h);
    defineSerialization(visitor, value.s);
    defineSerialization(visitor, value.v);
}

void defineSerialization(SerializationVisitor& visitor, ColorGradient::ControlPoint& value) {
    using GroupType = Detail::SerializerBase::GroupType;
    visitor.namedValue("color", value.color);
    // The position is not offered to the property filter.
    if (ISerializer* out = visitor.serializer()) {
        out->enterGroup("position");
        out->serializeFloat(value.position, 4);
        out->exitGroup("position", GroupType::Plain);
        return;
    }
    IDeserializer& in = *visitor.deserializer();
    in.enterGroup("position");
    value.position = float(in.deserializeFloat(4));
    in.exitGroup("position", GroupType::Plain);
}

void defineSerialization(SerializationVisitor& visitor, ColorGradient& value) {
    visitor.namedValue("controlPoints", value.controlPoints);
}

} // namespace Norix

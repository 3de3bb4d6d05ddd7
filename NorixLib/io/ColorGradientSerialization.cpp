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
    // The position is not offered to the property filter; its group is
    // closed as a named value's is, also while an exception passes.
    if (ISerializer* out = visitor.serializer()) {
        Detail::SerializerBase::GroupScope<ISerializer> scope(*out, "position", GroupType::Plain, false);
        out->enterGroup("position");
        scope.markOpen();
        out->serializeFloat(value.position, 4);
        scope.close();
        return;
    }
    IDeserializer& in = *visitor.deserializer();
    Detail::SerializerBase::GroupScope<IDeserializer> scope(in, "position", GroupType::Plain, false);
    in.enterGroup("position");
    scope.markOpen();
    value.position = float(in.deserializeFloat(4));
    scope.close();
}

void defineSerialization(SerializationVisitor& visitor, ColorGradient& value) {
    visitor.namedValue("controlPoints", value.controlPoints);
}

} // namespace Norix

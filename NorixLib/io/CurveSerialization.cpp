/*
 * Reads and writes curves and sample interpolations through one visitor, with the same code
 * describing both directions. Small wrapper structs give enumerations and lists a type of their
 * own, so that namedValue can reach an overload that handles them. Values held behind getters are
 * copied to locals, visited, and put back only when reading. A curve that has been read is then
 * checked, and swapped for the default one if it is invalid.
 */
#include "NorixLib/io/CurveSerialization.h"

#include "NorixLib/common/EnumNames.h"
#include "NorixLib/io/EnumSerialization.h"
#include "NorixLib/io/ListSerialization.h"
#include "NorixLib/io/SerializationLogger.h"

namespace Norix {

namespace {

// The numbers must match the enumerators' values, since visitEnum casts between the two. The names
// are part of the stored form, so changing one changes what is written.
const GenericEnumItem kInterpolationNames[] = {
    {0, u"PiecewiseCubic"}, {1, u"PiecewiseLinear"}, {2, u"PiecewiseCubicUniform"},
    {3, u"PiecewiseCubicChordal"}, {4, u"BezierCubic"},
};
const GenericEnumItem kStateNames[] = {{0, u"invalid"}, {1, u"single_sample"}, {2, u"interpolated"}};

/// An enumeration by its item name (the number when it has none).
template <class E>
void visitEnum(SerializationVisitor& visitor, E& value, ArrayView<const GenericEnumItem> items) {
    const EnumTypeInfo info{TypeIndex::of<E>(), 4, 0};
    if (ISerializer* out = visitor.serializer()) {
        if (Detail::toString(int64_t(value), items)) {
            Detail::serializeEnum(*out, int64_t(value), items, info);
        } else {
            Detail::serializeNumericEnumValue(*out, int64_t(value), info);
        }
        return;
    }
    value = E(int32_t(Detail::deserializeEnum(*visitor.deserializer(), items, info)));
}

struct InterpolationField {
    CurveInterpolation value;
};
struct StateField {
    SampleInterpolation::State value;
};

} // namespace

void defineSerialization(SerializationVisitor& visitor, InterpolationField& field) {
    visitEnum(visitor, field.value, ArrayView<const GenericEnumItem>(kInterpolationNames));
}
void defineSerialization(SerializationVisitor& visitor, StateField& field) {
    visitEnum(visitor, field.value, ArrayView<const GenericEnumItem>(kStateNames));
}

namespace {
template <class T, class MakeDefault>
struct ListField {
    // A reference, so reading fills the caller's own list; the wrapper itself is gone once
    // namedList returns.
    Stack<T>& items;
    MakeDefault makeDefault;
};
} // namespace

template <class T, class MakeDefault>
void defineSerialization(SerializationVisitor& visitor, ListField<T, MakeDefault>& field) {
    Detail::visitList(visitor, field.items, field.makeDefault);
}

namespace {
template <class T, class MakeDefault>
void namedList(SerializationVisitor& visitor, const char* name, Stack<T>& items, MakeDefault makeDefault) {
    ListField<T, MakeDefault> field{items, makeDefault};
    visitor.namedValue(name, field);
}
} // namespace

void defineSerialization(SerializationVisitor& visitor, Vector2& value) {
    // Without names, only the order tells the two floats apart when they are read back.
    defineSerialization(visitor, value.x);
    defineSerialization(visitor, value.y);
}

void defineSerialization(SerializationVisitor& visitor, Curve::PointData& value) {
    visitor.namedValue("leftHandle", value.leftHandle);
    visitor.namedValue("rightHandle", value.rightHandle);
}

void defineSerialization(SerializationVisitor& visitor, Curve& value) {
    namedList(visitor, "controlPoints", value.editControlPoints(), [] { return Vector2(); });
    namedList(visitor, "pointsData", value.editPointsData(), [] { return Curve::PointData(); });
    InterpolationField interpolation{value.interpolation()};
    visitor.namedValue("interpolation", interpolation);
    // An invalid curve is written out as it is; the steps below are for reading only.
    if (visitor.isWriting()) {
        return;
    }
    value.setInterpolation(interpolation.value);
    if (visitor.contexts().getDecorator<ITypeInspector>() != nullptr) {
        return;
    }
    // The points were changed through the edit accessors, so anything cached from the old ones has
    // to go before the curve is judged.
    value.dropCache();
    if (!value.isValid()) {
        // The whole curve is replaced, interpolation included, whether or not a logger is there to
        // hear of it.
        value = Curve();
        if (auto* logger = visitor.contexts().getDecorator<Io::ISerializationLogger>()) {
            logger->log(u"Invalid curve was encountered. Replacing the invalid curve with the default one.");
        }
    }
}

void defineSerialization(SerializationVisitor& visitor, Curves& value) {
    namedList(visitor, "curves", value.curves, [] { return Curve(); });
    namedList(visitor, "enabledCurves", value.enabledCurves, [] { return false; });
}

void defineSerialization(SerializationVisitor& visitor, SampleInterpolation& value) {
    // The parts are visited as copies and joined again at the end, so an exception on the way
    // leaves value unchanged.
    const SampleInterpolation::Raw raw = value.raw();
    StateField state{raw.state};
    int32_t first = raw.firstSample;
    int32_t second = raw.secondSample;
    float amount = raw.interpolationAmount;
    visitor.namedValue("state", state);
    visitor.namedValue("firstSample", first);
    visitor.namedValue("secondSample", second);
    visitor.namedValue("interpolationAmount", amount);
    if (!visitor.isWriting()) {
        value = SampleInterpolation::fromRaw({state.value, first, second, amount});
    }
}

} // namespace Norix

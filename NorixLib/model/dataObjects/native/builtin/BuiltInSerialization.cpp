/*
 * Describes how built-in value types are stored, with one function per type for both directions.
 * Each defineSerialization passes its parts to the visitor, which writes them or reads into them,
 * so the order of the calls is the order of the data in both cases. Integers and doubles end the
 * recursion by calling the serializer or deserializer directly; the other types are put together
 * from parts that the visitor handles in turn. Changing an order, a name or a width here changes
 * the stored form.
 */
#include "NorixLib/model/dataObjects/native/builtin/BuiltInSerialization.h"

#include <type_traits>

namespace Norix {
namespace {

// The width is the type's size in bytes, so an int16_t is stored with width 2 and a uint64_t with
// 8. Signedness is chosen at compile time and must match in both directions, as a negative value
// needs the signed call.
template <class I>
void integer(SerializationVisitor& visitor, I& value) {
    constexpr int32_t width = sizeof(I);
    if (visitor.isWriting()) {
        if constexpr (std::is_signed_v<I>) {
            visitor.serializer()->serializeInt(value, width);
        } else {
            visitor.serializer()->serializeUInt(value, width);
        }
    } else if constexpr (std::is_signed_v<I>) {
        value = static_cast<I>(visitor.deserializer()->deserializeIntInline(width));
    } else {
        value = static_cast<I>(visitor.deserializer()->deserializeUIntInline(width));
    }
}

// x, y and z as three unnamed floats; the fourth lane stays. A lane read
// enters the value at once, so a read that fails later keeps it.
template <class V>
void threeLanes(SerializationVisitor& visitor, V& value) {
    for (int lane = 0; lane < 3; ++lane) {
        // Starts as the current lane, which is what writing needs; reading replaces it. If (1, 2,
        // 3) is being read, x arrives as 7 and the read of y throws, the value is left as (7, 2,
        // 3).
        float component = value[lane];
        visitor.namedValue(nullptr, component);
        if (!visitor.isWriting()) {
            value.set(lane, component);
        }
    }
}

// Four elements named "item", the content of one plain group.
template <class T>
struct FourItems {
    // A reference, so that items read go straight into the array of the owning value. The wrapper
    // must not outlive that value.
    StaticArray<T, 4>& items;
};

template <class T>
void defineSerialization(SerializationVisitor& visitor, FourItems<T>& value) {
    // No count is stored: reading expects the same four items that writing produced.
    for (T& item : value.items)
        visitor.namedValue("item", item);
}

} // namespace

void defineSerialization(SerializationVisitor& visitor, int8_t& value) { integer(visitor, value); }
void defineSerialization(SerializationVisitor& visitor, uint8_t& value) { integer(visitor, value); }
void defineSerialization(SerializationVisitor& visitor, int16_t& value) { integer(visitor, value); }
void defineSerialization(SerializationVisitor& visitor, uint16_t& value) { integer(visitor, value); }
void defineSerialization(SerializationVisitor& visitor, uint32_t& value) { integer(visitor, value); }
void defineSerialization(SerializationVisitor& visitor, int64_t& value) { integer(visitor, value); }
void defineSerialization(SerializationVisitor& visitor, uint64_t& value) { integer(visitor, value); }

void defineSerialization(SerializationVisitor& visitor, double& value) {
    if (visitor.isWriting()) {
        visitor.serializer()->serializeFloat(value, 8);
    } else {
        value = visitor.deserializer()->deserializeFloatInline(8);
    }
}

void defineSerialization(SerializationVisitor& visitor, Pos& value) { threeLanes(visitor, value); }
void defineSerialization(SerializationVisitor& visitor, Dir& value) { threeLanes(visitor, value); }

// The channels carry no names, so only their order tells them apart; swapping two lines would swap
// those channels in existing data.
void defineSerialization(SerializationVisitor& visitor, Rgb& value) {
    visitor.namedValue(nullptr, value.r);
    visitor.namedValue(nullptr, value.g);
    visitor.namedValue(nullptr, value.b);
}

void defineSerialization(SerializationVisitor& visitor, Pixel& value) {
    visitor.namedValue(nullptr, value.x);
    visitor.namedValue(nullptr, value.y);
}

// Rows are passed as whole Float4 values, unlike those of Matrix33, which go through Dir and store
// three lanes each.
void defineSerialization(SerializationVisitor& visitor, AffineTm& value) {
    for (Float4& row : value.rows)
        visitor.namedValue(nullptr, row);
}

// The corners are passed on as they are, without reordering, so a box whose min lies above its max
// keeps that form.
void defineSerialization(SerializationVisitor& visitor, BoundingBox<Pos>& value) {
    visitor.namedValue("min", value.min);
    visitor.namedValue("max", value.max);
}

void defineSerialization(SerializationVisitor& visitor, BoundingBox<Vector2>& value) {
    visitor.namedValue("min", value.min);
    visitor.namedValue("max", value.max);
}

void defineSerialization(SerializationVisitor& visitor, Io::ContentType& value) {
    // Reading goes into a local text first. If it throws, the assignment is never reached and the
    // old content type stays, whereas a partly read vector keeps its new lanes.
    String text = value.text();
    visitor.namedValue(nullptr, text);
    if (!visitor.isWriting()) {
        value = Io::ContentType(std::move(text));
    }
}

void defineSerialization(SerializationVisitor& visitor, Bucket& value) {
    visitor.namedValue("from", value.from);
    visitor.namedValue("to", value.to);
}

void defineSerialization(SerializationVisitor& visitor, CompressedPos& value) {
    visitor.namedValue(nullptr, value.x);
    visitor.namedValue(nullptr, value.y);
    visitor.namedValue(nullptr, value.z);
}

void defineSerialization(SerializationVisitor& visitor, CompressedNormal& value) {
    visitor.namedValue(nullptr, value.x);
    visitor.namedValue(nullptr, value.y);
}

void defineSerialization(SerializationVisitor& visitor, Matrix33& value) {
    for (Float4& row : value.rows) {
        // A Dir copy is used because its serialization covers just three lanes. The copy has to be
        // written back by hand, on failure too: if row 1 fails at its third lane, row 0 is new,
        // row 1 has two new lanes and row 2 is untouched.
        Dir lanes(row);
        try {
            visitor.namedValue(nullptr, lanes);
        } catch (...) {
            row = lanes; // the lanes read before the failure
            throw;
        }
        row = lanes;
    }
}

void defineSerialization(SerializationVisitor& visitor, EulerAngles& value) {
    visitor.namedValue(nullptr, value.angles);
}

// The short names are part of the stored form and are independent of the member names; renaming a
// member must leave the strings as they are.
void defineSerialization(SerializationVisitor& visitor, PosRotScaleTm& value) {
    visitor.namedValue("p", value.p);
    visitor.namedValue("r", value.r);
    visitor.namedValue("sc", value.sc);
    visitor.namedValue("sh", value.sh);
}

void defineSerialization(SerializationVisitor& visitor, TriangleGeometry& value) {
    visitor.namedValue("point", value.point);
    visitor.namedValue("dir1", value.dir1);
    visitor.namedValue("dir2", value.dir2);
}

void defineSerialization(SerializationVisitor& visitor, FloatToColorMapping& value) {
    visitor.namedValue("colorGradient", value.colorGradient);
    visitor.namedValue("curve", value.curve);
    visitor.namedValue("scale", value.scale);
}

// Each array becomes one named group of four items, all curves first and then all flags. A curve
// and its flag therefore belong together by index, not by being next to each other in the data.
void defineSerialization(SerializationVisitor& visitor, LegacyColorCurves& value) {
    FourItems<Curve> curves{value.curves};
    visitor.namedValue("curves", curves);
    FourItems<bool> enabled{value.enabledCurves};
    visitor.namedValue("enabledCurves", enabled);
}

} // namespace Norix

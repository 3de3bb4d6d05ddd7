/*
 * Specialises ValueOperations for each native value type, so that equality, min, max, lerp,
 * defaults, moves, path storage and memory counts are picked by type at compile time. A
 * specialisation inherits a default or ordered base and hides only the members that differ for it.
 * Types laid out as rows of four floats share FourLaneOperations or RowOperations, which hand raw
 * float pointers to the Lanes functions. Larger values build on smaller ones: a colour mapping
 * compares its gradient, which compares its control points. The functions are static and keep no
 * state between calls. A specialisation has to be declared before anything instantiates
 * ValueOperations for its type, such as a registration.
 */
#pragma once
// What the operator tables of the built-in value types do: equality, the
// supported operations, defaults and owned memory per native type. The
// four-lane types go through LaneOperations.h.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "NorixLib/base/Optional.h"
#include "NorixLib/geometry/AffineTm.h"
#include "NorixLib/geometry/BoundingBox.h"
#include "NorixLib/geometry/Bucket.h"
#include "NorixLib/geometry/Color.h"
#include "NorixLib/geometry/CompressedVectors.h"
#include "NorixLib/geometry/Float4.h"
#include "NorixLib/geometry/Matrix33.h"
#include "NorixLib/geometry/Pixel.h"
#include "NorixLib/geometry/PosRotScaleTm.h"
#include "NorixLib/geometry/TriangleGeometry.h"
#include "NorixLib/geometry/Vector3.h"
#include "NorixLib/io/ColorGradientSerialization.h"
#include "NorixLib/io/CurveSerialization.h"
#include "NorixLib/io/Path.h"
#include "NorixLib/io/PathResolvers.h"
#include "NorixLib/model/dataObjects/native/builtin/BuiltInSerialization.h"
#include "NorixLib/model/dataObjects/native/builtin/LaneOperations.h"
#include "NorixLib/model/dataObjects/native/builtin/TypeOperators.h"
#include "NorixLib/string/String.h"
#include "NorixLib/utility/ContentType.h"
#include "NorixLib/utility/Curve.h"
#include "NorixLib/utility/FloatToColorMapping.h"
#include "NorixLib/utility/LegacyColorCurves.h"
#include "NorixLib/utility/SampleInterpolation.h"

namespace Norix::DataObjects {

namespace Detail {

/// A rounded 64-bit float as an integer of type I: halves away from zero,
/// values at or above 2^63 as unsigned for unsigned types; NaN gives 0 and
/// values beyond the 64-bit range saturate (their conversion would be
/// undefined).
template <class I>
I roundToInteger(double value) {
    // Halves move away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    const double rounded = std::round(value);
    // NaN is the one value that differs from itself. It has to leave here, because each range test
    // below is false for it and it would reach the final cast.
    if (!(rounded == rounded)) {
        return I(0);
    }
    // 2^63 is exact as a double, while the largest int64_t, 2^63 - 1, is not, so the range tests
    // use the power of two.
    constexpr double two63 = 9223372036854775808.0;
    if (rounded >= two63) {
        if constexpr (std::is_signed_v<I>) {
            return static_cast<I>(std::numeric_limits<int64_t>::max());
        }
        // 2.0 * two63 is 2^64, the first value uint64_t cannot hold. Values from 2^63 up to it go
        // through uint64_t, since int64_t would overflow.
        return rounded >= 2.0 * two63 ? static_cast<I>(std::numeric_limits<uint64_t>::max())
                                      : static_cast<I>(static_cast<uint64_t>(rounded));
    }
    // The test is strict because -2^63 itself fits in int64_t and converts exactly below.
    if (rounded < -two63) {
        return static_cast<I>(std::numeric_limits<int64_t>::min());
    }
    return static_cast<I>(static_cast<int64_t>(rounded));
}

// Views a value as its consecutive floats. The void pointer accepts every type, so the caller must
// make sure of the layout and of enough floats behind the address; the static_asserts on sizeof
// further down check the size.
inline const float* lanes(const void* value) { return static_cast<const float*>(value); }
inline float* lanes(void* value) { return static_cast<float*>(value); }

/// Bytes of text and spare capacity, two per code unit.
inline void collectTextMemory(const String& text, IMemoryUsageCollector& collector) {
    // A text of length 5 with capacity 8 reports 10 bytes here and 6 unused bytes below.
    collector.addMemory(uint64_t(text.length()) * 2);
    if (text.capacity() > text.length()) {
        collector.reportUnusedMemory(uint64_t(text.capacity() - text.length()) * 2);
    }
}

/// The empty box: every lane of min +infinity, of max -infinity.
template <class V>
BoundingBox<V> emptyBox();
// With these infinities, growing the box by component-wise min and max needs no special first
// step: a point at x = 2 gives min(+inf, 2) = 2 and max(-inf, 2) = 2.
template <>
inline BoundingBox<Pos> emptyBox<Pos>() {
    constexpr float inf = std::numeric_limits<float>::infinity();
    return {Pos(Float4(inf)), Pos(Float4(-inf))};
}
template <>
inline BoundingBox<Vector2> emptyBox<Vector2>() {
    constexpr float inf = std::numeric_limits<float>::infinity();
    return {Vector2{inf, inf}, Vector2{-inf, -inf}};
}

// Shared by the String and Optional<String> tables, so that both order text alike.
struct StringLess {
    bool operator()(const String& a, const String& b) const { return StringView(a) < StringView(b); }
};

} // namespace Detail

// Scalars: numeric order and lerp, integers rounded.
template <class T>
    requires std::is_arithmetic_v<T> && (!std::is_same_v<T, bool>)
struct ValueOperations<T> : DefaultValueOperations<T> {
    static constexpr int32_t kSupported = SupportedOperations::All;
    static bool less(T a, T b) { return a < b; }
    // Operands that order alike give the second; a NaN operand gives the
    // first, as a range check of a NaN value leaves it NaN.
    static void min(T& result, T a, T b) { result = a < b || a != a || b != b ? a : b; }
    // Operands that order alike give the first, and so does a NaN operand, since the comparison is
    // then false: max(NaN, 1) is NaN and max(1, NaN) is 1.
    static void max(T& result, T a, T b) { result = a < b ? b : a; }
    // t is not clamped, so values outside 0 to 1 extrapolate.
    static void lerp(T& result, T a, T b, float t) {
        const double w = double(t);
        if constexpr (std::is_same_v<T, float>) {
            result = float((1.0 - w) * double(a) + double(b) * w);
        } else if constexpr (std::is_floating_point_v<T>) {
            result = T((1.0 - w) * a + w * b);
        } else {
            // uint8_t 10 and 20 at t = 0.25 give 7.5 + 5 = 12.5, stored as 13. 64-bit integers
            // beyond 2^53 may lose low digits in the conversion to double, even at t = 0.
            result = Detail::roundToInteger<T>((1.0 - w) * double(a) + w * double(b));
        }
    }
};

// The numeric template excludes bool, so it has no rounded lerp; false orders before true.
template <>
struct ValueOperations<bool> : OrderedValueOperations<bool, std::less<bool>> {};

template <>
struct ValueOperations<String> : OrderedValueOperations<String, Detail::StringLess> {
    static void collectMemory(const String& value, IMemoryUsageCollector& collector) {
        Detail::collectTextMemory(value, collector);
    }
};

namespace Detail {
// Ignores case just as equal() below does. The two must stay in step, or types that differ only in
// case would be equal and yet ordered one before the other.
struct ContentTypeLess {
    bool operator()(const Io::ContentType& a, const Io::ContentType& b) const {
        return StringView::compareCi(a.text(), b.text()) < 0;
    }
};
struct PathLess {
    bool operator()(const Io::Path& a, const Io::Path& b) const { return (a <=> b) < 0; }
};
} // namespace Detail

template <>
struct ValueOperations<Io::ContentType> : OrderedValueOperations<Io::ContentType, Detail::ContentTypeLess> {
    static bool equal(const Io::ContentType& a, const Io::ContentType& b) {
        return StringView::equalsCi(a.text(), b.text());
    }
    static void collectMemory(const Io::ContentType& value, IMemoryUsageCollector& collector) {
        Detail::collectTextMemory(value.text(), collector);
    }
};

/// A path has no element of its own: its generic text is one unnamed string
/// element, and reading always assigns (a declined element gives the empty
/// path). An attached path resolver rewrites the path before it is written
/// and after it is read; an attached saver or loader stores the text.
template <>
struct ValueOperations<Io::Path> : OrderedValueOperations<Io::Path, Detail::PathLess> {
    static void serialize(ISerializer& serializer, const Io::Path& value) {
        const auto& contexts = serializer.contexts();
        Io::IPathResolver* resolver = contexts.getDecorator<Io::IPathResolver>();
        // Resolving comes before the choice of saver, so a saver also receives the resolved path.
        const Io::Path resolved = resolver != nullptr ? resolver->resolvePath(value) : value;
        // An attached saver writes the whole value; without the return the path would be stored a
        // second time as a plain element.
        if (Io::IPathSaver* saver = contexts.getDecorator<Io::IPathSaver>()) {
            saver->savePath(serializer, resolved);
            return;
        }
        // The same namedValue call also reads, in deserialize, so it gets a local text and not the
        // const path.
        String text = resolved.genericStr();
        SerializationVisitor(serializer).namedValue(nullptr, text);
    }
    static void deserialize(IDeserializer& deserializer, Io::Path& value) {
        const auto& contexts = deserializer.contexts();
        // A loader replaces the plain element altogether, so a path stored by a saver needs a
        // loader that matches it on reading.
        if (Io::IPathLoader* loader = contexts.getDecorator<Io::IPathLoader>()) {
            value = loader->loadPath(deserializer);
        } else {
            String text;
            SerializationVisitor visitor(deserializer);
            visitor.namedValue(nullptr, text);
            value = Io::Path(std::move(text));
        }
        // Runs after either route, the reverse of the order used for writing. Both directions call
        // the same resolvePath, so any difference between them has to come from the resolver
        // attached to the context.
        if (Io::IPathResolver* resolver = contexts.getDecorator<Io::IPathResolver>()) {
            value = resolver->resolvePath(value);
        }
    }
    static void collectMemory(const Io::Path& value, IMemoryUsageCollector& collector) {
        Detail::collectTextMemory(value.genericStr(), collector);
    }
};

template <>
struct ValueOperations<Pixel> : DefaultValueOperations<Pixel> {
    // Only min and max are offered, so there is no lerp for pixels.
    static constexpr int32_t kSupported = SupportedOperations::MinMax;
    static void min(Pixel& r, const Pixel& a, const Pixel& b) {
        // Each coordinate is chosen separately, so the result may be neither operand: (1, 5) and
        // (3, 2) give (1, 2). The new Pixel is complete before it is assigned, which lets r be a
        // or b.
        r = Pixel{b.x < a.x ? b.x : a.x, b.y < a.y ? b.y : a.y};
    }
    static void max(Pixel& r, const Pixel& a, const Pixel& b) {
        r = Pixel{a.x < b.x ? b.x : a.x, a.y < b.y ? b.y : a.y};
    }
};

/// Four lanes: min, max and lerp over all four; equality over the first
/// `EqualLanes` (3 ignores the fourth lane, 4 compares it).
template <class T, int EqualLanes>
struct FourLaneOperations : DefaultValueOperations<T> {
    // The lane functions read and write exactly 16 bytes from the address of the value; a smaller
    // type would be overrun.
    static_assert(sizeof(T) == 16);
    static constexpr int32_t kSupported = SupportedOperations::Lanes;
    // With three lanes, (1, 2, 3, 0) equals (1, 2, 3, 9), although min, max and lerp still process
    // the fourth lane. A NaN in a compared lane makes a value unequal even to itself.
    static bool equal(const T& a, const T& b) {
        return EqualLanes == 3 ? Lanes::equal3(Detail::lanes(&a), Detail::lanes(&b))
                               : Lanes::equal4(Detail::lanes(&a), Detail::lanes(&b));
    }
    // A lane with a NaN in either operand takes the lane of b, unlike the scalar min, which gives
    // the first operand.
    static void min(T& r, const T& a, const T& b) { Lanes::min4(Detail::lanes(&r), Detail::lanes(&a), Detail::lanes(&b)); }
    static void max(T& r, const T& a, const T& b) { Lanes::max4(Detail::lanes(&r), Detail::lanes(&a), Detail::lanes(&b)); }
    static void lerp(T& r, const T& a, const T& b, float t) {
        Lanes::lerp4(Detail::lanes(&r), Detail::lanes(&a), Detail::lanes(&b), t);
    }
};

// The fourth component counts as data here, whereas the three types below ignore it in
// comparisons.
template <>
struct ValueOperations<Float4> : FourLaneOperations<Float4, 4> {};
template <>
struct ValueOperations<Pos> : FourLaneOperations<Pos, 3> {};
template <>
struct ValueOperations<Dir> : FourLaneOperations<Dir, 3> {};
template <>
struct ValueOperations<Rgb> : FourLaneOperations<Rgb, 3> {};

// Written out by component because the value has only two floats, and the four-lane functions
// would run past its end.
template <>
struct ValueOperations<Vector2> : DefaultValueOperations<Vector2> {
    static constexpr int32_t kSupported = SupportedOperations::Lanes;
    static constexpr bool kFillsDefault = true;
    static bool equal(const Vector2& a, const Vector2& b) { return a.x == b.x && a.y == b.y; }
    static void min(Vector2& r, const Vector2& a, const Vector2& b) {
        r = Vector2{a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y};
    }
    static void max(Vector2& r, const Vector2& a, const Vector2& b) {
        r = Vector2{a.x < b.x ? b.x : a.x, a.y < b.y ? b.y : a.y};
    }
    static void lerp(Vector2& r, const Vector2& a, const Vector2& b, float t) {
        // (0, 8) and (4, 0) at t = 0.25 give (1, 6).
        r = Vector2{(1.0f - t) * a.x + t * b.x, (1.0f - t) * a.y + t * b.y};
    }
};

/// Values of `Rows` four-float rows (transforms, matrices, triangles):
/// lerp over every float, fourth lanes included; equality over the first
/// `EqualLanes` lanes of each row.
template <class T, int Rows, int EqualLanes>
struct RowOperations : DefaultValueOperations<T> {
    // equal() and lerp() walk Rows * 4 floats from the start of the value, so a new member in T
    // must come with a new row count.
    static_assert(sizeof(T) == Rows * 16);
    static constexpr int32_t kSupported = SupportedOperations::LerpOnly;
    static bool equal(const T& a, const T& b) {
        const float* x = Detail::lanes(&a);
        const float* y = Detail::lanes(&b);
        for (int row = 0; row < Rows; ++row) {
            // Row r starts at float 4 * r; with three lanes, floats 3, 7, 11 and so on are left
            // out of the comparison.
            const bool same = EqualLanes == 3 ? Lanes::equal3(x + 4 * row, y + 4 * row)
                                              : Lanes::equal4(x + 4 * row, y + 4 * row);
            if (!same) {
                return false;
            }
        }
        return true;
    }
    // Every float is blended on its own and nothing is normalised afterwards: halfway between the
    // rows (1, 0, 0) and (-1, 0, 0) lies the zero row. Rotations therefore do not stay rotations
    // in general.
    static void lerp(T& r, const T& a, const T& b, float t) {
        Lanes::lerpN(Detail::lanes(&r), Detail::lanes(&a), Detail::lanes(&b), Rows * 4, t);
    }
};

// All twelve floats count for equality. Matrix33 has the same size but compares only three lanes
// per row.
template <>
struct ValueOperations<AffineTm> : RowOperations<AffineTm, 3, 4> {};
template <>
struct ValueOperations<Matrix33> : RowOperations<Matrix33, 3, 3> {};
// Six rows make 96 bytes, and lerp blends 24 floats in six steps of four.
template <>
struct ValueOperations<PosRotScaleTm> : RowOperations<PosRotScaleTm, 6, 3> {};
template <>
struct ValueOperations<TriangleGeometry> : RowOperations<TriangleGeometry, 3, 3> {};

template <>
struct ValueOperations<Bucket> : DefaultValueOperations<Bucket> {
    static constexpr bool kFillsDefault = true;
};

template <>
struct ValueOperations<CompressedPos> : DefaultValueOperations<CompressedPos> {
    static constexpr int32_t kSupported = SupportedOperations::LerpOnly;
    static bool equal(const CompressedPos& a, const CompressedPos& b) {
        return a.x == b.x && a.y == b.y && a.z == b.z;
    }
    static void lerp(CompressedPos& r, const CompressedPos& a, const CompressedPos& b, float t) {
        // Relies on x, y and z being adjacent floats in this order. With a count of 3 the
        // four-wide loop of lerpN does not run, so nothing behind z is touched.
        Lanes::lerpN(&r.x, &a.x, &b.x, 3, t);
    }
};

/// Lerp decodes both directions, blends and normalises them, and encodes
/// the result.
template <>
struct ValueOperations<CompressedNormal> : DefaultValueOperations<CompressedNormal> {
    static constexpr int32_t kSupported = SupportedOperations::LerpOnly;
    // Compares the encoded components and not the directions they decode to.
    static bool equal(const CompressedNormal& a, const CompressedNormal& b) { return a.x == b.x && a.y == b.y; }
    static void lerp(CompressedNormal& r, const CompressedNormal& a, const CompressedNormal& b, float t) {
        const Dir x = a.decode();
        const Dir y = b.decode();
        Dir d;
        Lanes::lerp4(Detail::lanes(&d), Detail::lanes(&x), Detail::lanes(&y), t);
        // Blending shortens a direction: halfway between two perpendicular unit vectors the length
        // is about 0.707, so the factor is about 1.414.
        r = CompressedNormal::encode(d * Float4(1.0f / length3(d)));
    }
};

template <>
struct ValueOperations<BoundingBox<Pos>> : DefaultValueOperations<BoundingBox<Pos>> {
    static constexpr bool kFillsDefault = true;
    // A default box contains nothing, unlike a zeroed box, which would contain the origin.
    static BoundingBox<Pos> makeDefault() { return Detail::emptyBox<Pos>(); }
    static bool equal(const BoundingBox<Pos>& a, const BoundingBox<Pos>& b) {
        // Infinities of the same sign compare equal, so two empty boxes are equal. The fourth
        // lanes of the corners do not count.
        return Lanes::equal3(Detail::lanes(&a.min), Detail::lanes(&b.min)) &&
               Lanes::equal3(Detail::lanes(&a.max), Detail::lanes(&b.max));
    }
};

template <>
struct ValueOperations<BoundingBox<Vector2>> : DefaultValueOperations<BoundingBox<Vector2>> {
    static constexpr bool kFillsDefault = true;
    static BoundingBox<Vector2> makeDefault() { return Detail::emptyBox<Vector2>(); }
    static bool equal(const BoundingBox<Vector2>& a, const BoundingBox<Vector2>& b) {
        return a.min.x == b.min.x && a.min.y == b.min.y && a.max.x == b.max.x && a.max.y == b.max.y;
    }
};

namespace Detail {
/// Empty before engaged; two engaged ones by their values.
template <class T, class Less>
struct OptionalLess {
    bool operator()(const Optional<T>& a, const Optional<T>& b) const {
        // Returns before either payload is read, unless both are present. Two empty ones give
        // false, as a strict order requires, and an engaged one is not before an empty one.
        if (!a.hasValue() || !b.hasValue()) {
            return !a.hasValue() && b.hasValue();
        }
        return Less()(*a, *b);
    }
};
} // namespace Detail

// Less sets the order only; equal() uses == of T. A custom Less has to agree with ==, so that
// values ordering alike are also equal.
template <class T, class Less = std::less<T>>
struct OptionalValueOperations : OrderedValueOperations<Optional<T>, Detail::OptionalLess<T, Less>> {
    /// The payloads of the trivial optionals copy as bytes with their flag.
    static constexpr bool kTrivial = std::is_trivially_copyable_v<T>;
    static constexpr bool kFillsDefault = std::is_trivially_copyable_v<T>;
    static bool equal(const Optional<T>& a, const Optional<T>& b) {
        if (a.hasValue() != b.hasValue()) {
            return false;
        }
        // Both are in the same state by now, so testing a is enough before both are dereferenced.
        return !a.hasValue() || *a == *b;
    }
};

template <>
struct ValueOperations<Optional<int32_t>> : OptionalValueOperations<int32_t> {};
template <>
struct ValueOperations<Optional<uint32_t>> : OptionalValueOperations<uint32_t> {};
template <>
struct ValueOperations<Optional<float>> : OptionalValueOperations<float> {};
template <>
struct ValueOperations<Optional<String>> : OptionalValueOperations<String, Detail::StringLess> {
    static void collectMemory(const Optional<String>& value, IMemoryUsageCollector& collector) {
        // An empty optional holds no text to count and must not be dereferenced.
        if (value.hasValue()) {
            Detail::collectTextMemory(*value, collector);
        }
    }
};

namespace Detail {
// Colours take no part, so two points at one position order alike even when equal() tells them
// apart.
struct ControlPointLess {
    bool operator()(const ColorGradient::ControlPoint& a, const ColorGradient::ControlPoint& b) const {
        return a.position < b.position;
    }
};
} // namespace Detail

/// Ordered by position; equal with equal colours (three lanes) and
/// positions at most 0.0001 apart.
template <>
struct ValueOperations<ColorGradient::ControlPoint>
    : OrderedValueOperations<ColorGradient::ControlPoint, Detail::ControlPointLess> {
    // The tolerance makes equality non-transitive: positions 0, 0.00008 and 0.00016 match
    // neighbour by neighbour, but the first and the last do not. It should not be used for hashing
    // or for grouping points.
    static bool equal(const ColorGradient::ControlPoint& a, const ColorGradient::ControlPoint& b) {
        return Lanes::equal3(Detail::lanes(&a.color), Detail::lanes(&b.color)) &&
               std::fabs(a.position - b.position) <= 0.0001f;
    }
};

template <>
struct ValueOperations<ColorGradient> : DefaultValueOperations<ColorGradient> {
    static bool equal(const ColorGradient& a, const ColorGradient& b) {
        // Checked first, so that an index valid for a is also valid for b in the loop.
        if (a.controlPoints.size() != b.controlPoints.size()) {
            return false;
        }
        for (int32_t i = 0; i < a.controlPoints.size(); ++i) {
            // Points are matched by index, so the same points in another order make a different
            // gradient. The position tolerance applies to each pair.
            if (!ValueOperations<ColorGradient::ControlPoint>::equal(a.controlPoints[i], b.controlPoints[i])) {
                return false;
            }
        }
        return true;
    }
    /// Moving exchanges the two arrays of points.
    static void move(ColorGradient& destination, ColorGradient& source) {
        // The source ends up with the former points of the destination and is not emptied. Both
        // gradients must already be constructed.
        std::swap(destination.controlPoints, source.controlPoints);
    }
};

template <>
struct ValueOperations<Curve> : DefaultValueOperations<Curve> {};

/// Equal gradients and curves, scales at most 0.0001 apart.
template <>
struct ValueOperations<FloatToColorMapping> : DefaultValueOperations<FloatToColorMapping> {
    // The tolerance covers the scale and, through the gradient, the point positions; the curves
    // are compared with their own ==.
    static bool equal(const FloatToColorMapping& a, const FloatToColorMapping& b) {
        return ValueOperations<ColorGradient>::equal(a.colorGradient, b.colorGradient) && a.curve == b.curve &&
               std::fabs(a.scale - b.scale) <= 0.0001f;
    }
    /// Moving exchanges the gradients, moves the curve and copies the scale.
    static void move(FloatToColorMapping& destination, FloatToColorMapping& source) {
        // Afterwards the source holds the old gradient of the destination, a moved-from curve and
        // its own unchanged scale, so it should be assigned anew before its value is used.
        ValueOperations<ColorGradient>::move(destination.colorGradient, source.colorGradient);
        destination.curve = std::move(source.curve);
        destination.scale = source.scale;
    }
};

/// Equal curves and equal flags.
template <>
struct ValueOperations<LegacyColorCurves> : DefaultValueOperations<LegacyColorCurves> {
    static bool equal(const LegacyColorCurves& a, const LegacyColorCurves& b) {
        return a.curves == b.curves && a.enabledCurves == b.enabledCurves;
    }
};
/// Moving exchanges both arrays with the source's.
template <>
struct ValueOperations<Curves> : DefaultValueOperations<Curves> {
    // The source keeps the old contents of the destination in both arrays, so these live on until
    // the source is overwritten or destroyed.
    static void move(Curves& destination, Curves& source) {
        std::swap(destination.curves, source.curves);
        std::swap(destination.enabledCurves, source.enabledCurves);
    }
};
template <>
struct ValueOperations<SampleInterpolation> : DefaultValueOperations<SampleInterpolation> {
    static constexpr bool kFillsDefault = true;
};

} // namespace Norix::DataObjects

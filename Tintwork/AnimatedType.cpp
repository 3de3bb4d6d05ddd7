/*
 * Serializes animated values and computes on them key by key. One template reads and writes a
 * plain animated value, and a second wraps it for optional ones. The arithmetic goes through
 * keyWise, which builds a new value, and the tests go through everyKey, which stops at the first
 * failing key. These loops walk the value count, which is at least 1, so a value without keys is
 * treated as a run of one and needs no branch of its own.
 */
#include "Tintwork/AnimatedType.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "NorixLib/base/Stack.h"
#include "NorixLib/io/Serialization.h"
#include "NorixLib/model/dataObjects/native/builtin/BuiltInSerialization.h"
#include "Tintwork/MathTypes.h"

namespace Norix {
namespace {

template <class T>
T zeroValue() {
    // Starting from zero bytes gives defined contents to a key that the input declines or fills
    // only in part.
    T value;
    std::memset(static_cast<void*>(&value), 0, sizeof(T));
    return value;
}

template <class T>
void visitAnimated(SerializationVisitor& visitor, AnimatedType<T>& value) {
    if (ISerializer* out = visitor.serializer()) {
        // This is the value count and not the key count, so a value without keys is written as a
        // list of one.
        const int32_t count = value.getValueCount();
        out->enterList(nullptr, count);
        for (int32_t i = 0; i < count; ++i) {
            T& key = value.at(i);
            if (!out->accepts(TypeIndex::of<T>(), "key", &key)) {
                continue;
            }
            out->enterGroup("key");
            defineSerialization(visitor, key);
            out->exitGroup("key", Detail::SerializerBase::GroupType::Plain);
        }
        out->exitGroup(nullptr, Detail::SerializerBase::GroupType::List);
        return;
    }
    IDeserializer& in = *visitor.deserializer();
    // The stored size, or -1 when the format stores none.
    const int64_t count = in.enterList(nullptr);
    // Keys are gathered here first because resize gives an unfilled array whenever the count
    // changes, so the value could not grow in place while the final count is unknown.
    Stack<T> read;
    if (count > 0) {
        read.reserve(int32_t(std::min<int64_t>(count, std::numeric_limits<int32_t>::max())));
    }
    // A stored count fixes the number of rounds; with -1 the loop runs until the input reports the
    // end of the list.
    for (int64_t i = 0; count < 0 ? !in.isEndOfGroup(nullptr) : i < count; ++i) {
        T key = zeroValue<T>();
        if (in.accepts(TypeIndex::of<T>(), "key", &key)) {
            in.enterGroup("key");
            defineSerialization(visitor, key);
            in.exitGroup("key", Detail::SerializerBase::GroupType::Plain);
        }
        // A declined key is still added, as zeros, so the keys after it keep their index.
        read.add(key);
    }
    in.exitGroup(nullptr, Detail::SerializerBase::GroupType::List);
    // The count decides where the loop below writes. Three elements become three keys; one element
    // frees any old keys, and at(0) is then the plain value; with none the keys go and the plain
    // value stays as it was.
    value.resize(read.size());
    for (int32_t i = 0; i < read.size(); ++i) {
        value.at(i) = read[i];
    }
}

template <class T>
void visitOptionalAnimated(SerializationVisitor& visitor, Optional<AnimatedType<T>>& value) {
    bool hasValue = value.hasValue();
    visitor.namedValue("hasValue", hasValue);
    ITypeInspector* const inspector = visitor.contexts().template getDecorator<ITypeInspector>();
    if (visitor.isWriting()) {
        if (hasValue) {
            visitor.namedValue("value", *value);
        }
        return;
    }
    if (inspector != nullptr) {
        inspector->enterOptional();
        // Gives the visit below an object to work on, whatever hasValue says. The value stays
        // engaged afterwards.
        value.emplace();
        inspector->leaveOptional();
        inspector->enterOptional();
        visitor.namedValue("value", *value);
        inspector->leaveOptional();
        return;
    }
    if (!hasValue) {
        value.reset();
        return;
    }
    // Replaces an engaged value as well. Otherwise an empty list, which leaves the plain value
    // alone, would let the old one show through.
    value.emplace();
    visitor.namedValue("value", *value);
}

template <class T, class F>
AnimatedType<T> keyWise(const AnimatedType<T>& value, F&& f) {
    AnimatedType<T> result;
    // Passing the key count keeps a value without keys plain: the loop still runs once and writes
    // the plain value. With keys, the result's own plain value stays zero.
    result.resize(value.getKeyCount());
    for (int32_t i = 0; i < value.getValueCount(); ++i) {
        result.at(i) = f(value.at(i));
    }
    return result;
}

// When there are keys, the plain value is not tested.
template <class T, class Test>
bool everyKey(const AnimatedType<T>& value, Test&& test) {
    for (int32_t i = 0; i < value.getValueCount(); ++i) {
        if (!test(value.at(i))) {
            return false;
        }
    }
    return true;
}

// x when the pair is unordered (a NaN on either side).
float smaller(float a, float x) { return a < x ? a : x; }
// Argument order matters: larger(NaN, 2) gives 2, but larger(2, NaN) gives NaN. Callers therefore
// pass the key first and the bound second.
float larger(float a, float x) { return a > x ? a : x; }

// Picks in each of the four lanes separately, so the result can mix both inputs: the smaller of
// (1, 5, 3) and (2, 4, 3) is (1, 4, 3) in the first three lanes.
template <class V, class Pick>
V laneWise(const V& a, const V& x, Pick pick) {
    return V(Float4(pick(a[0], x[0]), pick(a[1], x[1]), pick(a[2], x[2]), pick(a[3], x[3])));
}

bool finite(float v) { return std::isfinite(v); }
bool finite3(const Float4& v) { return finite(v[0]) && finite(v[1]) && finite(v[2]); }
// Lets one test cover three rows, since an infinity or NaN in a row carries into its lane's sum,
// and opposite infinities add up to NaN. Finite entries can fail too if their sum overflows: 3e38
// + 3e38 is beyond the float range.
Float4 rowSum(const StaticArray<Float4, 3>& rows) { return rows[0] + rows[1] + rows[2]; }
bool finite4(const Float4& v) { return finite3(v) && finite(v[3]); }

} // namespace

// The template is local to this source, so a further key type needs its own overload here and in
// the header.
void defineSerialization(SerializationVisitor& visitor, AnimatedType<float>& value) { visitAnimated(visitor, value); }
void defineSerialization(SerializationVisitor& visitor, AnimatedType<Dir>& value) { visitAnimated(visitor, value); }
void defineSerialization(SerializationVisitor& visitor, AnimatedType<Pos>& value) { visitAnimated(visitor, value); }
void defineSerialization(SerializationVisitor& visitor, AnimatedType<Matrix33>& value) {
    visitAnimated(visitor, value);
}
void defineSerialization(SerializationVisitor& visitor, AnimatedType<AffineTm>& value) {
    visitAnimated(visitor, value);
}
void defineSerialization(SerializationVisitor& visitor, AnimatedType<PosRotScaleTm>& value) {
    visitAnimated(visitor, value);
}
void defineSerialization(SerializationVisitor& visitor, Optional<AnimatedType<float>>& value) {
    visitOptionalAnimated(visitor, value);
}
void defineSerialization(SerializationVisitor& visitor, Optional<AnimatedType<Pos>>& value) {
    visitOptionalAnimated(visitor, value);
}

namespace Detail {

AnimatedType<float> getMinimum(const AnimatedType<float>& value, float x) {
    return keyWise(value, [x](float a) { return smaller(a, x); });
}
AnimatedType<Dir> getMinimum(const AnimatedType<Dir>& value, const Dir& x) {
    // Capturing x by reference is enough because keyWise has finished calling the function before
    // it returns.
    return keyWise(value, [&x](const Dir& a) { return laneWise(a, x, smaller); });
}
AnimatedType<Pos> getMinimum(const AnimatedType<Pos>& value, const Pos& x) {
    return keyWise(value, [&x](const Pos& a) { return laneWise(a, x, smaller); });
}
AnimatedType<float> getMaximum(const AnimatedType<float>& value, float x) {
    return keyWise(value, [x](float a) { return larger(a, x); });
}
AnimatedType<Dir> getMaximum(const AnimatedType<Dir>& value, const Dir& x) {
    return keyWise(value, [&x](const Dir& a) { return laneWise(a, x, larger); });
}
AnimatedType<Pos> getMaximum(const AnimatedType<Pos>& value, const Pos& x) {
    return keyWise(value, [&x](const Pos& a) { return laneWise(a, x, larger); });
}

} // namespace Detail

AnimatedType<AffineTm> inverse(const AnimatedType<AffineTm>& value) {
    return keyWise(value, [](const AffineTm& tm) {
        // Every row of the adjugate is multiplied by this factor; a determinant of 4 gives 0.25.
        const Float4 scale(1.0f / determinant(tm));
        AffineTm result = adjugate(tm);
        for (Float4& row : result.rows) {
            row = row * scale;
        }
        return result;
    });
}

bool isReal(const AnimatedType<float>& value) { return everyKey(value, [](float v) { return finite(v); }); }
bool isReal(const AnimatedType<Dir>& value) { return everyKey(value, [](const Dir& v) { return finite3(v); }); }
bool isReal(const AnimatedType<Pos>& value) { return everyKey(value, [](const Pos& v) { return finite3(v); }); }
bool isReal(const AnimatedType<Matrix33>& value) {
    return everyKey(value, [](const Matrix33& m) { return finite3(rowSum(m.rows)); });
}
bool isReal(const AnimatedType<AffineTm>& value) {
    // Four lanes are tested here, against three for Matrix33, because the fourth lane of an affine
    // row also carries data.
    return everyKey(value, [](const AffineTm& tm) { return finite4(rowSum(tm.rows)); });
}
bool isReal(const AnimatedType<PosRotScaleTm>& value) {
    return everyKey(value, [](const PosRotScaleTm& t) {
        return finite3(t.p) && finite3(t.r.angles) && finite3(t.sc) && finite3(rowSum(t.sh.rows));
    });
}

bool isRegular(const AnimatedType<AffineTm>& value) {
    return everyKey(value, [](const AffineTm& tm) {
        // A NaN determinant compares false and so fails. There is no tolerance: a tiny non-zero
        // determinant passes, and its inverse can have very large entries.
        return finite4(rowSum(tm.rows)) && std::fabs(determinant(tm)) > 0.0f;
    });
}

} // namespace Norix

// Animated values: plain values and key runs written and read back (binary
// and simple text), minimum, maximum, inverse, and the finiteness and
// regularity tests.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/SimpleTextSerialization.h"
#include "Tintwork/AnimatedType.h"

namespace {

using namespace Norix;

// Builds a run of keys from a list. The resize has to come first, because at() then writes into
// existing keys. The plain value is not set here, so a test that cares about it assigns it
// afterwards.
template <class T>
AnimatedType<T> keysOf(std::initializer_list<T> keys) {
    AnimatedType<T> value;
    value.resize(int32_t(keys.size()));
    int32_t i = 0;
    for (const T& key : keys) {
        value.at(i++) = key;
    }
    return value;
}

// Writes one value to memory and reads it into another through the same defineSerialization; the
// serializer behind the visitor decides the direction. Whatever `into` held before stays until the
// read, so callers pass a filled target to prove that old content is replaced.
template <class T>
void readBinary(const AnimatedType<T>& written, AnimatedType<T>& into) {
    Io::ArrayOutputStream out;
    {
        // The inner scope ends the writer and its visitor before the bytes are taken from `out`.
        BinarySerializer serializer(out);
        SerializationVisitor visitor(serializer);
        // One function serves reading and writing, so it takes a mutable reference; the cast lets
        // const values and temporaries be written.
        defineSerialization(visitor, const_cast<AnimatedType<T>&>(written));
    }
    Io::MemoryInputStream in(out.data().data(), int64_t(out.data().size()));
    BinaryDeserializer deserializer(in, int64_t(out.data().size()));
    SerializationVisitor visitor(deserializer);
    defineSerialization(visitor, into);
}

// Takes a mutable reference for the same reason as defineSerialization, without a cast, so a
// caller holding a const value has to copy it first.
template <class T>
std::string text(AnimatedType<T>& value) {
    SimpleTextSerializer serializer;
    SerializationVisitor visitor(serializer);
    defineSerialization(visitor, value);
    return serializer.getResult().toUtf8('?').text();
}

// The counterpart of text(). Malformed text makes it throw, which the test of corrupt lists relies
// on.
template <class T>
void readText(const String& stored, AnimatedType<T>& into) {
    SimpleTextDeserializer deserializer{stored};
    SerializationVisitor visitor(deserializer);
    defineSerialization(visitor, into);
}

// `back` is reused on purpose: it goes from a plain value to three keys and then to two, so each
// read meets a different former state.
TEST(TintworkAnimatedType, PlainValuesAndKeysRoundTrip) {
    AnimatedType<float> plain(2.5f);
    AnimatedType<float> back(9.0f);
    readBinary(plain, back);
    EXPECT_EQ(back.getKeyCount(), 0) << "one element is the plain value, not one key";
    EXPECT_EQ(back.plainValue(), 2.5f);

    const AnimatedType<float> three = keysOf<float>({1, 5, 3});
    readBinary(three, back);
    ASSERT_EQ(back.getKeyCount(), 3);
    EXPECT_EQ(back.at(0), 1.0f);
    EXPECT_EQ(back.at(2), 3.0f);

    // Two keys read into three: exactly the two read.
    readBinary(keysOf<float>({7, 8}), back);
    // Reading two keys over three must shrink the run; a count of 3 here would mean that the old
    // third key had survived.
    ASSERT_EQ(back.getKeyCount(), 2);
    EXPECT_EQ(back.at(1), 8.0f);

    // An empty list drops the keys and keeps the plain value.
    AnimatedType<float> kept = keysOf<float>({1, 2});
    // Set while the two keys are present: the value holds a plain value beside its keys, and that
    // is what remains once the keys are gone.
    kept.plainValue() = 4.0f;
    readText(String(u"{}"), kept);
    EXPECT_EQ(kept.getKeyCount(), 0);
    EXPECT_EQ(kept.plainValue(), 4.0f);

    // A position is written with three floats; its w reads back as 0.
    AnimatedType<Pos> position(Pos(Float4(1, 2, 3, 9)));
    // The w of 9 is a marker. Were it written, it would come back as 9 instead of 0.
    const std::string stored = text(position);
    AnimatedType<Pos> read;
    readText(String::fromAscii(stored.c_str()), read);
    EXPECT_EQ(read.plainValue()[2], 3.0f);
    EXPECT_EQ(read.plainValue()[3], 0.0f);

    AnimatedType<AffineTm> transform = keysOf<AffineTm>({AffineTm(), AffineTm()});
    // Unlike the w of a position, the fourth lane of an affine row carries data, so the 4 has to
    // survive the trip.
    transform.at(1).rows[0] = Float4(2, 0, 0, 4);
    AnimatedType<AffineTm> transformBack;
    readBinary(transform, transformBack);
    ASSERT_EQ(transformBack.getKeyCount(), 2);
    EXPECT_EQ(transformBack.at(1).rows[0][3], 4.0f);
}

// The lanes a key form stores: x, y, z of vectors (w is not written) and of
// each matrix row; all four lanes of an affine row (w the translation).
bool sameKey(float a, float b) { return a == b; }
// Not symmetric: `a` is the written key and `b` the one read back, whose w must be 0. Swapping the
// arguments would fail for test keys that carry a w of 9.
bool sameKey(const Dir& a, const Dir& b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && b[3] == 0.0f; }
bool sameKey(const Pos& a, const Pos& b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && b[3] == 0.0f; }
// Compares each row as a Dir, so the rule for w holds here too: the 7 that matrixOf puts in the
// fourth lane must read back as 0.
bool sameKey(const Matrix33& a, const Matrix33& b) {
    for (int i = 0; i < 3; ++i) {
        if (!sameKey(Dir(a.rows[i]), Dir(b.rows[i]))) {
            return false;
        }
    }
    return true;
}
// No lane is exempt here, since dropping the fourth would lose the translation.
bool sameKey(const AffineTm& a, const AffineTm& b) {
    for (int i = 0; i < 3; ++i) {
        for (int lane = 0; lane < 4; ++lane) {
            if (a.rows[i][lane] != b.rows[i][lane]) {
                return false;
            }
        }
    }
    return true;
}
// Every part goes through the overload for its own type, so position, angles, scale and matrix
// rows must all come back with a w of 0.
bool sameKey(const PosRotScaleTm& a, const PosRotScaleTm& b) {
    return sameKey(a.p, b.p) && sameKey(a.r.angles, b.r.angles) && sameKey(a.sc, b.sc) && sameKey(a.sh, b.sh);
}

// The key counts are compared first, as a mismatch would make the indices below meaningless; the
// ASSERT leaves only this helper, not the calling test. The loop runs to getValueCount because a
// plain value has a key count of 0, and a loop over that count would compare nothing.
template <class T>
void expectSame(const AnimatedType<T>& written, const AnimatedType<T>& read, const char* how) {
    ASSERT_EQ(read.getKeyCount(), written.getKeyCount()) << how;
    for (int32_t i = 0; i < written.getValueCount(); ++i) {
        EXPECT_TRUE(sameKey(written.at(i), read.at(i))) << how << " key " << i;
    }
}

/// A plain value and a run of three keys of every registered kind, through
/// the binary and the simple text forms.
template <class T>
void roundTripsThroughBothForms(const T& a, const T& b, const T& c) {
    for (const AnimatedType<T>& written : {AnimatedType<T>(a), keysOf<T>({a, b, c})}) {
        // The target starts with four keys, more than the none or three being written, so
        // leftovers show up as a wrong count.
        AnimatedType<T> binary = keysOf<T>({c, c, c, c});
        readBinary(written, binary);
        expectSame(written, binary, "binary");
        AnimatedType<T> copy = written;
        AnimatedType<T> textRead = keysOf<T>({c, c, c, c});
        readText(String::fromAscii(text(copy).c_str()), textRead);
        expectSame(written, textRead, "text");
    }
}

// Gives each row different numbers: matrixOf(1) has the rows (1, -1, 0.125), (2, -1, 0.25) and (3,
// -1, 0.375), so swapped rows or lanes are noticed. The 7 in the fourth lane is a marker that must
// not be stored.
Matrix33 matrixOf(float base) {
    Matrix33 m;
    for (int i = 0; i < 3; ++i) {
        m.rows[i] = Float4(base + float(i), -base, 0.125f * float(i + 1), 7.0f);
    }
    return m;
}

TEST(TintworkAnimatedType, EveryKindReadsBackAsWritten) {
    // The comparison is an exact ==, so 1e30 must come back to the last bit, but -0 and 0 count as
    // equal and a lost sign would pass.
    roundTripsThroughBothForms<float>(2.5f, -0.0f, 1e30f);
    roundTripsThroughBothForms<Dir>(Dir(1, 2, 3, 9), Dir(-4, 0.5f, 6, 9), Dir(0, 0, -1, 9));
    roundTripsThroughBothForms<Pos>(Pos(Float4(1, 2, 3, 9)), Pos(Float4(-7, 8, 0.25f, 9)), Pos(Float4(0, 0, 0, 9)));
    roundTripsThroughBothForms<Matrix33>(matrixOf(1), matrixOf(-2), matrixOf(0.5f));
    AffineTm moved;
    moved.rows[0] = Float4(2, 0, 0, 4);
    moved.rows[2] = Float4(0, 0.5f, 3, -1);
    AffineTm turned;
    turned.rows[1] = Float4(0, 0, 1, 8);
    roundTripsThroughBothForms<AffineTm>(AffineTm(), moved, turned);
    PosRotScaleTm first;
    first.p = Pos(Float4(1, 2, 3, 0));
    // These angles have no exact binary value, so the text form must carry enough digits to
    // restore the very same floats.
    first.r.angles = Dir(0.1f, 0.2f, 0.3f, 0);
    first.sc = Dir(2, 3, 4, 0);
    first.sh = matrixOf(3);
    PosRotScaleTm second;
    second.sc = Dir(-1, 1, 0.5f, 0);
    roundTripsThroughBothForms<PosRotScaleTm>(first, second, PosRotScaleTm());
}

TEST(TintworkAnimatedType, CorruptListsAreRefusedOrStopAtTheData) {
    AnimatedType<float> value(1.0f);
    // The second key breaks off inside its parenthesis. The same `value` goes on to the binary
    // case, so the checks at the end cover both failures.
    EXPECT_ANY_THROW(readText(String(u"{(1) (2"), value));
    // A huge claimed count reads only what is there, then fails cleanly.
    Io::ArrayOutputStream out;
    {
        BinarySerializer serializer(out);
        // Built by hand, because a normal write cannot claim more keys than it stores: the list
        // announces two billion and holds one. Reserving four bytes for each claimed key would
        // take 8 GB.
        serializer.enterList(nullptr, 2000000000);
        serializer.enterGroup("key");
        serializer.serializeFloat(1.0, 4);
        serializer.exitGroup("key", Detail::SerializerBase::GroupType::Plain);
        serializer.exitGroup(nullptr, Detail::SerializerBase::GroupType::List);
    }
    Io::MemoryInputStream in(out.data().data(), int64_t(out.data().size()));
    BinaryDeserializer deserializer(in, int64_t(out.data().size()));
    SerializationVisitor visitor(deserializer);
    EXPECT_ANY_THROW(defineSerialization(visitor, value));
    EXPECT_EQ(value.getKeyCount(), 0);
    EXPECT_EQ(value.plainValue(), 1.0f) << "a failed read leaves the value as it was";
}

TEST(TintworkAnimatedType, MinimumMaximumAndInverse) {
    // The bound is applied key by key and the run keeps its length: against 2, the keys 1, 5, 3
    // become 2, 5, 3.
    const AnimatedType<float> maximum = Detail::getMaximum(keysOf<float>({1, 5, 3}), 2.0f);
    ASSERT_EQ(maximum.getKeyCount(), 3);
    EXPECT_EQ(maximum.at(0), 2.0f);
    EXPECT_EQ(maximum.at(1), 5.0f);
    EXPECT_EQ(maximum.at(2), 3.0f);
    const AnimatedType<float> minimum = Detail::getMinimum(AnimatedType<float>(7.0f), 2.0f);
    EXPECT_EQ(minimum.getKeyCount(), 0);
    EXPECT_EQ(minimum.plainValue(), 2.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Comparisons with NaN are false, so the result depends on which operand is taken when the
    // test fails; here it must be the bound.
    EXPECT_EQ(Detail::getMinimum(AnimatedType<float>(nan), 2.0f).plainValue(), 2.0f) << "unordered: x";
    // Works per component, not by choosing one whole point: the result (0, 0, -1) mixes both
    // inputs.
    const AnimatedType<Pos> lower = Detail::getMinimum(AnimatedType<Pos>(Pos(1, 5, -1)), Pos(0, 0, 0));
    EXPECT_EQ(lower.plainValue()[0], 0.0f);
    EXPECT_EQ(lower.plainValue()[1], 0.0f);
    EXPECT_EQ(lower.plainValue()[2], -1.0f);

    const AnimatedType<AffineTm> identity = inverse(AnimatedType<AffineTm>(AffineTm()));
    EXPECT_EQ(identity.plainValue().rows[1][1], 1.0f);
    EXPECT_EQ(identity.plainValue().rows[0][3], 0.0f);
    // Maps p to 2p + (4, 0, 0), so the inverse is p/2 - (2, 0, 0): 0.5 on the diagonal and -4/2 =
    // -2 as translation.
    const AffineTm scaleMove(Float4(2, 0, 0, 4), Float4(0, 2, 0, 0), Float4(0, 0, 2, 0));
    const AnimatedType<AffineTm> inverted = inverse(AnimatedType<AffineTm>(scaleMove));
    EXPECT_FLOAT_EQ(inverted.plainValue().rows[0][0], 0.5f);
    EXPECT_FLOAT_EQ(inverted.plainValue().rows[0][3], -2.0f);
    EXPECT_FLOAT_EQ(inverted.plainValue().rows[2][2], 0.5f);
}

TEST(TintworkAnimatedType, RealAndRegular) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // One bad key is enough to fail the whole run.
    EXPECT_FALSE(isReal(keysOf<float>({1, nan})));
    // The w of a direction is ignored, so a NaN there does no harm.
    EXPECT_TRUE(isReal(AnimatedType<Dir>(Dir(1, 2, 3, nan))));
    EXPECT_FALSE(isReal(AnimatedType<Pos>(Pos(1, inf, 3))));
    Matrix33 overflow;
    // Each element is finite, but 3e38 + 3e38 exceeds the largest float, about 3.4e38. The test is
    // thus stricter than checking the elements one by one.
    overflow.rows[0] = Float4(3e38f, 0, 0, 0);
    overflow.rows[1] = Float4(3e38f, 1, 0, 0);
    EXPECT_FALSE(isReal(AnimatedType<Matrix33>(overflow))) << "finite rows summing to an overflow";
    PosRotScaleTm prs;
    EXPECT_TRUE(isReal(AnimatedType<PosRotScaleTm>(prs)));
    prs.sc = Dir(1, nan, 1);
    EXPECT_FALSE(isReal(AnimatedType<PosRotScaleTm>(prs)));

    AffineTm zeroRow;
    // A row of zeros makes the matrix singular, so no inverse exists.
    zeroRow.rows[1] = Float4(0, 0, 0, 0);
    EXPECT_FALSE(isRegular(AnimatedType<AffineTm>(zeroRow)));
    AffineTm farAway;
    // The linear part is the identity; the infinite translation alone, in the second key only,
    // must fail the run.
    farAway.rows[0] = Float4(1, 0, 0, inf);
    EXPECT_FALSE(isRegular(keysOf<AffineTm>({AffineTm(), farAway})));
    EXPECT_TRUE(isRegular(keysOf<AffineTm>({AffineTm(), AffineTm()})));
    EXPECT_TRUE(isReal(AnimatedType<AffineTm>(AffineTm())));
}

} // namespace

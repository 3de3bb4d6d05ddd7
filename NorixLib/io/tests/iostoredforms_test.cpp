// Every value type the library serializes outside the model, written through
// each back end (binary, XML, simple text) and read back equal: plain values
// and optionals, Float4 and Int4, sample interpolations of every state,
// colour gradients, and enumerations by name and by number in every size.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "NorixLib/base/Allocator.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/geometry/Float4.h"
#include "NorixLib/io/BinaryContainer.h"
#include "NorixLib/io/ColorGradientSerialization.h"
#include "NorixLib/io/CurveSerialization.h"
#include "NorixLib/io/EnumSerialization.h"
#include "NorixLib/testing/BackEnds.h"

using namespace Norix;
using NorixTest::BackEnd;
using NorixTest::kBackEnds;

namespace {

/// A value read back through every back end, starting from `start`.
template <class T, class Equal>
void expectRoundTrips(const char* what, const T& value, const T& start, Equal equal) {
    for (const BackEnd backEnd : kBackEnds) {
        SCOPED_TRACE(std::string(what) + ", " + NorixTest::backEndName(backEnd));
        // Each back end starts from a fresh copy of start. Reusing the object would let a back end
        // that reads nothing pass on what the one before it had read.
        T read = start;
        EXPECT_EQ(NorixTest::roundTrip(backEnd, value, read), "");
        EXPECT_TRUE(equal(read, value));
    }
}

/// Some values of every plain type, each inside a named group as stored.
struct Plain {
    bool flag = false;
    int32_t number = 0;
    float real = 0;
    String text;
    Optional<int32_t> count;
    Optional<String> label;
    // Compares the float by its bytes, so a NaN equals a NaN of the same bits while 0.0f and -0.0f
    // differ; the other fields use their own ==.
    bool operator==(const Plain& o) const {
        return flag == o.flag && number == o.number && std::memcmp(&real, &o.real, 4) == 0 && text == o.text &&
               count == o.count && label == o.label;
    }
};

void defineSerialization(SerializationVisitor& visitor, Plain& value) {
    visitor.namedValue("flag", value.flag);
    visitor.namedValue("number", value.number);
    visitor.namedValue("real", value.real);
    visitor.namedValue("text", value.text);
    visitor.namedValue("count", value.count);
    visitor.namedValue("label", value.label);
}

// The values include a negative one and leave gaps, so no item's value equals its index in the
// table: 7 sits at index 2.
const GenericEnumItem kItems[] = {{-2, u"Minus"}, {0, u"Zero"}, {7, u"Seven"}};

/// An enumeration value by name (when an item has it) or by number, of
/// the given size and signedness.
struct EnumValue {
    int64_t value = 0;
    uint8_t size = 4;
    uint8_t isUnsigned = 0;
    // Reading takes this, size and isUnsigned from the object being filled, so it must carry the
    // same settings as the written one.
    bool byName = false;
};

void defineSerialization(SerializationVisitor& visitor, EnumValue& e) {
    const EnumTypeInfo info{TypeIndex::of<EnumValue>(), e.size, e.isUnsigned};
    const ArrayView<const GenericEnumItem> items(kItems);
    // A visitor without a serializer is taken to be reading, which is why deserializer() is
    // dereferenced below without a check.
    if (ISerializer* out = visitor.serializer()) {
        if (e.byName) {
            Detail::serializeEnum(*out, e.value, items, info);
        } else {
            Detail::serializeNumericEnumValue(*out, e.value, info);
        }
        return;
    }
    e.value = e.byName ? Detail::deserializeEnum(*visitor.deserializer(), items, info)
                       : Detail::deserializeNumericEnumValue(*visitor.deserializer(), info);
}

} // namespace

TEST(StoredForms, PlainValuesAndOptionals) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The optionals are absent, filled with a plain value, or filled with 0 or an empty string, so
    // a back end that confuses absent with empty fails.
    const std::vector<Plain> values = {
        {},
        {true, -1, -1.5f, String(u"word"), 5, String(u"")},
        {false, std::numeric_limits<int32_t>::min(), std::numeric_limits<float>::denorm_min(), String(u"two words"),
         0, String(u"\"quoted\" }")},
        {true, std::numeric_limits<int32_t>::max(), std::numeric_limits<float>::max(), String(u"\u00e9\u4e2d\U0001F600"),
         {}, String(u"a\\b")},
        {false, 1, std::numeric_limits<float>::infinity(), String(u"}"), -7, {}},
        {false, 2, -std::numeric_limits<float>::infinity(), String(u"\""), {}, {}},
        {false, 3, nan, String(u"x"), {}, {}},
        // Blanks at either end, line ends, tabs and markup characters.
        {false, 4, 0.5f, String(u"  padded  "), 1, String(u"line\r\nnext\ttab\r")},
        {false, 5, 0.25f, String(u"a<b & c>'d'"), 2, String(u"\n")},
    };
    // Every field but real starts away from its default, and both optionals start filled. A read
    // that skips a field, or leaves an absent optional as it was, keeps the old content and fails.
    Plain start;
    start.flag = true;
    start.number = 99;
    start.text = String(u"old");
    start.count = 3;
    start.label = String(u"old");
    for (size_t i = 0; i < values.size(); ++i) {
        expectRoundTrips(std::to_string(i).c_str(), values[i], start, [](const Plain& a, const Plain& b) {
            // NaN equals nothing, and operator== above would demand the same NaN bits. Here any
            // NaN will do: real is set to 0 in two copies and the other fields are compared as
            // usual.
            if (std::isnan(b.real)) {
                Plain x = a, y = b;
                x.real = y.real = 0;
                return std::isnan(a.real) && x == y;
            }
            return a == b;
        });
    }
}

TEST(StoredForms, Float4AndInt4) {
    // Bit for bit: negative zero, the smallest and largest floats, a value
    // that needs all nine digits, infinities and NaN come back as written.
    const float inf = std::numeric_limits<float>::infinity();
    // 16777217 is 2^24 + 1, which a float cannot hold, so that lane is really 16777216.0f, the
    // value that is written and expected back.
    const Float4 floats[] = {Float4(0, 0, 0, 0), Float4(1.5f, -2, 3.25f, 1e-30f), Float4(-0.0f, 1e30f, 7, -8),
                             Float4(-0.0f, std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::max(), 0.1f),
                             Float4(inf, -inf, std::numeric_limits<float>::quiet_NaN(), 16777217.0f)};
    for (const Float4& value : floats) {
        expectRoundTrips("float4", value, Float4(9, 9, 9, 9), [](const Float4& a, const Float4& b) {
            for (int lane = 0; lane < 4; ++lane) {
                // Comparing bits tells -0.0f (0x80000000) from 0.0f and lets a NaN match itself.
                // This is stricter than the Plain test, since here the NaN must keep its bits.
                if (std::bit_cast<uint32_t>(a[lane]) != std::bit_cast<uint32_t>(b[lane])) {
                    return false;
                }
            }
            return true;
        });
    }
    const Int4 ints[] = {Int4(0, 0, 0, 0), Int4(7, -8, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min())};
    for (const Int4& value : ints) {
        // Every lane starts at 9, which none of the written values contains, so a lane that is not
        // read shows up.
        expectRoundTrips("int4", value, Int4(9, 9, 9, 9), [](const Int4& a, const Int4& b) { return a == b; });
    }
}

TEST(StoredForms, SampleInterpolationOfEveryState) {
    using State = SampleInterpolation::State;
    // Fields are stored as they are: an odd raw value stays.
    const SampleInterpolation values[] = {SampleInterpolation(), SampleInterpolation(4), SampleInterpolation(0),
                                          SampleInterpolation(2, 3, 0.25f), SampleInterpolation(-3, 9, 0.75f),
                                          SampleInterpolation::fromRaw({State::SingleSample, 6, 9, 0.75f}),
                                          SampleInterpolation::fromRaw({State::Invalid, -1, 12, 2.0f}),
                                          SampleInterpolation::fromRaw({State::Interpolated, INT32_MIN, INT32_MAX, 0.5f})};
    for (const SampleInterpolation& value : values) {
        expectRoundTrips("sample interpolation", value, SampleInterpolation(1, 2, 0.5f),
                         [](const SampleInterpolation& a, const SampleInterpolation& b) {
                             // The fields are compared whatever the state, so the second sample 9
                             // and the amount 0.75 of a single-sample value must come back too.
                             return a.state() == b.state() && a.raw().firstSample == b.raw().firstSample &&
                                    a.raw().secondSample == b.raw().secondSample &&
                                    a.raw().interpolationAmount == b.raw().interpolationAmount;
                         });
    }
}

TEST(StoredForms, ColorGradients) {
    using Point = ColorGradient::ControlPoint;
    std::vector<ColorGradient> values(3);
    values[1].controlPoints.add(Point{{350, 0.25f, 1}, 0.5f});
    // The last numbers of the three points run 1, 0, -0.5, so a reader that sorted them upwards or
    // clamped them to 0..1 would fail.
    values[2].controlPoints.add(Point{{10, 1, 0.5f}, 1});
    values[2].controlPoints.add(Point{{120.5f, 0, 0.125f}, 0});
    values[2].controlPoints.add(Point{{0, 0, 0}, -0.5f});
    ColorGradient start;
    // The start already holds one point, so reading must replace the list: appending would leave
    // two points where one was written, and one where none was.
    start.controlPoints.add(Point{{1, 1, 1}, 0.75f});
    for (const ColorGradient& value : values) {
        expectRoundTrips("gradient", value, start,
                         [](const ColorGradient& a, const ColorGradient& b) { return a.controlPoints == b.controlPoints; });
    }
}

TEST(StoredForms, EnumerationsByNameAndByNumber) {
    std::vector<EnumValue> values;
    for (const GenericEnumItem& item : kItems) {
        values.push_back({item.value, 4, 0, true});
    }
    for (const auto& [size, isUnsigned] : {std::pair<uint8_t, uint8_t>{1, 0}, {1, 1}, {2, 0}, {2, 1}, {4, 0}, {4, 1},
                                           {8, 0}, {8, 1}}) {
        const int bits = size * 8;
        // The smallest value of the size: for a signed byte -(1 << 7) = -128, for two bytes
        // -32768. Eight bytes go apart, because 1 << 63 would have to be negated, which overflows
        // int64_t.
        const int64_t low = isUnsigned ? 0 : bits == 64 ? std::numeric_limits<int64_t>::min() : -(int64_t(1) << (bits - 1));
        // The largest value: 255 for an unsigned byte, 127 for a signed one. A shift by 64 is
        // undefined, so the unsigned 8-byte case is given as -1, whose bits are all ones, that is
        // 2^64 - 1.
        const int64_t high = isUnsigned ? (bits == 64 ? -1 : int64_t((uint64_t(1) << bits) - 1))
                                        : bits == 64 ? std::numeric_limits<int64_t>::max() : (int64_t(1) << (bits - 1)) - 1;
        for (const int64_t v : {low, high, int64_t(7)}) {
            values.push_back({v, size, isUnsigned, false});
        }
    }
    for (const EnumValue& value : values) {
        const std::string what = std::to_string(value.value) + " size " + std::to_string(value.size) +
                                 (value.isUnsigned ? " unsigned" : "") + (value.byName ? " by name" : "");
        // The copy hands the reader size, isUnsigned and byName, which it needs before it can
        // read. Only value is replaced, by 3, which is none of the values tested.
        EnumValue start = value;
        start.value = 3;
        expectRoundTrips(what.c_str(), value, start, [](const EnumValue& a, const EnumValue& b) { return a.value == b.value; });
    }
}

// The stored names and numbers of the serialization layer, row by row.
TEST(StoredForms, EnumerationAndConstantTables) {
    // Curve kinds and sample states by their stored names.
    const std::pair<int32_t, const char*> kinds[] = {{0, "PiecewiseCubic"},
                                                     {1, "PiecewiseLinear"},
                                                     {2, "PiecewiseCubicUniform"},
                                                     {3, "PiecewiseCubicChordal"},
                                                     {4, "BezierCubic"}};
    for (const auto& [value, name] : kinds) {
        Curve curve;
        // The cast goes from the number, so each row ties both the number and the stored name to
        // the same kind.
        curve.setInterpolation(CurveInterpolation(value));
        SimpleTextSerializer out;
        SerializationVisitor writer(out);
        defineSerialization(writer, curve);
        const std::string text = out.getResult().toStdString();
        // Takes the word after the last space, which relies on the kind being written last.
        // Without any space rfind gives npos, npos + 1 wraps to 0, and the whole text is compared.
        EXPECT_EQ(text.substr(text.rfind(' ') + 1), name) << value;
    }
    const std::pair<SampleInterpolation, const char*> states[] = {
        {SampleInterpolation(), "invalid"}, {SampleInterpolation(1), "single_sample"},
        {SampleInterpolation(1, 2, 0.5f), "interpolated"}};
    for (const auto& [value, name] : states) {
        SampleInterpolation copy = value;
        SimpleTextSerializer out;
        SerializationVisitor writer(out);
        defineSerialization(writer, copy);
        // The state is written first. The space after the name is part of the comparison, so
        // 'invalid' has to be the whole word: its 7 letters and the space make 8 characters.
        EXPECT_EQ(out.getResult().toStdString().substr(0, std::strlen(name) + 1), std::string(name) + " ") << name;
    }
    EXPECT_EQ(int(SampleInterpolation::State::Invalid), 0);
    EXPECT_EQ(int(SampleInterpolation::State::SingleSample), 1);
    EXPECT_EQ(int(SampleInterpolation::State::Interpolated), 2);

    // The container's layout constants, record ids, and its enumerations.
    EXPECT_EQ(BinaryContainer::kHeaderSize, 256);
    EXPECT_EQ(BinaryContainer::kMagic, 0x00FF006F736D6174ull); // "tamso" 00 FF 00, little-endian
    const std::pair<uint16_t, uint16_t> ids[] = {{BinaryContainer::ContentBlockRecord::kId, 0x0001},
                                                 {BinaryContainer::CompressionRecord::kId, 0x0002},
                                                 {BinaryContainer::NameRecord::kId, 0x4001},
                                                 {BinaryContainer::ContentTypeRecord::kId, 0x8001},
                                                 {BinaryContainer::ContentVersionRecord::kId, 0x8002}};
    for (const auto& [id, expected] : ids) {
        EXPECT_EQ(id, expected);
    }
    EXPECT_EQ(int(BinaryContainer::Open::Read), 0);
    EXPECT_EQ(int(BinaryContainer::Open::Write), 1);
    EXPECT_EQ(int(BinaryContainer::Open::ReadWrite), 2);
    EXPECT_EQ(int(BinaryContainer::Compression::None), 0);
    EXPECT_EQ(int(BinaryContainer::Compression::Deflate), 1);
    EXPECT_EQ(sizeof(BinaryContainer::Compression), 1u);

    // The XML and simple text back ends' options.
    EXPECT_EQ(uint32_t(XmlSerializer::Option::WriteDeclaration), 1u);
    EXPECT_EQ(uint32_t(XmlSerializer::Option::Indent), 2u);
    EXPECT_EQ(uint32_t(XmlSerializer::Option::KeepEmptyValues), 4u);
    EXPECT_EQ(int(XmlElementReader::ElementHandlingPolicy::ReadCompletely), 0);
    EXPECT_EQ(int(XmlElementReader::ElementHandlingPolicy::SkipUnread), 1);
    EXPECT_EQ(int(SimpleTextSerializer::VariableNames::Include), 0);
    EXPECT_EQ(int(SimpleTextSerializer::VariableNames::Omit), 1);
}

// A list's stored count is only a claim: reading reserves room for at most
// 4096 elements ahead of them, so a count of a million curves in a stream
// of a megabyte does not take a million curves' memory before the first
// element fails to read.
TEST(StoredForms, AListReservesNoMoreThanItsClaimIsWorth) {
    // Seven bits per byte, lowest first, the top bit marking that more follow: 0x40 + (0x04 << 7)
    // + (0x3D << 14) = 64 + 512 + 999424 = 1,000,000.
    std::vector<uint8_t> bytes = {0xC0, 0x84, 0x3D}; // varint 1,000,000
    // A million bytes follow, so at one byte per element the count would look possible; the claim
    // cannot be turned down for exceeding the stream's length alone.
    bytes.resize(bytes.size() + 1000000, 0);
    Io::MemoryInputStream input(bytes.data(), int64_t(bytes.size()));
    BinaryDeserializer in(input, int64_t(bytes.size()));
    SerializationVisitor reader(in);
    Curves read;
    // The peak is reset and the baseline taken after the input and the reader exist, so the
    // difference measured below covers only the read.
    resetPeakNorixAllocatedMemory();
    const int64_t before = getNorixMemoryStats().allocatedMemory;
    EXPECT_THROW(defineSerialization(reader, read), Exception);
    // 4096 curves are the allowed reservation and 16 more leave room for other allocations.
    // Reserving the full claim would take about 243 times this limit.
    EXPECT_LT(getNorixMemoryStats().peakAllocatedMemory - before, int64_t(4096 + 16) * int64_t(sizeof(Curve)));
}

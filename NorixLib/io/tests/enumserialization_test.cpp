// Enumeration values written and read by name or number.

#include <gtest/gtest.h>

#include <cstdint>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/EnumSerialization.h"
#include "NorixLib/io/tests/RecordingSerializer.h"

using Norix::Exception;
using Norix::String;

namespace {

// A negative value in a two-byte signed type shows whether the sign survives the trip through
// int64_t.
enum class Shade : int16_t { Light = 1, Dark = -2 };

// Value 1 has two names and is expected to be written as "light", the earlier entry, so the order
// of this table matters.
const Norix::GenericEnumItem kShadeItems[] = {{1, u"light"}, {-2, u"dark"}, {1, u"pale"}};
// The count is kept by hand and must follow the table.
const Norix::ArrayView<const Norix::GenericEnumItem> kShades(kShadeItems, 3);

// The defaults describe Shade as declared. Other sizes and signs let the numeric tests try widths
// without an enumeration for each; the type index stays that of Shade.
Norix::EnumTypeInfo shadeInfo(uint8_t size = 2, uint8_t isUnsigned = 0) {
    return Norix::EnumTypeInfo{Norix::TypeIndex::of<Shade>(), size, isUnsigned};
}

} // namespace

TEST(EnumSerialization, ByNameRoundTripAndUnknownValues) {
    NorixTest::RecordingSerializer out;
    Norix::Detail::serializeEnum(out, 1, kShades, shadeInfo());
    EXPECT_EQ(out.tokens, (NorixTest::Tokens{"str light"}));
    // Names are read without regard to case: "DARK" finds "dark".
    NorixTest::ReplayingDeserializer in({"str DARK"});
    EXPECT_EQ(Norix::Detail::deserializeEnum(in, kShades, shadeInfo()), -2);
    try {
        Norix::Detail::serializeEnum(out, 5, kShades, shadeInfo());
        FAIL();
    } catch (const Exception& e) {
        // The message holds the readable type name, so moving or renaming Shade changes the
        // expected text.
        EXPECT_EQ(std::string(e.what()), "Unknown name for value 5 of enumerated type \"(anonymous namespace)::Shade\".");
    }
    NorixTest::ReplayingDeserializer unknown({"str grey"});
    try {
        Norix::Detail::deserializeEnum(unknown, kShades, shadeInfo());
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Unknown value for name \"grey\" of enumerated type \"(anonymous namespace)::Shade\".");
    }
}

TEST(EnumSerialization, DecoratorsTakeTheCallOver) {
    struct Saver : Norix::IEnumSaver {
        int64_t seen = 0;
        void saveEnum(Norix::ISerializer&, int64_t value, Norix::ArrayView<const Norix::GenericEnumItem>,
                      const Norix::EnumTypeInfo&) override {
            seen = value;
        }
    } saver;
    NorixTest::RecordingSerializer out;
    out.contexts().attach<Norix::IEnumSaver>(&saver);
    // 99 is not in the table and would throw on the normal path. It passes because the attached
    // saver gets the raw value first, and nothing is written unless the saver does so.
    Norix::Detail::serializeEnum(out, 99, kShades, shadeInfo());
    EXPECT_EQ(saver.seen, 99);
    EXPECT_TRUE(out.tokens.empty());
}

TEST(EnumSerialization, NumericValuesUseTheEnumerationsWidth) {
    NorixTest::RecordingSerializer out;
    Norix::Detail::serializeNumericEnumValue(out, -2, shadeInfo(2, 0));
    Norix::Detail::serializeNumericEnumValue(out, 255, shadeInfo(1, 1));
    // The low four bytes of -1 read as unsigned are 4294967295, which is 2^32 - 1.
    Norix::Detail::serializeNumericEnumValue(out, -1, shadeInfo(4, 1));
    EXPECT_EQ(out.tokens, (NorixTest::Tokens{"int2 -2", "uint1 255", "uint4 4294967295"}));
    NorixTest::ReplayingDeserializer in({"int2 -2", "uint1 255", "uint8 18446744073709551615"});
    EXPECT_EQ(Norix::Detail::deserializeNumericEnumValue(in, shadeInfo(2, 0)), -2);
    EXPECT_EQ(Norix::Detail::deserializeNumericEnumValue(in, shadeInfo(1, 1)), 255);
    // The result type is int64_t, so the largest eight-byte unsigned value comes back as -1 with
    // its bits unchanged.
    EXPECT_EQ(Norix::Detail::deserializeNumericEnumValue(in, shadeInfo(8, 1)), -1);
    try {
        // No integer type is three bytes wide, so the size is refused in both directions.
        Norix::Detail::serializeNumericEnumValue(out, 0, shadeInfo(3, 0));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Unsupported enum size.");
    }
    EXPECT_THROW(Norix::Detail::deserializeNumericEnumValue(in, shadeInfo(3, 0)), Exception);
}

TEST(EnumSerialization, DeclinedValuesAreNeitherWrittenNorRead) {
    NorixTest::RecordingSerializer out;
    out.propertyFilter = &NorixTest::declineAll;
    Norix::Detail::serializeNumericEnumValue(out, 1, shadeInfo());
    Norix::Detail::serializeEnum(out, 1, kShades, shadeInfo());
    EXPECT_TRUE(out.tokens.empty());
    NorixTest::ReplayingDeserializer in({});
    in.propertyFilter = &NorixTest::declineAll;
    // A declined numeric read yields 0, although Shade has no such value; the caller cannot tell
    // it from a stored 0. Reading by name throws instead.
    EXPECT_EQ(Norix::Detail::deserializeNumericEnumValue(in, shadeInfo()), 0);
    EXPECT_THROW(Norix::Detail::deserializeEnum(in, kShades, shadeInfo()), Exception);  // empty name
}

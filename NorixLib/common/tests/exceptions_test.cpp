// Norix::Exception, Norix::BadAlloc, exceptionToString and the stop exception.

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "NorixLib/base/StopException.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/io/Path.h"

using Norix::Exception;
using Norix::String;

TEST(Exception, MessageIsUtf8) {
    const Exception e(u"gr\u00fc\u00dfe");
    EXPECT_EQ(std::strlen(e.what()), 7u);
    EXPECT_EQ(e.whatString(), String(u"gr\u00fc\u00dfe"));
    EXPECT_EQ(Norix::exceptionToString(e), String(u"gr\u00fc\u00dfe"));
    EXPECT_STREQ(Exception(String()).what(), "");
}

TEST(Exception, StandardExceptionsAreWidenedByteByByte) {
    const std::runtime_error standard("plain \xC3\xA9");
    const String text = Norix::exceptionToString(standard);
    EXPECT_EQ(text.length(), 8);
    EXPECT_EQ(text[6], char16_t(0xFFC3));
}

TEST(Exception, Factories) {
    EXPECT_STREQ(Exception::propertyTypeMismatch(u"width", u"string", u"int32").what(),
                 "Property width is string, not int32");
    EXPECT_STREQ(Exception::propertyNotFound(u"height").what(), "Property not found: height");
    EXPECT_STREQ(Exception::illegalPropertyValue(u"mode", u"7", u"0..3").what(),
                 "Illegal value of property mode: '7'; required: 0..3");
    EXPECT_STREQ(Exception::fileAccess(Norix::Io::Path(String(u"/tmp/a b.txt"))).what(),
                 "Cannot open/read/write file \"/tmp/a b.txt\"");
}

TEST(Exception, CopiesOwnTheirText) {
    auto* first = new Exception(u"kept");
    const Exception copy(*first);
    delete first;
    EXPECT_STREQ(copy.what(), "kept");
    Exception assigned(u"old");
    assigned = copy;
    EXPECT_STREQ(assigned.what(), "kept");
    Exception moved(std::move(assigned));
    EXPECT_STREQ(moved.what(), "kept");
}

TEST(Exception, BadAllocIsAStandardBadAllocOnly) {
    try {
        throw Norix::BadAlloc(1536);
    } catch (const std::bad_alloc& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("Wanted to allocate: 1.5 kB\n\n"), std::string::npos);
        EXPECT_EQ(dynamic_cast<const Exception*>(&e), nullptr);
        EXPECT_EQ(Norix::exceptionToString(e).toStdString(), text);
    }
}

TEST(StopException, NamesTheSourcePosition) {
    try {
        Norix::Detail::throwStopException("x", 12);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "NORIX_STOP @ x(12)");
        EXPECT_EQ(Norix::exceptionToString(e), String(u"NORIX_STOP @ x(12)"));
    }
    EXPECT_THROW(Norix::Detail::throwStopException("dir/file", -1), std::exception);
}

#include "NorixLib/io/EnumSerialization.h"
#include "NorixLib/io/tests/RecordingSerializer.h"

namespace {

enum class Shade : int16_t { Light = 1, Dark = -2 };

const Norix::GenericEnumItem kShadeItems[] = {{1, u"light"}, {-2, u"dark"}, {1, u"pale"}};
const Norix::ArrayView<const Norix::GenericEnumItem> kShades(kShadeItems, 3);

Norix::EnumTypeInfo shadeInfo(uint8_t size = 2, uint8_t isUnsigned = 0) {
    return Norix::EnumTypeInfo{Norix::TypeIndex::of<Shade>(), size, isUnsigned};
}

} // namespace

TEST(EnumSerialization, ByNameRoundTripAndUnknownValues) {
    NorixTest::RecordingSerializer out;
    Norix::Detail::serializeEnum(out, 1, kShades, shadeInfo());
    EXPECT_EQ(out.tokens, (NorixTest::Tokens{"str light"}));
    NorixTest::ReplayingDeserializer in({"str DARK"});
    EXPECT_EQ(Norix::Detail::deserializeEnum(in, kShades, shadeInfo()), -2);
    try {
        Norix::Detail::serializeEnum(out, 5, kShades, shadeInfo());
        FAIL();
    } catch (const Exception& e) {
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
    Norix::Detail::serializeEnum(out, 99, kShades, shadeInfo());
    EXPECT_EQ(saver.seen, 99);
    EXPECT_TRUE(out.tokens.empty());
}

TEST(EnumSerialization, NumericValuesUseTheEnumerationsWidth) {
    NorixTest::RecordingSerializer out;
    Norix::Detail::serializeNumericEnumValue(out, -2, shadeInfo(2, 0));
    Norix::Detail::serializeNumericEnumValue(out, 255, shadeInfo(1, 1));
    Norix::Detail::serializeNumericEnumValue(out, -1, shadeInfo(4, 1));
    EXPECT_EQ(out.tokens, (NorixTest::Tokens{"int2 -2", "uint1 255", "uint4 4294967295"}));
    NorixTest::ReplayingDeserializer in({"int2 -2", "uint1 255", "uint8 18446744073709551615"});
    EXPECT_EQ(Norix::Detail::deserializeNumericEnumValue(in, shadeInfo(2, 0)), -2);
    EXPECT_EQ(Norix::Detail::deserializeNumericEnumValue(in, shadeInfo(1, 1)), 255);
    EXPECT_EQ(Norix::Detail::deserializeNumericEnumValue(in, shadeInfo(8, 1)), -1);
    try {
        Norix::Detail::serializeNumericEnumValue(out, 0, shadeInfo(3, 0));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Unsupported enum size.");
    }
    EXPECT_THROW(Norix::Detail::deserializeNumericEnumValue(in, shadeInfo(3, 0)), Exception);
}

TEST(EnumSerialization, DeclinedValuesAreNeitherWrittenNorRead) {
    NorixTest::RecordingSerializer out;
    out.setPropertyFilter(nullptr, &NorixTest::declineAll);
    Norix::Detail::serializeNumericEnumValue(out, 1, shadeInfo());
    Norix::Detail::serializeEnum(out, 1, kShades, shadeInfo());
    EXPECT_TRUE(out.tokens.empty());
    NorixTest::ReplayingDeserializer in({});
    in.setPropertyFilter(nullptr, &NorixTest::declineAll);
    EXPECT_EQ(Norix::Detail::deserializeNumericEnumValue(in, shadeInfo()), 0);
    EXPECT_THROW(Norix::Detail::deserializeEnum(in, kShades, shadeInfo()), Exception);  // empty name
}

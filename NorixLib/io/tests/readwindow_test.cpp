// The inline reads of a deserializer against the virtual ones: inside a
// block (where the binary reader's read window serves them), at the root
// (no window) and across the window's end, one value or one error.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/XmlSerialization.h"
#include "NorixLib/testing/CNumbers.h"

using namespace Norix;
using Bytes = std::vector<uint8_t>;
using GroupType = Detail::SerializerBase::GroupType;

namespace {

/// One read, through the inline form or the virtual one, as text.
using Read = std::function<std::string(IDeserializer&, bool viaInline)>;

std::string number(int64_t value) { return std::to_string(value); }

// The width is captured by value, so the returned function stays usable in the case table after
// this call has ended.
Read intOf(int32_t width) {
    return [width](IDeserializer& in, bool viaInline) {
        return number(viaInline ? in.deserializeIntInline(width) : in.deserializeInt(width));
    };
}
Read uintOf(int32_t width) {
    return [width](IDeserializer& in, bool viaInline) {
        // The unsigned result does not go through number(), whose int64_t parameter would turn
        // values above its range negative.
        return std::to_string(viaInline ? in.deserializeUIntInline(width) : in.deserializeUInt(width));
    };
}
Read floatOf(int32_t width) {
    return [width](IDeserializer& in, bool viaInline) {
        // Both widths give their result as fixed text, so a float32 and a float64 can be compared
        // with plain strings.
        return NorixTest::fixedText(viaInline ? in.deserializeFloatInline(width) : in.deserializeFloat(width));
    };
}
std::string stringRead(IDeserializer& in, bool viaInline) {
    // A String that held a longer text: its block is reused.
    String text(u"a longer text than any of the cases");
    viaInline ? in.deserializeStringInline(text) : in.deserializeString(text);
    // The length is in UTF-16 units, not bytes: "\xC3\xA9" gives 1. Adding it also shows a length
    // left over from the longer text.
    return text.toStdString() + "|" + number(text.length());
}
std::string boolRead(IDeserializer& in, bool viaInline) {
    return (viaInline ? in.deserializeBoolInline() : in.deserializeBool()) ? "true" : "false";
}
/// Two strings into one String, then whether the group has ended.
std::string twoStringsRead(IDeserializer& in, bool viaInline) {
    // Both reads share one String, so the shorter second text must fully replace the first: "abc"
    // then "d" gives "abc,d,".
    String text;
    std::string out;
    for (int i = 0; i < 2; ++i) {
        viaInline ? in.deserializeStringInline(text) : in.deserializeString(text);
        out += text.toStdString() + ",";
    }
    // Inside a block this asks for the block's end, at the root for the end of the data; the cases
    // expect the same answer from both.
    return out + ((viaInline ? in.isEndOfGroupInline(nullptr) : in.isEndOfGroup(nullptr)) ? "end" : "more");
}

// Runs one read on a fresh stream and reader, so no position carries over between runs. Exceptions
// become text, which lets a value and an error be checked by the same comparison.
std::string resultOf(const Bytes& bytes, bool inBlock, bool viaInline, const Read& read) {
    Io::MemoryInputStream stream(bytes.data(), int64_t(bytes.size()));
    BinaryDeserializer in(stream, int64_t(bytes.size()));
    try {
        if (!inBlock) {
            return read(in, viaInline);
        }
        in.enterBlock(nullptr);
        // The result is kept before the block is left, so an error thrown by exitGroup replaces
        // it. Leaving must also work with content unread: the "two strings, then more" case still
        // has one byte to go.
        std::string result = read(in, viaInline);
        in.exitGroup(nullptr, GroupType::Block);
        return result;
    } catch (const Exception& e) {
        return std::string("error: ") + e.what();
    }
}

// Puts the length byte of a block before its content, so {0x05, 'a', 'b'} becomes {0x03, 0x05,
// 'a', 'b'}. This holds up to 127 bytes, as longer lengths take more than one byte.
Bytes asBlock(const Bytes& content) {
    Bytes bytes{uint8_t(content.size())};
    bytes.insert(bytes.end(), content.begin(), content.end());
    return bytes;
}

Bytes ascii(const std::string& text) {
    // The braces make a vector of one element, the length; parentheses would make that many zero
    // bytes instead.
    Bytes bytes{uint8_t(text.size())};
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

} // namespace

TEST(ReadWindow, InlineReadsGiveTheVirtualReadsValuesAndErrors) {
    const std::string corrupted = "error: The binary stream is corrupted.";
    // Numbers are stored with the low byte first: {0x00, 0x80} is 0x8000, which is -32768 as an
    // int16, and {0x00, 0x00, 0xC0, 0x3F} is 0x3FC00000, the float 1.5. String cases start with a
    // length in bytes. A byte that is not valid UTF-8 becomes one '?' and the text after it is
    // kept, so the cases put such a byte at different positions in short and longer strings.
    const struct {
        const char* name;
        Bytes content; ///< at most 127 bytes: the block's length is one byte
        Read read;
        std::string expected;
    } cases[] = {
        {"int8 sign-extended", {0xFE}, intOf(1), "-2"},
        {"int16 sign-extended", {0x00, 0x80}, intOf(2), "-32768"},
        {"int32", {0x78, 0x56, 0x34, 0x12}, intOf(4), "305419896"},
        {"int64", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, intOf(8), "-1"},
        {"uint16 zero-extended", {0xFF, 0xFF}, uintOf(2), "65535"},
        {"uint32 zero-extended", {0xFF, 0xFF, 0xFF, 0xFF}, uintOf(4), "4294967295"},
        {"float32 widened", {0x00, 0x00, 0xC0, 0x3F}, floatOf(4), "1.500000"},
        {"float64", {0, 0, 0, 0, 0, 0, 0x04, 0xC0}, floatOf(8), "-2.500000"},
        {"bool of a nonzero byte", {0x02}, boolRead, "true"},
        {"int32 past the end", {0x01, 0x02, 0x03}, intOf(4), corrupted},
        {"float64 past the end", {0x01}, floatOf(8), corrupted},
        {"short ASCII string", ascii("name"), stringRead, "name|4"},
        {"empty string", {0x00}, stringRead, "|0"},
        {"UTF-8 string", {0x02, 0xC3, 0xA9}, stringRead, "\xC3\xA9|1"},
        {"ASCII then non-ASCII byte", {0x03, 'a', 'b', 0xFF}, stringRead, "ab?|3"},
        {"ASCII string of eight and more", ascii("NorixTest.GraphNode"), stringRead, "NorixTest.GraphNode|19"},
        {"ASCII string of sixteen", ascii("0123456789abcdef"), stringRead, "0123456789abcdef|16"},
        {"non-ASCII byte among the first eight",
         {12, 'a', 'b', 0xFF, 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l'}, stringRead, "ab?defghijkl|12"},
        {"non-ASCII byte after the first eight",
         {12, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 0xFF, 'l'}, stringRead, "abcdefghij?l|12"},
        {"string past the end", {0x05, 'a', 'b'}, stringRead, corrupted},
        {"two strings, then the end", {0x03, 'a', 'b', 'c', 0x01, 'd'}, twoStringsRead, "abc,d,end"},
        {"two strings, then more", {0x01, 'a', 0x01, 'b', 0x00}, twoStringsRead, "a,b,more"},
    };
    // Each case runs four times: in a block and at the root, through the inline and the virtual
    // form. All four must give the same text, so a window that changes a result shows up as a
    // difference.
    for (const auto& c : cases) {
        for (const bool inBlock : {true, false}) {
            const Bytes bytes = inBlock ? asBlock(c.content) : c.content;
            SCOPED_TRACE(std::string(c.name) + (inBlock ? " in a block" : " at the root"));
            EXPECT_EQ(resultOf(bytes, inBlock, true, c.read), c.expected);
            EXPECT_EQ(resultOf(bytes, inBlock, false, c.read), c.expected);
        }
    }
}

TEST(ReadWindow, LongStringsAndTheWindowAcrossBlocksKeepTheirPlace) {
    // A 127-byte string fits the one-byte length; 128 bytes take two; both
    // inside an outer block with an inner block between values.
    const std::string longest(127, 'x');
    const std::string longer(128, 'y');
    Io::ArrayOutputStream stream;
    {
        BinarySerializer out(stream);
        out.enterBlock(nullptr);
        out.serializeString(String::fromAscii(longest.c_str()).text(), -1);
        // The inner block sits between two strings, so the reader has to find its place in the
        // outer block again after leaving it.
        out.enterBlock(nullptr);
        out.serializeInt(-7, 2);
        out.exitGroup(nullptr, GroupType::Block);
        out.serializeString(String::fromAscii(longer.c_str()).text(), -1);
        out.serializeUInt(9, 1);
        out.exitGroup(nullptr, GroupType::Block);
        // Written after the outer block has been closed, so it is read at the root, once the
        // blocks' window no longer applies.
        out.serializeInt(123456, 4);
    }
    const auto data = stream.data();
    for (const bool viaInline : {true, false}) {
        SCOPED_TRACE(viaInline ? "inline" : "virtual");
        Io::MemoryInputStream input(data.data(), data.size());
        BinaryDeserializer in(input, data.size());
        // One String takes both long texts, the second being one character longer than the first.
        String text;
        in.enterBlock(nullptr);
        viaInline ? in.deserializeStringInline(text) : in.deserializeString(text);
        EXPECT_EQ(text.toStdString(), longest);
        in.enterBlock(nullptr);
        EXPECT_EQ(viaInline ? in.deserializeIntInline(2) : in.deserializeInt(2), -7);
        // The end refers to the innermost group: the outer block still holds a string and a number
        // here.
        EXPECT_TRUE(viaInline ? in.isEndOfGroupInline(nullptr) : in.isEndOfGroup(nullptr));
        in.exitGroup(nullptr, GroupType::Block);
        viaInline ? in.deserializeStringInline(text) : in.deserializeString(text);
        EXPECT_EQ(text.toStdString(), longer);
        EXPECT_EQ(viaInline ? in.deserializeUIntInline(1) : in.deserializeUInt(1), 9u);
        in.exitGroup(nullptr, GroupType::Block);
        EXPECT_EQ(viaInline ? in.deserializeIntInline(4) : in.deserializeInt(4), 123456);
        // With no group open, the end means that the data is used up, which also proves that the
        // reads consumed exactly what was written.
        EXPECT_TRUE(viaInline ? in.isEndOfGroupInline(nullptr) : in.isEndOfGroup(nullptr));
    }
}

// The inline calls belong to the common deserializer interface, so they must also work for a
// reader that has no binary window. The XML reader has to answer them through its own group
// handling.
TEST(ReadWindow, OtherBackEndsServeTheInlineReadsThroughTheirOwn) {
    Io::ArrayOutputStream stream;
    {
        XmlSerializer out(stream, String(u"doc"));
        SerializationVisitor visitor(out);
        String name(u"value");
        int32_t count = -12;
        out.enterBlock("item");
        // The same visitor calls serve both directions: with a serializer they write the
        // variables, with a deserializer they fill them. Names and order therefore match the
        // reading part below.
        visitor.namedValue("name", name);
        visitor.namedValue("count", count);
        out.exitGroup("item", GroupType::Block);
        // The document is completed before its bytes are taken from the stream.
        out.finalize();
    }
    const auto data = stream.data();
    Io::MemoryInputStream input(data.data(), data.size());
    XmlDeserializer in(input);
    SerializationVisitor visitor(in);
    String name;
    // Starts with a value other than the stored -12, so the final check fails if the read leaves
    // it untouched.
    int32_t count = 0;
    in.enterBlock("item");
    visitor.namedValue("name", name);
    visitor.namedValue("count", count);
    EXPECT_TRUE(in.isEndOfGroupInline("item"));
    in.exitGroupInline("item", GroupType::Block);
    in.finalize();
    EXPECT_EQ(name.toStdString(), "value");
    EXPECT_EQ(count, -12);
}

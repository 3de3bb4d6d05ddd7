// The binary back end: byte-exact encodings, reading back, and the errors of damaged input.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/tests/RecordingSerializer.h"

using namespace Norix;
using Bytes = std::vector<uint8_t>;
using GroupType = Detail::SerializerBase::GroupType;

namespace {

// Runs the callback against a fresh serializer and returns what reached the stream. The serializer
// lives in an inner scope so that its destructor has run before the bytes are copied; the test of
// a block left open at destruction relies on this.
Bytes written(const std::function<void(BinarySerializer&)>& write) {
    Io::ArrayOutputStream stream;
    {
        BinarySerializer out(stream);
        write(out);
    }
    const auto data = stream.data();
    return Bytes(reinterpret_cast<const uint8_t*>(data.data()), reinterpret_cast<const uint8_t*>(data.data()) + data.size());
}

// Reads the bytes with a budget equal to their number and turns the outcome into a string that
// tests can compare. Only the library's Exception is caught, so any other exception type still
// escapes and fails the test.
std::string messageOf(const Bytes& bytes, const std::function<void(BinaryDeserializer&)>& read) {
    Io::MemoryInputStream stream(bytes.data(), int64_t(bytes.size()));
    BinaryDeserializer in(stream, int64_t(bytes.size()));
    try {
        read(in);
    } catch (const Exception& e) {
        return e.what();
    }
    return "no error";
}

} // namespace

// A size is stored seven bits per byte, lowest bits first, with the top bit set on every byte but
// the last. For 300 the low seven bits are 0x2C, stored as 0xAC, and the remaining 2 follows. Nine
// bytes carry 63 bits, so all ones stands for "no size": every negative value is written that way,
// and INT64_MAX, having the same bits, also reads back as -1.
TEST(BinarySerialization, VarintsHaveTheirFixedBytes) {
    const struct {
        int64_t value;
        Bytes bytes;
        // Differs from value where the encoding loses information: -12345 and INT64_MAX both come
        // back as -1.
        int64_t readBack;
    } cases[] = {
        {0, {0x00}, 0},
        {127, {0x7F}, 127},
        {128, {0x80, 0x01}, 128},
        {300, {0xAC, 0x02}, 300},
        {int64_t(1) << 62, {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x40}, int64_t(1) << 62},
        {INT64_MAX, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, -1},
        {-1, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, -1},
        {-12345, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, -1},
    };
    for (const auto& c : cases) {
        const Bytes bytes = written([&](BinarySerializer& out) { out.serializeSize(c.value); });
        EXPECT_EQ(bytes, c.bytes) << c.value;
        // an unbounded budget, so that the size itself is not refused as larger than the bytes left
        Io::MemoryInputStream stream(bytes.data(), int64_t(bytes.size()));
        BinaryDeserializer in(stream, INT64_MAX);
        EXPECT_EQ(in.deserializeSize(), c.readBack) << c.value;
    }
}

// Names and plain groups leave no bytes in this format. Only a list (its count) and a block (its
// length) add a prefix, so reader and writer must agree on the order and width of the values.
TEST(BinarySerialization, ValueTreeIsByteExactAndReadsBack) {
    const Bytes bytes = written([](BinarySerializer& out) {
        SerializationVisitor visitor(out);
        int32_t number = -2;
        visitor.namedValue("number", number);
        String text(u"h\u00e9");
        visitor.namedValue("text", text);
        String empty;
        visitor.namedValue("empty", empty);
        out.enterList("list", 3);
        // 0xABCD has its top bit set, so it shows both the low-byte-first order (0xCD, 0xAB) and,
        // when read back as signed, the sign extension to -21555.
        for (uint16_t v : {1, 2, 0xABCD}) {
            out.enterGroup("item");
            out.serializeUInt(v, 2);
            out.exitGroup("item", GroupType::Group);
        }
        out.exitGroup("list", GroupType::List);
        out.enterBlock("block");
        out.serializeInt(7, 8);
        out.exitGroup("block", GroupType::Block);
        out.serializeBool(true);
        out.serializeFloat(1.5, 4);
        out.serializeFloat(-2.0, 8);
        // Takes two bytes in the output, 0x41 0x00, although the argument is 1.
        out.serializeChar(u'A', 1);
    });
    const Bytes expected = {0xFE, 0xFF, 0xFF, 0xFF,                     // int32 -2
                            0x03, 'h',  0xC3, 0xA9,                     // "hé" in UTF-8
                            0x00,                                       // empty string
                            0x03, 0x01, 0x00, 0x02, 0x00, 0xCD, 0xAB,   // list of three uint16
                            0x08, 0x07, 0, 0, 0, 0, 0, 0, 0,            // block holding one int64
                            0x01,                                       // bool
                            0x00, 0x00, 0xC0, 0x3F,                     // float 1.5
                            0, 0, 0, 0, 0, 0, 0x00, 0xC0,               // double -2
                            0x41, 0x00};                                // char
    EXPECT_EQ(bytes, expected);

    EXPECT_EQ(messageOf(bytes,
                        [](BinaryDeserializer& in) {
                            SerializationVisitor visitor(in);
                            int32_t number = 0;
                            visitor.namedValue("number", number);
                            EXPECT_EQ(number, -2);
                            // The target starts as "x" so that a reader which leaves it untouched
                            // for a stored empty string would be noticed.
                            String text, empty(u"x");
                            visitor.namedValue("text", text);
                            visitor.namedValue("empty", empty);
                            EXPECT_EQ(text, String(u"h\u00e9"));
                            EXPECT_EQ(empty, String());
                            // The items are read without entering their groups, which works
                            // because "item" wrote nothing. A failed ASSERT here leaves only the
                            // lambda; the test function goes on.
                            ASSERT_EQ(in.enterList("list"), 3);
                            EXPECT_EQ(in.deserializeUInt(2), 1u);
                            EXPECT_EQ(in.deserializeUInt(2), 2u);
                            EXPECT_EQ(in.deserializeInt(2), int16_t(0xABCD));
                            in.exitGroup("list", GroupType::List);
                            in.enterBlock("block");
                            EXPECT_EQ(in.deserializeInt(8), 7);
                            // Inside a block the end is judged by the block's length: eight bytes
                            // were stored and eight were read, although more data follows in the
                            // stream.
                            EXPECT_TRUE(in.isEndOfGroup("block"));
                            in.exitGroup("block", GroupType::Block);
                            EXPECT_TRUE(in.deserializeBool());
                            EXPECT_EQ(in.deserializeFloat(4), 1.5);
                            EXPECT_EQ(in.deserializeFloat(8), -2.0);
                            EXPECT_EQ(in.deserializeChar(1), u'A');
                            // Outside any block the end is that of the whole budget, so this also
                            // proves that the reads above consumed exactly the bytes written.
                            EXPECT_TRUE(in.isEndOfGroup(nullptr));
                        }),
              "no error");
}

// Each block is its length, then its bytes, however deep it sits; strings
// are UTF-8 whatever their length (unpaired surrogates become '?').
TEST(BinarySerialization, NestedBlocksAndLongStringsAreByteExact) {
    const std::u16string longText(300, u'x');
    // The literal is split before "b" because b is a hex digit and would otherwise be taken into
    // the \xD800 escape.
    const std::u16string mixed = u"a\U0001F600\xD800" u"b"; // a pair, then a lone high surrogate
    const Bytes bytes = written([&](BinarySerializer& out) {
        out.enterBlock("outer");
        out.serializeUInt(1, 1);
        out.enterBlock("inner");
        for (int i = 0; i < 200; ++i) out.serializeUInt(uint64_t(i), 1);
        out.exitGroup("inner", GroupType::Block);
        out.enterBlock("empty");
        // "inner" is already closed here, so the two open blocks are "outer" and "empty".
        EXPECT_EQ(out.openBlocks(), 2);
        out.exitGroup("empty", GroupType::Block);
        out.serializeString(longText.data(), int64_t(longText.size()));
        out.exitGroup("outer", GroupType::Block);
        out.serializeString(mixed.data(), int64_t(mixed.size()));
        EXPECT_EQ(out.openBlocks(), 0);
    });
    // 200 needs two size bytes: 200 & 0x7F is 0x48, stored as 0xC8, and 200 >> 7 is 1.
    Bytes inner = {0xC8, 0x01}; // 200
    for (int i = 0; i < 200; ++i) inner.push_back(uint8_t(i));
    Bytes content = {0x01};
    content.insert(content.end(), inner.begin(), inner.end());
    content.push_back(0x00); // the empty block
    content.insert(content.end(), {0xAC, 0x02});  // 300
    content.insert(content.end(), 300, uint8_t('x'));
    // The outer length counts the nested prefixes too: 1 + 202 + 1 + 2 + 300 = 506, giving 0xFA,
    // 0x03. Two bytes hold sizes below 2^14, which the assertion after this line confirms.
    Bytes expected = {uint8_t(0x80 | (content.size() & 0x7F)), uint8_t(content.size() >> 7)};
    ASSERT_LT(content.size(), 1u << 14);
    expected.insert(expected.end(), content.begin(), content.end());
    // The length counts UTF-8 bytes, not UTF-16 units: five units become 1 + 4 + 1 + 1 = 7 bytes,
    // the pair taking four and the lone surrogate one.
    expected.insert(expected.end(), {0x07, 'a', 0xF0, 0x9F, 0x98, 0x80, '?', 'b'});
    EXPECT_EQ(bytes, expected);
}

// A length of -1 means "up to the first zero unit", while an explicit length keeps embedded zeros
// as data. A null pointer with -1 is written like an empty string.
TEST(BinarySerialization, StringsStopAtZeroAndRefuseNothingValid) {
    const char16_t withZero[] = {u'a', u'b', 0, u'c', 0};
    EXPECT_EQ(written([&](BinarySerializer& out) { out.serializeString(withZero, -1); }), (Bytes{0x02, 'a', 'b'}));
    EXPECT_EQ(written([&](BinarySerializer& out) { out.serializeString(withZero, 4); }),
              (Bytes{0x04, 'a', 'b', 0x00, 'c'}));
    EXPECT_EQ(written([&](BinarySerializer& out) { out.serializeString(nullptr, -1); }), (Bytes{0x00}));
    EXPECT_EQ(written([&](BinarySerializer& out) { out.serializeNarrowString("ok"); }), (Bytes{0x02, 'o', 'k'}));
}

TEST(BinarySerialization, DamagedInputFailsWithItsMessage) {
    const std::string corrupted = "The binary stream is corrupted.";
    // The nine-byte form that reads back as -1. Lists and blocks report it with messages of their
    // own, a string with the general one.
    const Bytes noSize = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
    // Each case is damaged in one respect. The endless varint is refused although its tenth byte
    // would finish it, since nine bytes are the limit. The list claims three items with two bytes
    // left, which is refused on entry, before any item is read. The surrogate case is 0xD83D, half
    // of a pair and so not a character alone.
    const struct {
        const char* what;
        Bytes bytes;
        std::function<void(BinaryDeserializer&)> read;
        std::string message;
    } cases[] = {
        {"varint without end", {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01},
         [](BinaryDeserializer& in) { in.deserializeSize(); }, corrupted},
        {"truncated varint", {0x80}, [](BinaryDeserializer& in) { in.deserializeSize(); }, corrupted},
        {"list one over the bytes", {0x03, 1, 2}, [](BinaryDeserializer& in) { in.enterList("l"); }, corrupted},
        {"list of no size", noSize, [](BinaryDeserializer& in) { in.enterList("l"); }, "Invalid list size."},
        {"block of no size", noSize, [](BinaryDeserializer& in) { in.enterBlock("b"); }, "Invalid block size."},
        {"block over the bytes", {0x05, 1, 2}, [](BinaryDeserializer& in) { in.enterBlock("b"); }, corrupted},
        {"int4 from 3 bytes", {1, 2, 3}, [](BinaryDeserializer& in) { in.deserializeInt(4); }, corrupted},
        {"surrogate char", {0x3D, 0xD8}, [](BinaryDeserializer& in) { in.deserializeChar(2); }, corrupted},
        {"string over the bytes", {0x04, 'a'}, [](BinaryDeserializer& in) {
             String s;
             in.deserializeString(s);
         }, corrupted},
        {"string of no size", noSize, [](BinaryDeserializer& in) {
             String s;
             in.deserializeString(s);
         }, corrupted},
        {"read past a block", {0x01, 0x07, 0x09}, [](BinaryDeserializer& in) {
             in.enterBlock("b");
             in.deserializeUInt(1);
             // The block holds one byte, 0x07. The 0x09 behind it is in the stream but outside the
             // block, so this second read must fail.
             in.deserializeUInt(1);
         }, corrupted},
        {"sanitize over the bytes", {1, 2}, [](BinaryDeserializer& in) { in.sanitizeSize(3); }, corrupted},
        {"sanitize negative", {1, 2}, [](BinaryDeserializer& in) { in.sanitizeSize(-1); }, corrupted},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(messageOf(c.bytes, c.read), c.message) << c.what;
    }
}

TEST(BinarySerialization, HugeStoredLengthsAllocateNothingLarge) {
    // a budget far above the real bytes: the length passes the budget test but the bytes never come
    const Bytes bytes = {0x80, 0x80, 0x80, 0x80, 0x04, 'x'}; // 2^30
    for (const bool asBlock : {true, false}) {
        Io::MemoryInputStream stream(bytes.data(), int64_t(bytes.size()));
        // The budget of 2^40 exceeds the stored 2^30, so only the stream running dry after one
        // byte can reveal the damage.
        BinaryDeserializer in(stream, int64_t(1) << 40);
        String s;
        try {
            asBlock ? in.enterBlock("b") : in.deserializeString(s);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "The binary stream is corrupted.");
        }
    }
}

TEST(BinarySerialization, CountsAndLengthsPastThirtyTwoBitsAreRefused) {
    // The budget allows them; the callers' containers and block buffers
    // count in signed 32 bits, so 2^31 would wrap there. 2^31 - 1 passes.
    const struct {
        // The last byte supplies bits 28 and up: 0x08 there gives 2^31, while 0x07 above four full
        // bytes gives 2^31 - 1.
        Bytes bytes;
        bool refused;
    } counts[] = {{{0x80, 0x80, 0x80, 0x80, 0x08}, true}, {{0xFF, 0xFF, 0xFF, 0xFF, 0x07}, false}};
    for (const auto& c : counts) {
        Io::MemoryInputStream stream(c.bytes.data(), int64_t(c.bytes.size()));
        BinaryDeserializer in(stream, INT64_MAX);
        if (c.refused) {
            EXPECT_THROW(in.enterList("l"), Exception);
        } else {
            EXPECT_EQ(in.enterList("l"), INT32_MAX);
        }
        // A fresh stream and reader are needed because enterList has already consumed the size.
        Io::MemoryInputStream again(c.bytes.data(), int64_t(c.bytes.size()));
        BinaryDeserializer block(again, INT64_MAX);
        try {
            // Fails for both sizes with the same message: 2^31 is past the limit, and 2^31 - 1
            // passes it but has no bytes behind it.
            block.enterBlock("b");
            ADD_FAILURE() << "no bytes behind the length";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "The binary stream is corrupted.");
        }
    }
}

// Leaving a block moves past whatever was not read. Here four of 20 bytes are read, the exit drops
// the other 16, and the next read finds 0x2A.
TEST(BinarySerialization, BlocksAreSkippedWholeAndBudgetsEndGroups) {
    Bytes bytes = {20};
    for (uint8_t i = 0; i < 20; ++i) {
        bytes.push_back(i);
    }
    bytes.push_back(0x2A);
    EXPECT_EQ(messageOf(bytes,
                        [](BinaryDeserializer& in) {
                            in.enterBlock("b");
                            EXPECT_EQ(in.deserializeUInt(4), 0x03020100u);
                            EXPECT_FALSE(in.isEndOfGroup("b"));
                            in.exitGroup("b", GroupType::Block);
                            EXPECT_EQ(in.deserializeUInt(1), 0x2Au);
                        }),
              "no error");

    // a byte count smaller than the data ends the group there
    const Bytes four = {1, 0, 0, 0, 9, 9};
    Io::MemoryInputStream stream(four.data(), int64_t(four.size()));
    // The budget is 4 of the 6 bytes present, so one int32 uses it up and the two nines are out of
    // reach.
    BinaryDeserializer in(stream, 4);
    EXPECT_FALSE(in.isEndOfGroup(nullptr));
    EXPECT_EQ(in.deserializeInt(4), 1);
    EXPECT_TRUE(in.isEndOfGroup(nullptr));
    EXPECT_THROW(in.deserializeUInt(1), Exception);
}

TEST(BinarySerialization, RawDataInterfacesAreTheFirstDecorators) {
    Io::ArrayOutputStream stream;
    BinarySerializer out(stream);
    IBinaryDataSaver* saver = out.contexts().getDecorator<IBinaryDataSaver>();
    // The serializer itself is the decorator found, so raw writes through the interface land in
    // the same output as its own.
    ASSERT_EQ(saver, static_cast<IBinaryDataSaver*>(&out));
    EXPECT_EQ(out.contexts().getDecorator<IBinaryDataLoader>(), nullptr);

    // a later context offering the same interface does not win; removing it keeps the first
    IBinaryDataSaver* other = reinterpret_cast<IBinaryDataSaver*>(&stream);
    const auto later = SharedPtr<ISerializationContext>(makeSharedPtr<DecoratorWrapperContext<IBinaryDataSaver>>(other));
    out.contexts().addContext(later);
    EXPECT_EQ(out.contexts().getDecorator<IBinaryDataSaver>(), saver);
    out.contexts().removeContext(later);
    // Removing a context that is already gone must have no effect, in particular not take out the
    // first one.
    out.contexts().removeContext(later);
    EXPECT_EQ(out.contexts().getDecorator<IBinaryDataSaver>(), saver);

    saver->serializeSize(-1);
    // Raw data is written without a length, so the reader has to know that two bytes follow.
    saver->serializeData("ab", 2);
    // The pointer is stored as its eight-byte value and compared after reading; it is never
    // dereferenced, so any number will do.
    out.serializePtr(reinterpret_cast<const void*>(uintptr_t(0x1122)));
    const auto data = stream.data();
    ASSERT_EQ(data.size(), 9 + 2 + 8);
    Io::MemoryInputStream input(data.data(), data.size());
    BinaryDeserializer in(input, data.size());
    IBinaryDataLoader* loader = in.contexts().getDecorator<IBinaryDataLoader>();
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->deserializeSize(), -1);
    char two[2];
    loader->deserializeData(two, 2);
    EXPECT_EQ(std::string(two, 2), "ab");
    EXPECT_EQ(in.deserializePtr(), reinterpret_cast<const void*>(uintptr_t(0x1122)));
}

namespace {

struct Thrower {};
// Stands for user code that fails in the middle of serialization. It throws a standard exception,
// not the library's, to show that groups are left whatever the type.
[[maybe_unused]] void defineSerialization(SerializationVisitor&, Thrower&) { throw std::runtime_error("inner"); }

// Serializes itself recursively. The same object is passed at each level, so depth counts down
// across the levels: 3 becomes 2 in "top", 1 in the first "level" and 0 in the second, which then
// writes the throwing "leaf".
struct Nest {
    int depth = 3;
};
void defineSerialization(SerializationVisitor& visitor, Nest& nest) {
    if (--nest.depth == 0) {
        Thrower thrower;
        visitor.namedValue("leaf", thrower);
        return;
    }
    visitor.namedValue("level", nest);
}

// Adds the leaveGroup calls, with the group type as a number, to the tokens the base class
// records, so that one list shows entries and exits in order.
class LeaveRecorder : public NorixTest::RecordingSerializer {
public:
    void leaveGroup(const char* name, GroupType type) override {
        tokens.push_back("leave " + NorixTest::nameOf(name) + " " + std::to_string(int(type)));
    }
};

} // namespace

TEST(BinarySerialization, AnExceptionLeavesNestedGroupsInnermostFirst) {
    LeaveRecorder out;
    SerializationVisitor visitor(out);
    Nest nest;
    EXPECT_THROW(visitor.namedValue("top", nest), std::runtime_error);
    const NorixTest::Tokens expected = {"enter top",    "enter level",  "enter level", "enter leaf",
                                        "leave leaf 0", "leave level 0", "leave level 0", "leave top 0"};
    EXPECT_EQ(out.tokens, expected);

    // the binary writer finishes an interrupted block with what it holds
    const Bytes bytes = written([](BinarySerializer& out) {
        try {
            SerializationVisitor visitor(out);
            out.enterBlock("b");
            // Leaves the block while the exception unwinds, before the handler is reached, which
            // is why no block is open after the try statement.
            struct Guard {
                BinarySerializer& out;
                ~Guard() { out.leaveGroup("b", GroupType::Block); }
            } guard{out};
            int32_t value = 5;
            visitor.namedValue("v", value);
            Thrower thrower;
            visitor.namedValue("t", thrower);
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(out.openBlocks(), 0);
    });
    // Length 4, then the int32 5. The value that threw added nothing.
    EXPECT_EQ(bytes, (Bytes{0x04, 0x05, 0, 0, 0}));
}

// A block's length precedes its content, so the content has to wait until the block is left. The 7
// written before it is already in the stream; the unfinished block leaves neither length nor
// bytes.
TEST(BinarySerialization, DestroyingWithAnOpenBlockDiscardsItsBytes) {
    const Bytes bytes = written([](BinarySerializer& out) {
        out.serializeInt(7, 1);
        out.enterBlock("b");
        out.serializeInt(1, 4);
    });
    EXPECT_EQ(bytes, (Bytes{0x07}));
}

// Leaving a block that was never entered changes nothing, on either side,
// and a string whose length a 32-bit count cannot hold is refused before a
// unit of it is read.
TEST(BinarySerialization, UnmatchedBlockExitsAndOverlongStrings) {
    // One unmatched exit comes before any data and one after it, to show that neither adds a byte
    // nor disturbs the 7.
    const Bytes bytes = written([](BinarySerializer& out) {
        out.exitGroup("b", GroupType::Block);
        out.serializeInt(7, 1);
        out.exitGroup("b", GroupType::Block);
    });
    EXPECT_EQ(bytes, (Bytes{0x07}));
    EXPECT_EQ(messageOf(bytes,
                        [](BinaryDeserializer& in) {
                            in.exitGroup("b", GroupType::Block);
                            EXPECT_EQ(in.deserializeInt(1), 7);
                            in.exitGroup("b", GroupType::Block);
                        }),
              "no error");

    Io::ArrayOutputStream stream;
    BinarySerializer out(stream);
    const char16_t one[] = u"x";
    try {
        // The buffer holds a single unit, so the length check must come first: 2^31 is one more
        // than a signed 32-bit count can hold.
        out.serializeString(one, int64_t(1) << 31);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "The string is too long for the binary stream.");
    }
    // The refusal also comes before the length prefix, so the stream stays empty.
    EXPECT_EQ(stream.data().size(), 0);
}

// The one-line text form: what each value kind writes, reading it back, and the reader's errors.

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/SimpleTextSerialization.h"
#include "NorixLib/testing/BackEnds.h"

using namespace Norix;
using GroupType = Detail::SerializerBase::GroupType;

namespace {

std::string textOf(const std::function<void(SimpleTextSerializer&)>& write, const char16_t* separator = u" ",
                   SimpleTextSerializer::VariableNames names = SimpleTextSerializer::VariableNames::Omit) {
    SimpleTextSerializer out(separator, names);
    write(out);
    // Taking the result twice must give the same text, so getResult may neither consume nor extend
    // what was written.
    EXPECT_EQ(out.getResult(), out.getResult());
    return out.getResult().toStdString();
}

// Returns a fixed text when nothing is thrown, so that inputs that must succeed can stand in the
// same table as the failing ones.
std::string errorOf(const char16_t* text, const std::function<void(SimpleTextDeserializer&)>& read) {
    SimpleTextDeserializer in{String(text)};
    try {
        read(in);
    } catch (const Exception& e) {
        return e.what();
    }
    return "no error";
}

// The count is announced before the values and has to match them; both names are null, as lists
// written here are unnamed.
void list(SimpleTextSerializer& out, std::initializer_list<int> values) {
    out.enterList(nullptr, int32_t(values.size()));
    for (int v : values) out.serializeInt(v, 4);
    out.exitGroup(nullptr, GroupType::List);
}

} // namespace

TEST(SimpleTextSerialization, EveryValueKindHasItsText) {
    // The width decides the digits of a float: width 4 rounds to float and writes up to nine
    // digits (0.1 becomes 0.100000001, 123456789 becomes 123456792), width 8 up to seventeen. A
    // char of width 1 is sign-extended, so 0xE9 comes out as U+FFE9. NaN loses its sign but zero
    // keeps it, and pointers are padded to sixteen hexadecimal digits.
    const struct {
        std::function<void(SimpleTextSerializer&)> write;
        std::string text;
    } cases[] = {
        {[](auto& o) { o.serializeBool(true); o.serializeBool(false); }, "true false"},
        {[](auto& o) { o.serializeInt(-42, 4); o.serializeUInt(18446744073709551615ull, 8); }, "-42 18446744073709551615"},
        {[](auto& o) { o.serializeChar(u'\u00e9', 2); o.serializeChar(0xE9, 1); }, "\u00e9 \uffe9"},
        {[](auto& o) { o.serializeFloat(1.5, 8); o.serializeFloat(0.1, 4); o.serializeFloat(0.1, 8); },
         "1.5 0.100000001 0.10000000000000001"},
        {[](auto& o) { o.serializeFloat(1e20, 4); o.serializeFloat(1e20, 8); o.serializeFloat(1e-5, 8); },
         "1.00000002e+20 1e+20 1.0000000000000001e-05"},
        {[](auto& o) { o.serializeFloat(123456789, 4); o.serializeFloat(-0.0, 8); o.serializeFloat(0, 8); }, "123456792 -0 0"},
        {[](auto& o) { o.serializeFloat(INFINITY, 8); o.serializeFloat(-INFINITY, 4); o.serializeFloat(-NAN, 8); },
         "inf -inf nan"},
        {[](auto& o) { o.serializePtr(nullptr); o.serializePtr(reinterpret_cast<void*>(0xABCDEF)); },
         "0x0000000000000000 0x0000000000abcdef"},
        {[](auto& o) { o.serializeString(u"a b", -1); o.serializeString(nullptr, -1); o.serializeInt(2, 4); }, "\"a b\" \"\" 2"},
        {[](auto& o) { list(o, {1, 2, 3}); }, "{ 1 2 3 }"},
        {[](auto& o) { list(o, {}); list(o, {7}); }, "{} { 7 }"},
        {[](auto& o) {
             o.enterList(nullptr, 2);
             list(o, {1, 2});
             list(o, {3});
             o.exitGroup(nullptr, GroupType::List);
         }, "{ { 1 2 } { 3 } }"},
        {[](auto& o) {
             // With names omitted a group leaves no mark in the text, so a reader has to know the
             // structure; only lists can be recognised by their braces.
             o.enterGroup("g");
             o.serializeInt(4, 4);
             o.serializeBool(true);
             o.exitGroup("g", GroupType::Group);
             o.serializeInt(5, 4);
         }, "4 true 5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(textOf(c.write), c.text);
    }
    // The space inside the braces depends on the separator: " " and ", " put one there, while ","
    // gives "{1,2}".
    EXPECT_EQ(textOf([](auto& o) { list(o, {1, 2}); }, u","), "{1,2}");
    EXPECT_EQ(textOf(
                  [](auto& o) {
                      o.enterGroup("pos");
                      o.serializeInt(1, 4);
                      o.serializeInt(2, 4);
                      o.exitGroup("pos", GroupType::Group);
                      o.enterList("l", 2);
                      o.serializeInt(1, 4);
                      o.serializeInt(2, 4);
                      o.exitGroup("l", GroupType::List);
                  },
                  u", ", SimpleTextSerializer::VariableNames::Include),
              "pos(1, 2), l({ 1, 2 })");
    // names are UTF-8; an empty name still encloses its group
    EXPECT_EQ(textOf(
                  [](auto& o) {
                      // The literal is split before the "e" because that letter is a hexadecimal
                      // digit and would be taken into the \x9F escape. Of the groups below, the
                      // one with an empty name keeps its parentheses, and the one with a null name
                      // has none.
                      o.enterGroup("gr\xC3\xB6\xC3\x9F" "e");
                      o.serializeInt(1, 4);
                      o.exitGroup("gr\xC3\xB6\xC3\x9F" "e", GroupType::Group);
                      o.enterGroup("");
                      o.serializeInt(2, 4);
                      o.exitGroup("", GroupType::Group);
                      o.enterGroup(nullptr);
                      o.serializeInt(3, 4);
                      o.exitGroup(nullptr, GroupType::Group);
                  },
                  u", ", SimpleTextSerializer::VariableNames::Include),
              "gr\xC3\xB6\xC3\x9F" "e(1), (2), 3");
    EXPECT_EQ(textOf([](auto&) {}), "");
}

TEST(SimpleTextSerialization, ValuesReadBack) {
    SimpleTextDeserializer in{String(u"true 1.5 -7 255 \u00e9 word { 1 2 } {} 0x0000000000abcdef nan -inf 0.100000001")};
    EXPECT_TRUE(in.deserializeBool());
    EXPECT_EQ(in.deserializeFloat(8), 1.5);
    EXPECT_EQ(in.deserializeInt(1), -7);
    EXPECT_EQ(in.deserializeUInt(1), 255u);
    EXPECT_EQ(in.deserializeChar(2), u'\u00e9');
    String s;
    in.deserializeString(s);
    EXPECT_EQ(s, String(u"word"));
    // The text holds no element count, so -1 is returned and the caller has to loop until
    // isEndOfGroup.
    EXPECT_EQ(in.enterList(nullptr), -1);
    int64_t sum = 0;
    while (!in.isEndOfGroup(nullptr)) sum += in.deserializeInt(4);
    in.exitGroup(nullptr, GroupType::List);
    EXPECT_EQ(sum, 3);
    in.enterList(nullptr);
    // An empty list is at its end at once; it still has to be closed with exitGroup before the
    // next value.
    EXPECT_TRUE(in.isEndOfGroup(nullptr));
    in.exitGroup(nullptr, GroupType::List);
    EXPECT_EQ(in.deserializePtr(), reinterpret_cast<const void*>(0xABCDEF));
    EXPECT_TRUE(std::isnan(in.deserializeFloat(8)));
    EXPECT_EQ(in.deserializeFloat(8), -INFINITY);
    // Nine digits are enough to identify a float, so narrowing the parsed double gives back
    // exactly 0.1f.
    EXPECT_EQ(float(in.deserializeFloat(4)), 0.1f);
    EXPECT_FALSE(in.hasMoreData());
    EXPECT_EQ(in.getRemainingData(), String());

    SimpleTextDeserializer partial{String(u"1 2 3 ")};
    partial.deserializeInt(4);
    // The rest begins directly after the last token, with the blank in front of the next one and
    // the trailing blank kept.
    EXPECT_EQ(partial.getRemainingData(), String(u" 2 3 "));
    EXPECT_TRUE(partial.hasMoreData());

    // An integer ends where formatted input stops: at a sign after its digits.
    SimpleTextDeserializer signs{String(u"8+0 12-3")};
    EXPECT_EQ(signs.deserializeUInt(2), 8u);
    EXPECT_EQ(signs.getRemainingData(), String(u"+0 12-3"));
    // The "+" left by the previous read now begins a number of its own, so "8+0" holds two values
    // without a blank between them.
    EXPECT_EQ(signs.deserializeInt(4), 0);
    EXPECT_EQ(signs.deserializeInt(4), 12);
    EXPECT_EQ(signs.deserializeInt(4), -3);

    const char16_t withNul[] = {u'5', 0, u'6'};
    SimpleTextDeserializer cut{String(withNul, 3)};
    // A zero unit ends the text: the 6 behind it is not reached, although the String was built
    // with all three units.
    EXPECT_EQ(cut.deserializeInt(4), 5);
    EXPECT_FALSE(cut.hasMoreData());

    SimpleTextDeserializer bools{String(u"TRUE False 1 0 true}")};
    // Case does not matter and the digits count too. The last word stops before the brace, which
    // remains there as an end-of-list mark.
    for (bool expected : {true, false, true, false, true}) EXPECT_EQ(bools.deserializeBool(), expected);
    EXPECT_TRUE(bools.isEndOfGroup(nullptr));
}

// Every decimal reads as the correctly rounded double strtod gives in the C
// locale, bit for bit, and ends where its token ends, whether it is short or not.
TEST(SimpleTextSerialization, DecimalsReadAsStrtodReadsThem) {
    // The fixed entries sit at the limits of a fast decimal path: 15 and 16 digits, many decimals,
    // leading zeros, a bare point. 9007199254740993 is 2^53 + 1, halfway between two doubles, and
    // has to round to the even one, 9007199254740992.
    std::vector<std::string> numbers = {"0",        "-0",          "0.0",          "-0.000",
                                        "5",        "0.1",         "0.3",          "333.5",
                                        "007.25",   "1e5",         "5.",           ".5",
                                        "2.5e-3",   "-1.5E+2",     "9007199254740993",
                                        "123456789012345", "1234567890123456", "0.000000000000001",
                                        "0.0000000000000001", "999999999999999.9", "4.35",
                                        "1.7976931348623157", "89255.0000000000001"};
    // The seed is fixed and the engine's sequence is set by the C++ standard, so a failure shows
    // up again with the same numbers.
    std::mt19937_64 random(12345);
    const auto next = [&random] { return random() >> 33; };
    for (int i = 0; i < 3000; ++i) {
        const int digits = 1 + int(next() % 17);
        std::string number = (next() % 4 == 0) ? "-" : "";
        // Ranges from 0 to digits, and neither end writes a point, so whole numbers occur as well.
        // With five digits and point 2 the result has the form 12.345.
        const int point = int(next() % (digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point && d > 0) number += '.';
            number += char('0' + next() % 10);
        }
        numbers.push_back(number);
    }
    // The expected value is parsed in an explicit C locale, so it does not depend on the locale
    // the process runs in.
    const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    ASSERT_NE(cLocale, locale_t(0));
    for (const std::string& number : numbers) {
        const std::string text = number + " x";
        SimpleTextDeserializer in{String::fromAscii(text.c_str())};
        const double read = in.deserializeFloat(8);
        char* end = nullptr;
        const double expected = strtod_l(number.c_str(), &end, cLocale);
        // Compared as bytes, because == would accept 0 for -0.
        ASSERT_EQ(std::memcmp(&read, &expected, sizeof read), 0) << number << ": " << read << " != " << expected;
        // The end pointer marks where strtod stopped, so both the value and the extent of the
        // token are compared; for a number used up whole the rest is " x".
        EXPECT_EQ(in.getRemainingData(), String::fromAscii(end) + u" x") << number;
    }
    freelocale(cLocale);
}

TEST(SimpleTextSerialization, EveryStringReadsBackWhole) {
    // Strings that would not read back as one word are quoted; the rest is
    // written as it is, so plain words keep their old text.
    struct Case {
        const char16_t* value;
        const char16_t* text;
    };
    // Quotes are needed for an empty string, whitespace, a leading quote or a brace, and a quote
    // inside quoted text is escaped. A backslash or a quote in the middle of a word needs nothing,
    // so a"b stays bare.
    for (const Case& c : {Case{u"word", u"word"}, Case{u"", u"\"\""}, Case{u"two words", u"\"two words\""},
                          Case{u"tab\there", u"\"tab\there\""}, Case{u"\"quoted\"", u"\"\\\"quoted\\\"\""},
                          Case{u"back\\slash", u"back\\slash"}, Case{u"}", u"\"}\""}, Case{u"a\"b", u"a\"b"}}) {
        SimpleTextSerializer out;
        // The list puts a closing brace right after the string and the 7 follows that, so a string
        // read too short or too long spoils the reads after it.
        out.enterList(nullptr, 1);
        out.serializeString(c.value, -1);
        out.exitGroup(nullptr, GroupType::List);
        out.serializeInt(7, 4);
        EXPECT_EQ(out.getResult(), String(u"{ ") << c.text << u" } 7");
        SimpleTextDeserializer in(out.getResult());
        in.enterList(nullptr);
        // For the value "}" this is where a missing pair of quotes would show: the brace would be
        // taken for the end of the list.
        ASSERT_FALSE(in.isEndOfGroup(nullptr)) << int(c.value[0]);
        String read;
        in.deserializeString(read);
        EXPECT_EQ(read, String(c.value));
        in.exitGroup(nullptr, GroupType::List);
        EXPECT_EQ(in.deserializeInt(4), 7);
        EXPECT_FALSE(in.hasMoreData());
    }
    // A word that starts with a quote and has no closing one is a plain word.
    SimpleTextDeserializer open{String(u"\"open next")};
    String word;
    open.deserializeString(word);
    EXPECT_EQ(word, String(u"\"open"));
}

TEST(SimpleTextSerialization, BadTextFailsWithItsMessage) {
    // Two kinds of failure are told apart: text that does not parse, which includes numbers beyond
    // 64 bits or beyond a double, and integers that parse but do not fit the requested width, such
    // as 128 for width 1. The row "127 -128" confirms that both limits themselves are accepted.
    const struct {
        const char16_t* text;
        std::function<void(SimpleTextDeserializer&)> read;
        std::string message;
    } cases[] = {
        {u"1", [](auto& in) { in.enterList(nullptr); }, "Unsuccessfully tried to deserialize start-of-list mark"},
        {u"{ 1", [](auto& in) { in.enterList(nullptr); in.deserializeInt(4); in.exitGroup(nullptr, GroupType::List); },
         "Unsuccessfully tried to deserialize end-of-list mark"},
        {u"", [](auto& in) { in.deserializeBool(); }, "Unsuccessfully tried to deserialize bool"},
        {u"yes", [](auto& in) { in.deserializeBool(); }, "Tried to deserialize bool: got yes, but allowed values are true/false/0/1"},
        {u"", [](auto& in) { in.deserializeChar(2); }, "Unsuccessfully tried to deserialize char"},
        {u"\u00e9", [](auto& in) { in.deserializeChar(1); }, "The char value is out of range"},
        {u"x", [](auto& in) { in.deserializeInt(4); }, "Unsuccessfully tried to deserialize int"},
        {u"99999999999999999999", [](auto& in) { in.deserializeInt(8); }, "Unsuccessfully tried to deserialize int"},
        {u"128", [](auto& in) { in.deserializeInt(1); }, "The int value is out of range"},
        {u"-129", [](auto& in) { in.deserializeInt(1); }, "The int value is out of range"},
        {u"127 -128", [](auto& in) { in.deserializeInt(1); in.deserializeInt(1); }, "no error"},
        {u"2147483648", [](auto& in) { in.deserializeInt(4); }, "The int value is out of range"},
        {u"256", [](auto& in) { in.deserializeUInt(1); }, "The unsigned int value is out of range"},
        {u"-", [](auto& in) { in.deserializeUInt(1); }, "Unsuccessfully tried to deserialize unsigned int"},
        {u"abc", [](auto& in) { in.deserializeFloat(8); }, "Unsuccessfully tried to deserialize floating point"},
        {u"1e999", [](auto& in) { in.deserializeFloat(8); }, "Unsuccessfully tried to deserialize floating point"},
        {u"  ", [](auto& in) { String s; in.deserializeString(s); }, "Unsuccessfully tried to deserialize string"},
        {u"zz", [](auto& in) { in.deserializePtr(); }, "Unsuccessfully tried to deserialize pointer"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf(c.text, c.read), c.message) << String(c.text).toStdString();
    }
    // a refused bool word stays readable; other failures are final
    SimpleTextDeserializer in{String(u"yes 5")};
    EXPECT_THROW(in.deserializeBool(), Exception);
    String s;
    in.deserializeString(s);
    EXPECT_EQ(s, String(u"yes"));
    // a bool word of marks only is a word not allowed, returned whole
    SimpleTextDeserializer marks{String(u"} 1")};
    EXPECT_EQ(errorOf(u"}", [](auto& r) { r.deserializeBool(); }),
              "Tried to deserialize bool: got , but allowed values are true/false/0/1");
    // The message shows an empty word, because a brace is a mark and not part of a word; after the
    // failure it is still there to end a group.
    EXPECT_THROW(marks.deserializeBool(), Exception);
    EXPECT_TRUE(marks.isEndOfGroup(nullptr));
    SimpleTextDeserializer broken{String(u"x 5")};
    EXPECT_THROW(broken.deserializeInt(4), Exception);
    // The failed read of "x" is not skipped over: the second attempt fails too, and the 5 behind
    // it can no longer be reached.
    EXPECT_THROW(broken.deserializeInt(4), Exception);
    EXPECT_FALSE(broken.hasMoreData());
}

// An integer is read as formatted extraction reads one: a sign in front,
// then digits, up to the first character that cannot continue it, which
// stays unread.
TEST(SimpleTextSerialization, AnIntegerEndsWhereItCannotContinue) {
    // A null rest marks a text that must be refused. There is no base prefix, so "-0x10" is zero
    // followed by "x10", and the leading zeros of "007.5" do not make it octal.
    const struct {
        const char16_t* text;
        int64_t value;
        const char16_t* rest;
    } cases[] = {
        {u"8+0", 8, u"+0"},      {u"80x", 80, u"x"},     {u"1-2", 1, u"-2"},
        {u"+5", 5, u""},         {u"-0x10", 0, u"x10"},  {u"007.5", 7, u".5"},
        {u"123456789012345678901-2", 0, nullptr}, // 21 digits: out of a 64-bit integer's range
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(String(c.text).toStdString());
        for (const bool isUnsigned : {false, true}) {
            SimpleTextDeserializer in{String(c.text)};
            if (c.rest == nullptr) {
                EXPECT_THROW(isUnsigned ? int64_t(in.deserializeUInt(8)) : in.deserializeInt(8), Exception);
                continue;
            }
            // Rows with a minus sign are checked for the signed read only, since their expected
            // value is meant for that one.
            if (isUnsigned && c.text[0] == u'-') {
                continue;
            }
            EXPECT_EQ(isUnsigned ? int64_t(in.deserializeUInt(8)) : in.deserializeInt(8), c.value);
            EXPECT_EQ(in.getRemainingData(), String(c.rest));
        }
    }
    // Only one sign may stand before the digits; a second one leaves no number to read.
    EXPECT_EQ(errorOf(u"+-5", [](auto& in) { in.deserializeInt(4); }), "Unsuccessfully tried to deserialize int");
}

namespace {

/// The process's C locale set to `name` for one scope (as a host that takes
/// its user's locale does), then restored.
class ScopedLocale {
public:
    // The string setlocale returns may be overwritten by the next call, so it is copied in the
    // initializer, before the body sets the new locale.
    explicit ScopedLocale(const char* name) : m_previous(std::setlocale(LC_ALL, nullptr)) {
        // A null result means that the locale is not available, and the current one then stays in
        // force; callers have to ask isSet before relying on it.
        m_set = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, m_previous.c_str()); }
    bool isSet() const { return m_set; }

private:
    std::string m_previous;
    bool m_set = false;
};

/// The bits of the double every back end reads back after writing `value` with width 8.
void expectDoubleRoundTrips(double value) {
    // The trace names the back end, so a failure inside the loop can be traced to one format. An
    // empty "unread" means that the reader used up everything that was written.
    for (const NorixTest::BackEnd backEnd : NorixTest::kBackEnds) {
        SCOPED_TRACE(NorixTest::backEndName(backEnd));
        double read = 0;
        const std::string unread = NorixTest::roundTrip(
            backEnd, [&](ISerializer& out) { out.serializeFloat(value, 8); },
            [&](IDeserializer& in) { read = in.deserializeFloat(8); }, NorixTest::ReadChecks{true});
        EXPECT_EQ(unread, "");
        EXPECT_EQ(std::memcmp(&read, &value, sizeof value), 0) << read << " != " << value;
    }
}

} // namespace

// A number is one token however long it is written: digits past the
// 400th are no new value.
TEST(SimpleTextSerialization, ALongNumberIsReadWhole) {
    const std::string zeros(500, '0');
    // Each number has 500 zeros before its significant digits, so a reader that cuts a token at a
    // fixed length would lose the 7 or the ff, or would take the remainder for a further value.
    const String ints = String::fromAscii((zeros + "7 -" + zeros + "7 0x" + zeros + "ff 8").c_str());
    SimpleTextDeserializer in{ints};
    EXPECT_EQ(in.deserializeInt(4), 7);
    EXPECT_EQ(in.deserializeInt(4), -7);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(in.deserializePtr()), 0xffu);
    EXPECT_EQ(in.deserializeUInt(4), 8u);
    EXPECT_FALSE(in.hasMoreData());
    // The second number is 25 * 10^-502 scaled by 10^500, which gives 0.25. Both the digits at the
    // far end and the exponent after them must be taken into account.
    SimpleTextDeserializer floats{String::fromAscii(("1.5" + zeros + " 0." + zeros + "25e500 9").c_str())};
    EXPECT_EQ(floats.deserializeFloat(8), 1.5);
    EXPECT_EQ(floats.deserializeFloat(8), 0.25);
    EXPECT_EQ(floats.deserializeInt(4), 9);
}

// The smallest normal double and the subnormals below it are written with
// their 17 digits and read back bit for bit; only values past the range of a
// double (overflow, or underflow to zero) are refused.
TEST(SimpleTextSerialization, SubnormalDoublesReadBack) {
    const double smallest = 4.9406564584124654e-324;
    // The first value is the largest subnormal, one step below 2.2250738585072014e-308, and
    // "smallest" is the least positive double, so both ends of the subnormal range are covered.
    for (const double value : {2.2250738585072009e-308, 1e-310, smallest, -1e-310}) {
        expectDoubleRoundTrips(value);
    }
    EXPECT_EQ(textOf([&](auto& o) { o.serializeFloat(smallest, 8); }), "4.9406564584124654e-324");
    // 2e-324 is less than half of the smallest double and so rounds to zero, which counts as
    // underflow and is refused instead of being read as 0.
    for (const char16_t* text : {u"1e-400", u"2e-324", u"-1e999"}) {
        EXPECT_EQ(errorOf(text, [](auto& in) { in.deserializeFloat(8); }),
                  "Unsuccessfully tried to deserialize floating point")
            << String(text).toStdString();
    }
}

// Numbers are written and read with a "." whatever the process's numeric
// locale; a decimal-comma locale changes neither the text nor the value.
TEST(SimpleTextSerialization, NumbersIgnoreTheNumericLocale) {
    // Has to be in force before the first number is formatted; its destructor restores the old
    // locale even if the test is skipped or ends early.
    const ScopedLocale german("de_DE.UTF-8");
    if (!german.isSet()) {
        GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed (scripts/install-deps makes it)";
    }
    EXPECT_EQ(textOf([](auto& o) { o.serializeFloat(1.5, 8); o.serializeFloat(0.1, 4); o.serializeFloat(1e20, 4); }),
              "1.5 0.100000001 1.00000002e+20");
    for (const double value : {1.5, -0.1, 1e-310, 1.7976931348623157e308, 123456.789}) {
        expectDoubleRoundTrips(value);
    }
    SimpleTextDeserializer in{String(u"2.5e-3 1,5")};
    EXPECT_EQ(in.deserializeFloat(8), 2.5e-3);
    // Under this locale "1,5" would be one number to strtod; here the comma ends it, giving 1 with
    // ",5" left over.
    EXPECT_EQ(in.deserializeFloat(8), 1.0);
    EXPECT_EQ(in.getRemainingData(), String(u",5"));
}

// Every UTF-16 unit is kept as it is, a lone surrogate included: written,
// read as a char or inside a word, and left in the unread rest, so the reads
// after it stay in step. (The binary and XML forms refuse a lone surrogate
// char on their own terms.)
TEST(SimpleTextSerialization, LoneSurrogatesAreKept) {
    SimpleTextSerializer out;
    out.serializeChar(0xD800, 2);
    out.serializeInt(7, 4);
    const String written = out.getResult();
    // Three units: the surrogate, the separator and the digit 7. A replacement character would
    // also give three, so the unit itself is checked next.
    ASSERT_EQ(written.length(), 3);
    EXPECT_EQ(written.text()[0], char16_t(0xD800));

    SimpleTextDeserializer chars(written);
    EXPECT_EQ(chars.deserializeChar(2), char16_t(0xD800));
    EXPECT_EQ(chars.deserializeInt(4), 7);

    // The low surrogate stands inside a word, and the high one is a word of its own followed by a
    // blank, so neither can join a partner.
    const char16_t units[] = {u'a', 0xDC00, u'b', u' ', 0xD83D, u' ', u'5'};
    SimpleTextDeserializer words{String(StringView(units, 7))};
    String word;
    words.deserializeString(word);
    EXPECT_EQ(word.view(), StringView(units, 3));
    const String rest = words.getRemainingData();
    // Four units are left: the blank after the first word, the high surrogate, another blank and
    // the 5.
    EXPECT_EQ(rest.view(), StringView(units + 3, 4));
    words.deserializeString(word);
    EXPECT_EQ(word.view(), StringView(units + 4, 1));
    EXPECT_EQ(words.deserializeInt(4), 5);

    char16_t unit = 0;
    int64_t after = 0;
    const std::string unread = NorixTest::roundTrip(
        NorixTest::BackEnd::SimpleText, [](ISerializer& o) { o.serializeChar(0xDC00, 2); o.serializeInt(9, 4); },
        [&](IDeserializer& in) { unit = in.deserializeChar(2); after = in.deserializeInt(4); }, NorixTest::ReadChecks{true});
    EXPECT_EQ(unread, "");
    EXPECT_EQ(unit, char16_t(0xDC00));
    EXPECT_EQ(after, 9);
}

// Borrowed text reads as its own copy would; after keepText the reader no
// longer needs the caller's units (they are overwritten here), and a
// reset starts over on text of its own.
TEST(SimpleTextSerialization, BorrowedTextReadsInPlaceUntilKept) {
    std::u16string units = u" 12 2.5 word 7 rest";
    SimpleTextDeserializer in{String()};
    // The length ends the text in front of " rest", which lies in the same buffer; reads must stop
    // there even though readable units follow.
    in.borrow(units.data(), 14); // " 12 2.5 word 7"
    EXPECT_EQ(in.deserializeInt(4), 12);
    EXPECT_EQ(in.deserializeFloat(8), 2.5);
    // Called in the middle of reading, so the position has to carry over to the copy. It must come
    // before the caller changes or frees the units, as the next line does.
    in.keepText();
    std::fill(units.begin(), units.end(), u'9');
    String word;
    in.deserializeString(word);
    EXPECT_EQ(word, String(u"word"));
    EXPECT_EQ(in.getRemainingData(), String(u" 7"));
    EXPECT_EQ(in.deserializeInt(4), 7);
    EXPECT_FALSE(in.hasMoreData());
    // After the 7 the borrowed length is used up, so this read fails and leaves the reader in its
    // failed state for the next step.
    EXPECT_THROW(in.deserializeInt(4), Exception);

    // a new text after a failure reads from its start
    in.borrow(units.data(), 2);
    // The buffer now holds only nines and two units were borrowed, hence 99. It also shows that a
    // new text clears the failure, which would otherwise be final.
    EXPECT_EQ(in.deserializeInt(4), 99);
    in.reset(StringView(u"5"));
    EXPECT_EQ(in.deserializeInt(4), 5);
}

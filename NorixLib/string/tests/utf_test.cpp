// UTF-8 decoding and encoding, the UTF-16 check and ASCII narrowing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NorixLib/base/Allocator.h"
#include "NorixLib/string/String.h"
#include "NorixLib/string/Utf.h"

using Norix::String;
using Norix::StringView;

namespace {

// The byte count is passed on its own and the result is copied from begin to end, so a zero unit
// inside the text stays in the comparison. The overlong NUL case depends on this: it must give a
// zero unit followed by x, not an empty string.
std::u16string decode(const std::string& bytes, char replacement) {
    const String s = String::fromUtf8(bytes.data(), static_cast<int>(bytes.size()), replacement);
    return std::u16string(s.begin(), s.end());
}

// characterCount() leaves out the terminator that rawLength() counts, so the expected strings in
// the table are written without one.
std::string encode(const std::u16string& units, char replacement) {
    const auto buffer = Norix::Str::toUtf8(StringView(units.data(), int64_t(units.size())), replacement);
    return std::string(buffer.text(), size_t(buffer.characterCount()));
}

} // namespace

TEST(Utf8, Decoding) {
    struct Case {
        const char* name;
        std::string bytes;
        char replacement;
        std::u16string expected;
    };
    // A malformed sequence gives one replacement unit, or none when the replacement is 0. How much
    // input it uses up differs: ED A0 80 is a complete three-byte form and gives a single "?",
    // while in C3 41 the lead is replaced alone and 41 is decoded afresh, giving "?A". For the
    // pair, F0 9F 98 80 is U+1F600; less 0x10000 that is 0xF600, whose upper bits 0x3D give D83D
    // and whose lower ten bits 0x200 give DE00. F4 90 80 80 would be 0x110000, one past the
    // largest code point.
    const Case cases[] = {
        {"two-byte", "\x48\xC3\xA9", '?', {0x48, 0xE9}},
        {"four-byte pair", "\xF0\x9F\x98\x80", '?', {0xD83D, 0xDE00}},
        {"encoded surrogate", "\xED\xA0\x80", '?', u"?"},
        {"encoded surrogate dropped", "\xED\xA0\x80", 0, u""},
        {"above U+10FFFF", "\xF4\x90\x80\x80", '?', u"?"},
        {"cut at end", "\xC3", '?', u"?"},
        {"missing continuation", "\xC3\x41", '?', u"?A"},
        {"continuation as lead", "\x80x", '?', u"?x"},
        {"F8 lead", "\xF8", 0, u""},
        // Overlong forms decode to the value they encode.
        {"overlong slash", "\xC0\xAF", '?', u"/"},
        {"overlong slash, no replacement", "\xC0\xAF", 0, u"/"},
        {"overlong NUL", std::string("\xC0\x80x", 3), '?', std::u16string{0, u'x'}},
        {"three-byte overlong slash", "\xE0\x80\xAF", '?', u"/"},
        {"four-byte overlong", "\xF0\x80\x80\xAF", '?', u"/"},
        {"four-byte overlong of U+E9", "\xF0\x80\x83\xA9", '?', {0xE9}},
        {"smallest two-byte", "\xC2\x80", '?', {0x80}},
        {"smallest three-byte", "\xE0\xA0\x80", '?', {0x800}},
        {"largest", "\xF4\x8F\xBF\xBF", '?', {0xDBFF, 0xDFFF}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode(c.bytes, c.replacement), c.expected) << c.name;
    }
}

TEST(Utf8, DecodedStringHasNoSlack) {
    const String s = String::fromUtf8("\xC3\xA9\xC3\xA9", 4, '?');
    EXPECT_EQ(s.length(), 2);
    // Two units and the terminator. Storage sized from the four input bytes would show up here as
    // a larger capacity.
    EXPECT_EQ(s.capacity(), 3);
    // The overload without a length accepts a null pointer and treats it as empty text.
    EXPECT_TRUE(String::fromUtf8(nullptr, '?').isEmpty());
}

TEST(Utf8, Encoding) {
    struct Case {
        const char* name;
        std::u16string units;
        char replacement;
        std::string expected;
    };
    // With replacement 0 a lone surrogate vanishes and its neighbours close up, so a, DC00, b
    // becomes "ab". The last case is special: DBC0 DC41 is U+100041, and it is written as the
    // single byte 0x41 instead of a four-byte sequence.
    const Case cases[] = {
        {"ascii", u"Az", 0, "Az"},
        {"two-byte", {0xE9}, 0, "\xC3\xA9"},
        {"three-byte", {0x20AC}, 0, "\xE2\x82\xAC"},
        {"pair", {0xD83D, 0xDE00}, 0, "\xF0\x9F\x98\x80"},
        {"lone high", {0xD800}, '?', "?"},
        {"lone low between", {u'a', 0xDC00, u'b'}, 0, "ab"},
        {"plane-16 byte escape", {0xDBC0, 0xDC41}, 0, "A"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encode(c.units, c.replacement), c.expected) << c.name;
    }
}

TEST(Utf8, BufferShapes) {
    const auto empty = Norix::Str::toUtf8(StringView(), '?');
    // Empty output owns no block, yet text() must still point at a terminator so that callers can
    // use it as a C string.
    EXPECT_FALSE(empty.hasBlock());
    EXPECT_EQ(empty.text()[0], '\0');
    const char16_t lone[] = {0xD800};
    const auto dropped = Norix::Str::toUtf8(StringView(lone, 1), 0);
    EXPECT_FALSE(dropped.hasBlock());
    // Without a block not even the terminator is counted, so the raw length is 0 here but 3 for
    // the two characters of "ab" below.
    EXPECT_EQ(dropped.rawLength(), 0);
    const auto text = String(u"ab").toUtf8(0);
    EXPECT_EQ(text.rawLength(), 3);  // the terminator is counted
    EXPECT_EQ(text.characterCount(), 2);
    // The bytes are reserved for the unit count and grow by half when the
    // terminator or multi-byte forms need more: 10 units, 10 bytes, then 15.
    EXPECT_EQ(String(u"0123456789").toUtf8(0).capacity(), 15);
    // Half of 1 rounds down to 0, so the first growth has to add at least one byte. The two bytes
    // of the character and the terminator then fill the 3.
    EXPECT_EQ(String(u"\u00e9").toUtf8(0).capacity(), 3);  // 1, then 2, then 3
}

TEST(Utf16, Check) {
    struct Case {
        std::u16string units;
        char replacement;
        std::u16string expected;
    };
    // Order matters in a pair: DE00 before D83D is two lone surrogates and gives two replacements,
    // while D83D before DE00 passes unchanged.
    const Case cases[] = {
        {{0x41, 0xDC00, 0x42}, 0, {0x41, 0x42}},
        {{0x41, 0xDC00, 0x42}, '?', {0x41, u'?', 0x42}},
        {{0xDC00}, 0, {}},
        {{0xD83D, 0xDE00}, 0, {0xD83D, 0xDE00}},
        {{0xDE00, 0xD83D}, '?', u"??"},
    };
    for (const Case& c : cases) {
        const auto checked = Norix::Str::toUtf16(StringView(c.units.data(), int64_t(c.units.size())), c.replacement);
        EXPECT_EQ(std::u16string(checked.text(), size_t(checked.characterCount())), c.expected);
        const String s = String::fromUtf16(c.units.data(), int(c.units.size()), c.replacement);
        EXPECT_EQ(std::u16string(s.begin(), s.end()), c.expected);
    }
    const char16_t lone[] = {0xDC00};
    EXPECT_FALSE(Norix::Str::toUtf16(StringView(lone, 1), 0).hasBlock());
}

TEST(Utf16, WellFormedTextIsCopiedOnceAtExactSize) {
    // The surrogate check copies nothing for well-formed text: the String is
    // the one allocation, made at the input's length plus the terminator.
    const std::u16string wellFormed = u"na\u00EFve \U0001F600 text";
    const int length = int(wellFormed.size());
    // Counts this thread's allocations around the construction alone. The String returned by
    // make() is built directly in s, so no copy or move adds to the count, and the counter is read
    // again before the comparison strings are made. The text is 13 units long, because the emoji
    // takes two, so the expected capacity is 14.
    const auto madeBy = [&](const char* name, auto make) {
        const int64_t before = Norix::getThreadAllocationCount();
        const String s = make();
        EXPECT_EQ(Norix::getThreadAllocationCount() - before, 1) << name;
        EXPECT_EQ(std::u16string(s.begin(), s.end()), wellFormed) << name;
        EXPECT_EQ(s.capacity(), length + 1) << name;
    };
    madeBy("fromUtf16 with length", [&] { return String::fromUtf16(wellFormed.data(), length, '?'); });
    madeBy("fromUtf16 to the terminator", [&] { return String::fromUtf16(wellFormed.c_str(), '?'); });
    madeBy("char16_t constructor", [&] { return String(wellFormed.c_str()); });
    madeBy("char16_t constructor with length", [&] { return String(wellFormed.data(), length); });
    madeBy("u16string constructor", [&] { return String(wellFormed); });

    // A text that needs correcting: the corrected copy, then the exact String.
    const char16_t broken[] = {u'a', 0xDC00, u'b', 0xD800};
    const int64_t before = Norix::getThreadAllocationCount();
    // The array has no terminator, so the length must be given. Each of the two lone surrogates is
    // replaced one for one, which keeps 4 units and makes the exact capacity 5.
    const String corrected = String::fromUtf16(broken, 4, '?');
    EXPECT_EQ(Norix::getThreadAllocationCount() - before, 2);
    EXPECT_EQ(std::u16string(corrected.begin(), corrected.end()), u"a?b?");
    EXPECT_EQ(corrected.capacity(), 5);
}

// Here a replacement of 0 is written as a NUL byte, whereas the UTF-8 and UTF-16 conversions drop
// the unit. The output therefore keeps one byte per input unit, and positions in the two texts
// match.
TEST(Ascii, NarrowingReplacesAndNeverDrops) {
    const char16_t text[] = {0x41, 0xE9};
    const auto replaced = Norix::Str::toAscii(StringView(text, 2), '?');
    // An assertion rather than an expectation, because the next line reads three bytes from the
    // buffer.
    ASSERT_EQ(replaced.rawLength(), 3);
    EXPECT_EQ(std::string(replaced.text(), 3), std::string("A?\0", 3));
    const auto zeroed = Norix::Str::toAscii(StringView(text, 2), 0);
    ASSERT_EQ(zeroed.rawLength(), 3);
    EXPECT_EQ(std::string(zeroed.text(), 3), std::string("A\0\0", 3));
}

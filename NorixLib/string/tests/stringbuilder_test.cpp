// Norix::StringBuilder: part kinds and their storage, and the fixed,
// locale-independent number forms.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <locale>
#include <string>

#include "NorixLib/common/Exception.h"
#include "NorixLib/string/StringBuilder.h"

using Norix::String;
using Norix::StringBuilder;

namespace {

// Checks how StringBuilder stores appended parts, joins them in str() and writes numbers and
// pointers. Appending only records a part, either as a view, an owned copy or a value held in
// place; the joined String is made by str() from the total length. built() runs one value through
// that whole path and returns UTF-8, so the number tests can compare plain literals.
template <class T>
std::string built(T value) {
    return StringBuilder().append(value).str().toStdString();
}

// A numeric punctuation with "," as decimal point and grouping by three, to
// show that the builder's forms do not follow the global locale.
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The string holds the byte value 3, not the digit, and its last group size repeats: under
    // this facet a stream would write 1234567 as "1.234.567".
    std::string do_grouping() const override { return "\3"; }
};

} // namespace

TEST(StringBuilder, EmptyBuilderGivesAnEmptyString) {
    const String s = StringBuilder().str();
    EXPECT_TRUE(s.isEmpty());
    // Joining nothing must not allocate a block, not even for the zero.
    EXPECT_EQ(s.capacity(), 0);
}

TEST(StringBuilder, PartsStayInsideForFourThenMoveToSix) {
    StringBuilder b;
    for (int i = 0; i < 4; ++i) {
        b.append(u"ab");
        EXPECT_TRUE(b.partsInline());
        // While the parts are inside the builder, partCapacity() follows the number of parts and
        // does not report the room for four.
        EXPECT_EQ(b.partCapacity(), i + 1);
    }
    b.append(u"ab");
    EXPECT_FALSE(b.partsInline());
    // The fifth part leaves the inner storage, with half as much again: 4 + 4 / 2 = 6. Below, the
    // sixth part fills that and the seventh grows it to 6 + 6 / 2 = 9.
    EXPECT_EQ(b.partCapacity(), 6);
    for (int i = 0; i < 2; ++i) {
        b.append(u'x');
    }
    EXPECT_EQ(b.partCapacity(), 9);
    EXPECT_EQ(b.str().toStdString(), "ababababab" "xx");
}

TEST(StringBuilder, PartKindsAndJoin) {
    StringBuilder b;
    const String owned(u"copy");
    // Each kind is stored differently. The literal is only pointed to and must outlive the
    // builder, the String is copied, the single unit sits in the part itself, and the narrow text
    // needs its own storage because it is widened.
    b.append(u"view").append(owned).append(u'!').append(Norix::NarrowStringView("ascii"));
    EXPECT_FALSE(b.part(0).isOwned());
    EXPECT_TRUE(b.part(1).isOwned());
    EXPECT_TRUE(b.part(2).isInPlace());
    EXPECT_TRUE(b.part(3).isOwned());
    const String joined = b.str();
    EXPECT_EQ(joined.toStdString(), "viewcopy!ascii");
    EXPECT_EQ(joined.capacity(), joined.length() + 1);
    EXPECT_EQ(b.str(), joined);  // str() leaves the builder unchanged
    EXPECT_EQ(b.totalLength(), 14u);
}

TEST(StringBuilder, Utf8PartDecodesWithoutReplacement) {
    // C3 A9 is the UTF-8 form of U+00E9, and FF can't start any sequence. The bad byte vanishes
    // without leaving a U+FFFD.
    const char text[] = "\xC3\xA9\xFF";
    EXPECT_EQ(StringBuilder().appendUtf8(text, 3).str(), String(u"\u00e9"));
}

// The forms match printf's %g with 9 significant digits for float and 17 for double, enough to
// read the same value back. Exponent form starts below 1e-4 or once the exponent reaches the digit
// count: 1e10f has exponent 10 and switches, 123456789.0 has exponent 8 and doesn't.
TEST(StringBuilder, FloatingPointForms) {
    EXPECT_EQ(built(0.1f), "0.100000001");
    EXPECT_EQ(built(1.0f), "1");
    EXPECT_EQ(built(1e10f), "1e+10");
    EXPECT_EQ(built(0.1), "0.10000000000000001");
    EXPECT_EQ(built(-0.0), "-0");
    EXPECT_EQ(built(-0.0f), "-0");
    EXPECT_EQ(built(0.0), "0");
    EXPECT_EQ(built(1e-5), "1.0000000000000001e-05");
    EXPECT_EQ(built(-2.5), "-2.5");
    EXPECT_EQ(built(123456789.0), "123456789");
    EXPECT_EQ(built(1e17), "1e+17");
    EXPECT_EQ(built(0.0001), "0.0001");
    EXPECT_EQ(built(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(built(-std::numeric_limits<float>::infinity()), "-inf");
    EXPECT_EQ(built(std::numeric_limits<double>::quiet_NaN()), "nan");
    // NaN loses its sign, although negative zero and negative infinity keep theirs.
    EXPECT_EQ(built(-std::numeric_limits<double>::quiet_NaN()), "nan");
}

TEST(StringBuilder, NumberFormsIgnoreTheGlobalLocale) {
    // The new locale owns the facet and deletes it, so there is no matching delete here.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    const std::string fraction = built(2.5);
    const std::string large = built(int64_t(1234567));
    // The old locale comes back before the checks, so neither they nor later tests run with the
    // comma facet.
    std::locale::global(previous);
    EXPECT_EQ(fraction, "2.5");
    EXPECT_EQ(large, "1234567");
}

TEST(StringBuilder, Integers) {
    // The lowest int64_t has no positive counterpart, so a conversion that simply negated the
    // value would overflow.
    EXPECT_EQ(built(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(built(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
    EXPECT_EQ(built(-42), "-42");
    EXPECT_EQ(built(7u), "7");
    StringBuilder zero;
    zero.append(0);
    EXPECT_TRUE(zero.part(0).isInPlace());
    EXPECT_EQ(zero.str().toStdString(), "0");
}

// Addresses have a fixed width of 16 lower-case digits, padded with zeros, and null gets the same
// form instead of a special word.
TEST(StringBuilder, Pointers) {
    EXPECT_EQ(built(static_cast<const void*>(nullptr)), "0x0000000000000000");
    EXPECT_EQ(built(reinterpret_cast<const void*>(uintptr_t(0x1A))), "0x000000000000001a");
    EXPECT_EQ(built(reinterpret_cast<const void*>(UINTPTR_MAX)), "0xffffffffffffffff");
    EXPECT_EQ(built(reinterpret_cast<const void*>(uintptr_t(0x5))), "0x0000000000000005");
}

// A null text pointer is an empty part, where measuring it read address 0.
TEST(StringBuilder, NullTextPointerIsAnEmptyPart) {
    StringBuilder b;
    b.append(u"a").append(static_cast<const char16_t*>(nullptr)).append(u"b");
    // The null text still counts as a part but adds nothing to the length.
    EXPECT_EQ(b.partCount(), 3);
    EXPECT_EQ(b.totalLength(), 2u);
    EXPECT_EQ(b.str().toStdString(), "ab");
}

// Text beyond what a String holds is refused before anything is copied: the
// 32-bit length would wrap and the copy run past its block. The views claim
// more units than exist; none is read.
TEST(StringBuilder, TextBeyondTheStringLimitThrows) {
    static const char16_t units[2] = {u'x', 0};
    StringBuilder copied;
    EXPECT_THROW(copied.append(Norix::StringView(units, int64_t(1) << 31)), Norix::Exception);
    using Claimed = const char16_t[(1 << 30) + 1];
    // The array type has 2^30 + 1 elements, the last one counted as the terminating zero, so each
    // append records 2^30 units.
    const auto& claimed = *reinterpret_cast<Claimed*>(&units);
    StringBuilder joined;
    joined.append(claimed).append(claimed);
    EXPECT_EQ(joined.totalLength(), uint64_t(1) << 31);
    // Each part alone is within the limit, so append() accepts both. The 64-bit total reaches 2^31
    // without wrapping, and str() is the place that refuses it.
    EXPECT_THROW(joined.str(), Norix::Exception);
}

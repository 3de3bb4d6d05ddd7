/*
 * Turns text and numbers into new strings by escaping, padding, shortening, splitting and display
 * formatting, and compares texts by edit distance or wildcard. Numbers take one of two routes:
 * dates and padded fields go through decimal and leftPad and ignore the locale, while display
 * forms take their decimal point and grouping from the user locale helpers. getFormattedMemorySize
 * builds on getFormattedWithoutTrailingZeros, which builds on the floating-point getFormatted, so
 * a change to the rounding there shows in all three. No state is kept between calls except the
 * thousands separator, which the integer getFormatted stores on first use.
 */
#include "NorixLib/string/StringUtils.h"

#include <cmath>
#include <cwctype>
#include <iomanip>
#include <mutex>
#include <sstream>
#include <string>

#include "NorixLib/base/StopException.h"
#include "NorixLib/string/StringBuilder.h"
#include "NorixLib/string/StringInternal.h"
#include "NorixLib/string/UserLocale.h"

namespace Norix {
namespace {

String decimal(int64_t value) {
    return StringBuilder().append(value).str();
}

// Narrows stream output to UTF-16. Where wchar_t holds a whole code point, a value from 0x10000 up
// becomes a surrogate pair: 0x1F600 gives 0xD83D and 0xDE00. Values above 0x10FFFF are dropped.
String fromWide(const std::wstring& text) {
    String result;
    result.reserve(static_cast<int>(text.size()));
    for (wchar_t unit : text) {
        const auto cp = static_cast<uint32_t>(unit);
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            // The low half can mask cp directly, without subtracting 0x10000 first, because the
            // lowest ten bits of 0x10000 are zero.
            result << static_cast<char16_t>(0xD800 | ((cp - 0x10000) >> 10))
                   << static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
        } else if (cp < 0x10000) {
            result << static_cast<char16_t>(cp);
        }
    }
    return result;
}

String repeated(char character, int count) {
    return String(Detail::widenByte(character), count);
}

} // namespace

namespace Str {

// The mapping follows the C locale of the process, not the user locale used for numbers, and
// handles a single unit, so a surrogate pair is not mapped as one character.
char16_t toLower(char16_t unit) noexcept {
    return static_cast<char16_t>(std::towlower(static_cast<wint_t>(unit)));
}

char16_t toUpper(char16_t unit) noexcept {
    return static_cast<char16_t>(std::towupper(static_cast<wint_t>(unit)));
}

// Raises the first unit and any unit that follows a space, and leaves the rest as it is: "foo
// BAR-baz" becomes "Foo BAR-baz". Tabs and hyphens do not start a word.
String toTitleCase(String text) {
    for (int32_t i = 0; i < text.length(); ++i) {
        if (i == 0 || text[i - 1] == u' ') {
            text[i] = toUpper(text[i]);
        }
    }
    return text;
}

// Puts a space before each ASCII capital after the first unit, so "maxFrameRate" becomes "Max
// Frame Rate". Runs of capitals are split as well: "parseXML" becomes "Parse X M L".
String camelCaseToTitleCase(StringView text) {
    String result;
    if (text.isEmpty()) {
        return result;
    }
    result.reserve(static_cast<int>(text.length()));
    result << toUpper(text[0]);
    for (int64_t i = 1; i < text.length(); ++i) {
        const char16_t unit = text[i];
        // The narrow upper-case test is only defined for byte values.
        if (unit < 0x80 && unit >= u'A' && unit <= u'Z') {
            result << u' ';
        }
        result << unit;
    }
    return result;
}

// Works in a single pass over the source, so the ampersands of the inserted entities are not
// escaped again.
String escapeXmlCharacters(const String& text) {
    String result;
    result.reserve(text.length());
    for (char16_t unit : text) {
        switch (unit) {
        case u'&': result << u"&amp;"; break;
        case u'<': result << u"&lt;"; break;
        case u'>': result << u"&gt;"; break;
        case u'\'': result << u"&apos;"; break;
        case u'"': result << u"&quot;"; break;
        default: result << unit; break;
        }
    }
    return result;
}

// Replaces units one for one, so the length stays the same: "a/b:c" becomes "a_b_c". The names "."
// and ".." are handled first because a dot is otherwise allowed and would pass through the loop
// unchanged.
String escapeFilename(const String& text) {
    if (text == u".") {
        return String(u"_");
    }
    if (text == u"..") {
        return String(u"__");
    }
    static constexpr char16_t kEscaped[] = u"*\"/\\[]:;|=,<>?";
    String result(text);
    for (char16_t& unit : result) {
        if (unit < 0x20 || StringView(kEscaped).findFirstOf(unit).hasValue()) {
            unit = u'_';
        }
    }
    return result;
}

// Centres the text in width code units. An odd remainder goes to the right: three units in a width
// of 8 leave 5 to fill, 2 before and 3 after. Text that already fills the width comes back
// unchanged.
String surroundWithCharacter(const String& text, char character, int width) {
    const int pad = width - text.length();
    if (pad <= 0) {
        return text;
    }
    String result = repeated(character, pad / 2);
    result << text << repeated(character, pad - pad / 2);
    return result;
}

String toHexadecimal(uint64_t value, bool prefix) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // Sixteen places are enough, as a 64-bit value has sixteen groups of four bits.
    char reversed[16];
    int n = 0;
    // Digits come out lowest first and are emitted backwards below: 0x2F stores 'f', then '2', and
    // yields "2f". Testing at the end makes zero produce one digit.
    do {
        reversed[n++] = kDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    String result = prefix ? String(u"0x") : String();
    result.reserve(result.length() + n);
    while (n > 0) {
        result << static_cast<char16_t>(reversed[--n]);
    }
    return result;
}

// The width counts the minus sign, and the sign goes before the fill: -5 in width 4 with '0' gives
// "-005". A number that is already wide enough is returned whole, never cut.
String leftPad(int64_t value, int width, char16_t fill) {
    const String digits = decimal(value);
    if (digits.length() >= width) {
        return digits;
    }
    const bool negative = value < 0;
    String result;
    result.reserve(width);
    if (negative) {
        result << u'-';
    }
    result << String(fill, width - digits.length()) << digits.view().getSubstr(negative ? 1 : 0);
    return result;
}

// std::tm counts years from 1900 and months from 0, hence the two corrections: tm_year 124, tm_mon
// 0 and tm_mday 5 give "2024-01-05". The year itself is not padded.
String getIsoDate(const std::tm& date) {
    String result = decimal(int64_t(date.tm_year) + 1900);
    result << u'-' << leftPad(date.tm_mon + 1, 2, u'0') << u'-' << leftPad(date.tm_mday, 2, u'0');
    return result;
}

String getCurrentTimestamp(Flags<TimestampFormat> format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    String result;
    // Date and time together take 10 + 1 + 8 units. The separating space is written only when both
    // flags are set, and no flags give an empty string.
    result.reserve(19);
    if (format.has(TimestampFormat::Date)) {
        result << getIsoDate(local);
    }
    if (format.has(TimestampFormat::Date) && format.has(TimestampFormat::Time)) {
        result << u' ';
    }
    if (format.has(TimestampFormat::Time)) {
        result << leftPad(local.tm_hour, 2, u'0') << u':' << leftPad(local.tm_min, 2, u'0') << u':'
               << leftPad(local.tm_sec, 2, u'0');
    }
    return result;
}

namespace {
// With forceQuotes false, text without a space, tab or double quote is returned as it stands, so
// its backslashes stay single and an empty text stays empty.
String exportForm(const String& text, bool forceQuotes) {
    if (!forceQuotes && !text.view().findFirstOf(StringView(u" \t\"")).hasValue()) {
        return text;
    }
    String escaped(text);
    // Backslashes must be doubled before the quotes are escaped. In the other order, the backslash
    // added in front of each quote would itself be doubled.
    escaped.replaceAll(u"\\", u"\\\\");
    escaped.replaceAll(u"\"", u"\\\"");
    return escaped.view().quoted();
}
} // namespace

String getExportString(const String& text) {
    return exportForm(text, false);
}

// Quotes are forced on each item so that a comma inside an item cannot be taken for the ", "
// between items.
String getExportStringArray(ArrayView<const String> items) {
    String result;
    for (int64_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            result << u", ";
        }
        result << exportForm(items[i], true);
    }
    return result;
}

String ellipsize(String text, int maxLength, EllipsisPosition position) {
    if (maxLength >= text.length()) {
        return text;
    }
    // Three units are set aside for the dots. With maxLength 3 or less nothing of the text is kept
    // and the result is the dots alone.
    const int keep = maxLength > 3 ? maxLength - 3 : 0;
    const StringView view = text.view();
    switch (position) {
    case EllipsisPosition::End:
        return view.getSubstr(0, keep) + NarrowStringView("...");
    case EllipsisPosition::Middle: {
        // An odd number of kept units favours the tail: maxLength 10 keeps 7, the first 3 and the
        // last 4, around the dots.
        String result = view.getSubstr(0, keep / 2) + NarrowStringView("...");
        result << view.getSubstr(text.length() - (keep - keep / 2));
        return result;
    }
    }
    // Reached only when position holds a value outside the enumeration, since both named cases
    // return.
    Detail::throwStopException("string/StringUtils", 327);
}

String getFormatted(double value, int decimals) {
    std::wostringstream stream;
    stream.imbue(Detail::userLocaleOrClassic());
    const double scale = static_cast<double>(std::pow(10.0f, static_cast<float>(decimals)));
    // Rounds halves away from zero before the stream formats the number: 0.125 with two decimals
    // becomes 12.5, then 13, and prints as 0.13 with a "." locale. The stream then only has to
    // write out digits that are already settled.
    const double rounded = std::round(value * scale) / scale;
    stream << std::fixed << std::setprecision(decimals) << rounded;
    return fromWide(stream.str());
}

String getFormatted(uint64_t value) {
    // Read once, on the first call, so a later change of the user's locale does not reach this
    // function. Zero means the locale does not group digits, and no separator is written.
    static const char16_t separator = [] {
        return Detail::userDigitGrouping().empty() ? char16_t(0) : Detail::userThousandsSeparator();
    }();
    const bool millions = value >= 100000000ull;
    // The division truncates: 199999999 is shown as "199 M", not "200 M".
    if (millions) {
        value /= 1000000ull;
    }
    String result;
    int digits = 0;
    // Digits are produced lowest first, with a separator before the fourth, seventh and so on,
    // then reversed as a whole. With a comma as separator 1234567 ends up as "1,234,567". The
    // suffix is added after the reversal, or it would come out mirrored at the front.
    do {
        if (separator != 0 && digits > 0 && digits % 3 == 0) {
            result << separator;
        }
        result << static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
        ++digits;
    } while (value != 0);
    result.reverse();
    if (millions) {
        result << u" M";
    }
    return result;
}

String getFormattedWithoutTrailingZeros(double value, int decimals) {
    String text = getFormatted(value, decimals);
    const char16_t point = Detail::userDecimalPoint();
    const Optional<int> pointAt = text.view().findLastOf(point);
    // Without a decimal point the zeros are part of the integer, so "100" must stay as it is.
    if (!pointAt) {
        return text;
    }
    // The decimal point is not '0', so a last kept unit exists.
    const int lastKept = *text.view().findLastNotOf(u'0');
    // The cut falls after the last nonzero digit, or on the point itself when only zeros follow
    // it. "2.50" has its last kept unit at 2 and is cut at 3 to "2.5"; "3.00" stops at the point
    // and is cut at 1 to "3".
    const int cut = lastKept == *pointAt ? *pointAt : lastKept + 1;
    text.erase(cut);
    return text;
}

// The unit is chosen from the exact byte count, before rounding: 1536 shows as 1.5 kB, and one
// byte short of a megabyte rounds to 1024 but is still given in kB. Counts below 1024 are printed
// as integers without a decimal part.
String getFormattedMemorySize(uint64_t bytes) {
    constexpr uint64_t kKilo = 1024;
    constexpr uint64_t kMega = kKilo * 1024;
    constexpr uint64_t kGiga = kMega * 1024;
    if (bytes < kKilo) {
        return decimal(int64_t(bytes)) + NarrowStringView(" B");
    }
    const double count = static_cast<double>(bytes);
    if (bytes < kMega) {
        return getFormattedWithoutTrailingZeros(count / double(kKilo), 1) + NarrowStringView(" kB");
    }
    if (bytes < kGiga) {
        return getFormattedWithoutTrailingZeros(count / double(kMega), 1) + NarrowStringView(" MB");
    }
    return getFormattedWithoutTrailingZeros(count / double(kGiga), 1) + NarrowStringView(" GB");
}

String getFormattedMemorySize(const Expected<uint64_t, String>& bytes) {
    if (bytes.hasValue()) {
        return getFormattedMemorySize(bytes.value());
    }
    String result(u"<ERROR: ");
    result << bytes.error() << u'>';
    return result;
}

String getTime(int64_t milliseconds, char separator, int decimals) {
    String result;
    uint64_t ms = uint64_t(milliseconds);
    if (milliseconds < 0) {
        result << u'-';
        // Negating in unsigned arithmetic also covers the smallest int64_t, whose magnitude does
        // not fit the signed type.
        ms = uint64_t(0) - ms;
    }
    const uint64_t seconds = ms / 1000;
    const uint64_t minutes = ms / 60000;
    const uint64_t hours = minutes / 60;
    const char16_t sep = Detail::widenByte(separator);
    // Hours are neither padded nor wrapped at 24. 3725500 ms with ':' and one decimal gives 62
    // full minutes, so "1:02:05", then the user's decimal point and "5".
    result << StringBuilder().append(hours).str() << sep << leftPad(int64_t(minutes % 60), 2, u'0') << sep
           << leftPad(int64_t(seconds % 60), 2, u'0');
    if (decimals > 0) {
        result << Detail::userDecimalPoint();
        // The small offset makes up for fractions that float holds slightly too low, which would
        // otherwise truncate to the digit below. Digits are cut off, not rounded, so 999 ms with
        // one decimal shows 9.
        float x = static_cast<float>(ms % 1000) * 0.001f + 0.00001f;
        for (int i = 0; i < decimals; ++i) {
            x = x * 10.0f;
            const int digit = static_cast<int>(x);
            result << decimal(digit);
            x -= static_cast<float>(digit);
        }
    }
    return result;
}

// Counts the fewest single-unit insertions, deletions and substitutions that turn a into b;
// "kitten" and "sitting" give 3. Only two rows of the table are kept, so memory grows with the
// length of b alone.
int levenshteinDistance(const String& a, const String& b) {
    const int32_t columns = b.length() + 1;
    auto* previous = static_cast<int32_t*>(norixMalloc(uint64_t(columns) * sizeof(int32_t), alignof(int32_t)));
    int32_t* current = nullptr;
    try {
        current = static_cast<int32_t*>(norixMalloc(uint64_t(columns) * sizeof(int32_t), alignof(int32_t)));
    } catch (...) {
        // The first row is held by a raw pointer, so it has to be released by hand when the second
        // allocation throws.
        Detail::norixFreeNonNull(previous);
        throw;
    }
    // Row zero is the distance from an empty text: j insertions to reach the first j units of b.
    for (int32_t j = 0; j < columns; ++j) {
        previous[j] = j;
    }
    for (int32_t i = 0; i < a.length(); ++i) {
        current[0] = i + 1;
        for (int32_t j = 0; j < b.length(); ++j) {
            const int32_t substitution = previous[j] + (a[i] != b[j] ? 1 : 0);
            const int32_t insertion = current[j] + 1;
            const int32_t deletion = previous[j + 1] + 1;
            current[j + 1] = std::min(std::min(deletion, insertion), substitution);
        }
        // After the swap previous holds the row just finished, so the result is read from there.
        // For an empty a the loop does not run and row zero already gives the answer, the length
        // of b.
        std::swap(previous, current);
    }
    const int result = previous[columns - 1];
    Detail::norixFreeNonNull(previous);
    Detail::norixFreeNonNull(current);
    return result;
}

bool matchWildcard(StringView text, StringView pattern) {
    // Backtracking to the last `*` only: the same answers as trying every
    // split, in O(text x pattern) time and constant stack. Recursing once per
    // unit a star takes overflowed the stack on a long text and took time
    // exponential in the number of stars.
    int64_t t = 0;
    int64_t p = 0;
    // starAt is the pattern index of the last star, or -1 before one is seen; starText is where
    // the text left after that star's run begins.
    int64_t starAt = -1;
    int64_t starText = 0;
    while (t < text.length()) {
        // The star test must come before the plain comparison, or a '*' in the text would match
        // the pattern's star as an ordinary unit.
        if (p < pattern.length() && pattern[p] == u'*') {
            starAt = p++;
            starText = t;
        } else if (p < pattern.length() && (pattern[p] == u'?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (starAt >= 0) {
            // On a mismatch the last star takes one more unit and matching resumes right after it.
            // For "abcbd" against "a*bd" the star first takes nothing, fails at 'c', then grows to
            // "bc" and matches.
            p = starAt + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    // The text is used up, so what is left of the pattern may only be stars, which match an empty
    // run.
    while (p < pattern.length() && pattern[p] == u'*') {
        ++p;
    }
    return p == pattern.length();
}

// Splits at separators that lie outside brackets and quotes, keeping those marks in the trimmed
// parts. Empty text gives no parts, but "a," gives "a" and an empty part. If a bracket or quote is
// never closed, everything after it stays in the last part.
Stack<String> splitStringWithSubParts(const String& text, char16_t separator,
                                      ArrayView<const std::pair<char16_t, char16_t>> brackets,
                                      ArrayView<const char16_t> quotes) {
    Stack<String> parts;
    if (text.isEmpty()) {
        return parts;
    }
    String current;
    // Closing units still awaited, innermost last. A separator counts only while this stack is
    // empty. A quote pushes itself, as it is closed by the same unit.
    Stack<char16_t> expected;
    bool inQuote = false;
    char16_t previous = 0;
    auto isQuote = [&](char16_t unit) {
        for (char16_t quote : quotes) {
            if (quote == unit) {
                return true;
            }
        }
        return false;
    };
    for (char16_t unit : text) {
        if (unit == separator && expected.isEmpty()) {
            // The trimmed view points into current, so it has to be copied into a String before
            // current is cleared.
            parts.add(String(current.view().getTrimmed(StringView::Trim::Both)));
            current.clear();
        } else {
            current << unit;
            if (inQuote) {
                // Inside a quote nothing but the matching quote has a meaning, and not when an
                // unpaired backslash precedes it. Brackets in quoted text therefore leave the
                // stack alone.
                if (previous != u'\\' && !expected.isEmpty() && unit == expected.back()) {
                    expected.pop();
                    inQuote = false;
                }
            } else if (!(unit == u'<' && (previous == u' ' || previous == u'<'))) {
                bool opened = false;
                for (const auto& pair : brackets) {
                    if (unit == pair.first) {
                        expected.add(pair.second);
                        opened = true;
                        break;
                    }
                }
                if (!opened) {
                    if (isQuote(unit)) {
                        expected.add(unit);
                        inQuote = true;
                    } else if (!expected.isEmpty() && unit == expected.back()) {
                        expected.pop();
                    }
                }
            }
        }
        // The second of two backslashes is recorded as a space, so an escaped backslash does not
        // escape what follows: a quote after two backslashes closes, a quote after one does not.
        previous = (unit == u'\\' && previous == u'\\') ? u' ' : unit;
    }
    parts.add(String(current.view().getTrimmed(StringView::Trim::Both)));
    return parts;
}

} // namespace Str

} // namespace Norix

/*
 * Searches, compares, slices and splits UTF-16 text that the view refers to but does not own.
 * contains, startsWith, endsWith, countOccurrences and explode all rest on find, which scans
 * position by position or, for a long needle in a long text, hands over to a skip-table search;
 * reverseFind makes the same choice from the other end. The searches for single units and sets
 * share two predicate loops. Slices and exploded parts point into the same storage, so that text
 * must outlive them, while the methods returning String make copies. Positions and lengths count
 * code units.
 */
#include "NorixLib/string/StringView.h"

#include <algorithm>
#include <cwctype>

#include "NorixLib/string/String.h"

namespace Norix {
namespace {

// Both limits must be reached before the skip table is used. Filling its 129 entries is a fixed
// cost per search, which short needles or short texts would hardly win back.
constexpr int kLongNeedle = 8;
constexpr int64_t kLongText = 128;

char16_t lower(char16_t unit) noexcept {
    return static_cast<char16_t>(std::towlower(static_cast<wint_t>(unit)));
}

// Covers ASCII white space only; a no-break space, for example, is not trimmed.
bool isTrimSpace(char16_t unit) noexcept {
    return unit == 0x0A || unit == 0x09 || unit == 0x0B || unit == 0x0C || unit == 0x0D || unit == 0x20;
}

bool unitsEqual(const char16_t* a, const char16_t* b, int64_t count) noexcept {
    for (int64_t i = 0; i < count; ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

// All units from 128 up share the last slot, which keeps the table small whatever the text holds.
int tableIndex(char16_t unit) noexcept {
    return unit < 128 ? unit : 128;
}

/// First match at p in [start, last], Boyer-Moore-Horspool over code units.
Optional<int> longForwardSearch(const char16_t* text, int64_t length, const char16_t* needle, int64_t n,
                                int start, int64_t limit) noexcept {
    // limit bounds where a match may begin, not where it ends, and the needle must still fit in
    // the text.
    const int64_t lastCandidate = std::min(length - n, limit - 1);
    if (start > lastCandidate) {
        return NONE;
    }
    int32_t table[129];
    for (int i = 0; i < 128; ++i) {
        table[i] = static_cast<int32_t>(n);
    }
    // Different units share this slot, so it cannot tell which of them the needle holds. A step of
    // 1 is the one shift that cannot jump over a match.
    table[128] = 1;
    // Stores the distance from a unit's last occurrence to the needle's end; later occurrences
    // overwrite earlier ones, leaving the smallest step. The final unit is left out because its
    // step would be 0 and the search would stand still. For "abcabcab" this gives a 1, b 3, c 2
    // and 8 for other ASCII units.
    for (int64_t i = 0; i + 1 < n; ++i) {
        if (needle[i] < 128) {
            table[needle[i]] = static_cast<int32_t>(n - 1 - i);
        }
    }
    const int64_t middle = n / 2;
    int64_t p = start;
    while (p <= lastCandidate) {
        const char16_t* window = text + p;
        // Three single comparisons reject most windows before the full one. The ends are then
        // already known to match, so only the n - 2 units between them are compared, which needs a
        // needle of at least two units.
        if (window[0] == needle[0] && window[n - 1] == needle[n - 1] && window[middle] == needle[middle] &&
            unitsEqual(window + 1, needle + 1, n - 2)) {
            return static_cast<int>(p);
        }
        // The step depends on the window's last unit, whether or not that unit matched: it lines
        // up with its nearest earlier occurrence in the needle, or the window moves past it.
        p += table[tableIndex(window[n - 1])];
    }
    return NONE;
}

/// Last match at p in [first, highest], the mirror image of the search above.
Optional<int> longBackwardSearch(const char16_t* text, const char16_t* needle, int64_t n, int64_t highest,
                                 int64_t first) noexcept {
    int32_t table[129];
    for (int i = 0; i < 128; ++i) {
        table[i] = static_cast<int32_t>(n);
    }
    table[128] = 1;
    // Here the step is the index of a unit's first occurrence after position 0, so the loop runs
    // downwards to let the lowest index win. Position 0 is left out, as it would give a step of 0.
    // For "abcabcab" the steps are a 3, b 1 and c 2.
    for (int64_t i = n - 1; i >= 1; --i) {
        if (needle[i] < 128) {
            table[needle[i]] = static_cast<int32_t>(i);
        }
    }
    const int64_t middle = n / 2;
    int64_t p = highest;
    while (p >= first) {
        const char16_t* window = text + p;
        if (window[0] == needle[0] && window[n - 1] == needle[n - 1] && window[middle] == needle[middle] &&
            unitsEqual(window + 1, needle + 1, n - 2)) {
            return static_cast<int>(p);
        }
        // Moving left, the window's first unit decides the step.
        p -= table[tableIndex(window[0])];
    }
    return NONE;
}

bool inSet(StringView set, char16_t unit) noexcept {
    for (char16_t member : set) {
        if (member == unit) {
            return true;
        }
    }
    return false;
}

// A start past the end becomes the length itself, so a forward loop from there runs zero times.
int clampStart(int start, int64_t length) noexcept {
    return start < 0 ? 0 : (start > length ? static_cast<int>(length) : start);
}

template <class Predicate>
Optional<int> findForward(StringView view, int start, Predicate matches) noexcept {
    for (int64_t i = clampStart(start, view.length()); i < view.length(); ++i) {
        if (matches(view[i])) {
            return static_cast<int>(i);
        }
    }
    return NONE;
}

// Scans down from the given index, that index included. A missing index or one past the end means
// the last unit, and a negative one finds nothing: in "abcabc" the last 'c' from index 4 is at 2.
template <class Predicate>
Optional<int> findBackward(StringView view, Optional<int> from, Predicate matches) noexcept {
    if (view.isEmpty() || (from.hasValue() && *from < 0)) {
        return NONE;
    }
    int64_t i = view.length() - 1;
    if (from.hasValue() && *from < i) {
        i = *from;
    }
    for (; i >= 0; --i) {
        if (matches(view[i])) {
            return static_cast<int>(i);
        }
    }
    return NONE;
}

} // namespace

// Null and empty text both end up at the shared empty literal, so the data pointer is usable
// either way. Other text is measured up to its terminating zero and not copied.
StringView::StringView(const char16_t* text) noexcept : m_data(Detail::EMPTY_STRING_LITERAL), m_length(0) {
    if (text != nullptr && text[0] != 0) {
        int64_t n = 0;
        while (text[n] != 0) {
            ++n;
        }
        m_data = text;
        m_length = n;
    }
}

bool operator==(StringView a, StringView b) noexcept {
    if (a.length() != b.length()) {
        return false;
    }
    // With equal lengths, the same address means the same units, so the comparison can be skipped.
    return a.data() == b.data() || unitsEqual(a.data(), b.data(), a.length());
}

// Orders by code unit value, with a prefix before the longer text. Surrogates are lower than the
// units from 0xE000 up, so the order differs from code point order for such characters.
std::strong_ordering operator<=>(StringView a, StringView b) noexcept {
    const int64_t shorter = std::min(a.length(), b.length());
    for (int64_t i = 0; i < shorter; ++i) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? std::strong_ordering::less : std::strong_ordering::greater;
        }
    }
    return a.length() <=> b.length();
}

// Units are lowered only where they differ, which saves the call for equal ones. The order is weak
// because "A" and "a" compare as equivalent without being the same text.
std::weak_ordering StringView::compareCi(StringView a, StringView b) noexcept {
    const int64_t shorter = std::min(a.length(), b.length());
    for (int64_t i = 0; i < shorter; ++i) {
        if (a[i] != b[i]) {
            const char16_t x = lower(a[i]);
            const char16_t y = lower(b[i]);
            if (x != y) {
                return x < y ? std::weak_ordering::less : std::weak_ordering::greater;
            }
        }
    }
    return a.length() <=> b.length();
}

bool StringView::equalsCi(StringView a, StringView b) noexcept {
    if (a.length() != b.length()) {
        return false;
    }
    for (int64_t i = 0; i < a.length(); ++i) {
        if (a[i] != b[i] && lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

Optional<int> StringView::find(StringView needle, int start, Optional<int> end) const noexcept {
    // end limits the start of a match, which may run past it: in "abcd", "bc" with end 2 is found
    // at 1 although it covers index 2.
    const int64_t limit = end.hasValue() ? *end : m_length;
    // An empty needle matches at start itself, without a check against the length. Loops that
    // advance from hit to hit, as in countOccurrences and explode, must rule it out first or they
    // would not end.
    if (needle.isEmpty()) {
        return start;
    }
    const int64_t n = needle.length();
    if (start >= limit || n > m_length) {
        return NONE;
    }
    if (start < 0) {
        start = 0;
    }
    if (n >= kLongNeedle && m_length >= kLongText) {
        return longForwardSearch(m_data, m_length, needle.data(), n, start, limit);
    }
    // Exclusive bound: one past the last position at which the whole needle still fits.
    const int64_t stop = std::min(limit, m_length - n + 1);
    for (int64_t p = start; p < stop; ++p) {
        if (unitsEqual(m_data + p, needle.data(), n)) {
            return static_cast<int>(p);
        }
    }
    return NONE;
}

Optional<int> StringView::reverseFind(StringView needle, Optional<int> end, int start) const noexcept {
    const int64_t limit = end.hasValue() ? *end : m_length;
    if (needle.isEmpty()) {
        return start;
    }
    const int64_t n = needle.length();
    if (limit <= start || n > m_length) {
        return NONE;
    }
    // Unlike in find, end here limits where the match finishes. In "abcabc", "bc" is found at 4
    // without an end, but at 1 with end 5, since the later match would need index 5.
    const int64_t highest = std::min(m_length, limit) - n;
    const int64_t first = std::max(start, 0);
    if (highest < first) {
        return NONE;
    }
    if (n >= kLongNeedle && m_length >= kLongText) {
        return longBackwardSearch(m_data, needle.data(), n, highest, first);
    }
    for (int64_t p = highest; p >= first; --p) {
        if (unitsEqual(m_data + p, needle.data(), n)) {
            return static_cast<int>(p);
        }
    }
    return NONE;
}

bool StringView::contains(StringView needle) const noexcept {
    return find(needle, 0).hasValue();
}

bool StringView::startsWith(StringView needle) const noexcept {
    if (needle.isEmpty()) {
        return true;
    }
    if (m_length < needle.length()) {
        return false;
    }
    // The end of 1 allows a match at position 0 only, so a miss does not search the rest of the
    // text.
    return find(needle, 0, 1).hasValue();
}

bool StringView::endsWith(StringView needle) const noexcept {
    if (needle.isEmpty()) {
        return true;
    }
    if (m_length < needle.length()) {
        return false;
    }
    // This is the last position where the needle fits, so find has a single candidate to test.
    const int position = static_cast<int>(m_length - needle.length());
    const Optional<int> hit = find(needle, position);
    return hit.hasValue() && *hit == position;
}

int StringView::countOccurrences(StringView needle) const noexcept {
    if (needle.isEmpty()) {
        return 0;
    }
    int count = 0;
    Optional<int> hit = find(needle, 0);
    while (hit) {
        ++count;
        // Advancing by one unit instead of the needle's length counts overlapping matches: "aa"
        // occurs three times in "aaaa".
        hit = find(needle, *hit + 1);
    }
    return count;
}

Optional<int> StringView::findFirstOf(StringView set, int start) const noexcept {
    return findForward(*this, start, [&](char16_t unit) { return inSet(set, unit); });
}

Optional<int> StringView::findFirstOf(char16_t unit, int start) const noexcept {
    return findForward(*this, start, [&](char16_t other) { return other == unit; });
}

Optional<int> StringView::findFirstNotOf(StringView set, int start) const noexcept {
    return findForward(*this, start, [&](char16_t unit) { return !inSet(set, unit); });
}

Optional<int> StringView::findFirstNotOf(char16_t unit, int start) const noexcept {
    return findForward(*this, start, [&](char16_t other) { return other != unit; });
}

Optional<int> StringView::findLastOf(StringView set, Optional<int> from) const noexcept {
    return findBackward(*this, from, [&](char16_t unit) { return inSet(set, unit); });
}

Optional<int> StringView::findLastOf(char16_t unit, Optional<int> from) const noexcept {
    return findBackward(*this, from, [&](char16_t other) { return other == unit; });
}

Optional<int> StringView::findLastNotOf(StringView set, Optional<int> from) const noexcept {
    return findBackward(*this, from, [&](char16_t unit) { return !inSet(set, unit); });
}

Optional<int> StringView::findLastNotOf(char16_t unit, Optional<int> from) const noexcept {
    return findBackward(*this, from, [&](char16_t other) { return other != unit; });
}

StringView StringView::getSubstr(int start, Optional<int> count) const noexcept {
    // Positions outside the view are clamped so a slice never leaves it.
    const int64_t first = clampStart(start, m_length);
    int64_t n = m_length - first;
    if (count.hasValue()) {
        // A negative count gives an empty view. The count applies from the clamped start, so
        // "abcdef" with start -2 and count 3 gives "abc".
        n = std::min<int64_t>(n, std::max(*count, 0));
    }
    return StringView(m_data + first, n);
}

// The unit at the index belongs to neither half: "key=value" split at 3 gives "key" and "value".
// An index at or past the end gives the whole view and an empty one.
std::pair<StringView, StringView> StringView::splitAt(int index) const noexcept {
    const int64_t cut = clampStart(index, m_length);
    const StringView before(m_data, cut);
    const StringView after = cut < m_length ? StringView(m_data + cut + 1, m_length - cut - 1) : StringView();
    return {before, after};
}

StringView StringView::getTrimmed(Trim sides) const noexcept {
    int64_t first = 0;
    int64_t last = m_length - 1;
    if (sides != Trim::End) {
        while (first < m_length && isTrimSpace(m_data[first])) {
            ++first;
        }
        // Nothing but white space, or an empty view: return here, before the scan from the other
        // end.
        if (first == m_length) {
            return StringView();
        }
    }
    if (sides != Trim::Start) {
        while (last >= 0 && isTrimSpace(m_data[last])) {
            --last;
        }
        if (last < 0) {
            return StringView();
        }
    }
    if (last < first) {
        return StringView();
    }
    return StringView(m_data + first, last - first + 1);
}

// Cuts the view into parts without copying. With KeepEmpty, "a,,b" at "," gives "a", an empty part
// and "b", and a trailing separator adds an empty part at the end; otherwise empty parts are left
// out.
Stack<StringView> StringView::explode(StringView separator, ExplodeMode mode) const {
    Stack<StringView> parts;
    if (separator.isEmpty()) {
        // An empty separator splits nothing: the whole view is the one part.
        if (!isEmpty() || mode == ExplodeMode::KeepEmpty) {
            parts.add(*this);
        }
        return parts;
    }
    int position = 0;
    while (true) {
        const Optional<int> hit = find(separator, position);
        // Without a further hit the rest of the view is the last part, and the loop ends only
        // after that part has been considered.
        const int64_t partEnd = hit ? *hit : m_length;
        const StringView part(m_data + position, partEnd - position);
        if (!part.isEmpty() || mode == ExplodeMode::KeepEmpty) {
            parts.add(part);
        }
        if (!hit) {
            break;
        }
        // Skips the whole separator, so matches do not overlap here as they do in
        // countOccurrences: "aaa" at "aa" leaves an empty part and "a".
        position = *hit + static_cast<int>(separator.length());
    }
    return parts;
}

// The parts own their text and may outlive the viewed storage, unlike those of explode.
Stack<String> StringView::explodeCopy(StringView separator, ExplodeMode mode) const {
    const Stack<StringView> views = explode(separator, mode);
    Stack<String> parts;
    parts.setCapacity(views.size());
    for (const StringView& view : views) {
        parts.add(String(view));
    }
    return parts;
}

Optional<char16_t> StringView::maybeGet(int index) const noexcept {
    if (index < 0 || index >= m_length) {
        return NONE;
    }
    return m_data[index];
}

String StringView::getLowerCase() const {
    String copy(*this);
    copy.toLowerCase();
    return copy;
}

String StringView::getUpperCase() const {
    String copy(*this);
    copy.toUpperCase();
    return copy;
}

// Adds the two quotes but escapes nothing inside; a caller that needs escaping has to do it
// beforehand.
String StringView::quoted() const {
    String result;
    result.reserve(static_cast<int>(m_length + 2));
    result << u'"' << *this << u'"';
    return result;
}

} // namespace Norix

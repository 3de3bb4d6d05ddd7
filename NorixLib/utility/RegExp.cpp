// RegExp on PCRE2's 16-bit library: code units are characters (no UTF mode),
// so positions are UTF-16 indices and unpaired surrogates are plain units, as
// in ECMAScript without the unicode flag. Options bring PCRE2 close to the
// ECMAScript grammar: \u and \x escapes, backreferences to unset groups
// match empty, "$" only at the very end.

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include "NorixLib/utility/RegExp.h"

#include "NorixLib/common/Exception.h"
#include "NorixLib/string/StringBuilder.h"

namespace Norix {

namespace {

// Bounds of matching effort: a pathological pattern fails with an exception
// instead of running for minutes.
constexpr uint32_t kMatchLimit = 10'000'000;
// JIT code ignores this limit. It bounds the interpreter, which also handles the runs that pass
// PCRE2_ANCHORED.
constexpr uint32_t kDepthLimit = 100'000;

// Length up to the first zero unit, else the full length: five units with a zero at index 2 give
// 2.
int64_t zeroTerminatedLength(const String& text) {
    for (int32_t i = 0; i < text.length(); ++i) {
        if (text[i] == 0) {
            return i;
        }
    }
    return text.length();
}

String engineMessage(int code) {
    PCRE2_UCHAR16 buffer[256];
    // Negative for an unknown code or a buffer that is too small, hence the fallback text.
    const int n = pcre2_get_error_message(code, buffer, 256);
    return n > 0 ? String(reinterpret_cast<const char16_t*>(buffer), n) : String(u"unknown error");
}

} // namespace

// The compiled pattern with its limits. Nothing here changes after construction: run writes its
// results to the match data that the caller passes in.
class RegExp::Internal : public Object, Noncopyable {
public:
    explicit Internal(const String& pattern) {
        const int64_t length = zeroTerminatedLength(pattern);
        int error = 0;
        PCRE2_SIZE offset = 0;
        // Without PCRE2_DOLLAR_ENDONLY "$" would also match before a final newline, and without
        // PCRE2_MATCH_UNSET_BACKREF a reference to an unset group would fail.
        const uint32_t options = PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF | PCRE2_DOLLAR_ENDONLY;
        pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
        if (context == nullptr) {
            throw Exception(u"Regular expression: out of memory");
        }
        // CR, LF and CRLF all count as line ends, so "." matches neither CR nor LF.
        pcre2_set_newline(context, PCRE2_NEWLINE_ANYCRLF);
        m_code = pcre2_compile(reinterpret_cast<PCRE2_SPTR16>(pattern.text()), PCRE2_SIZE(length), options, &error,
                               &offset, context);
        // Only compilation needs the context; freeing it before the check covers the failure path
        // too.
        pcre2_compile_context_free(context);
        if (m_code == nullptr) {
            throw Exception(String(u"Invalid regular expression: ")
                            << engineMessage(error) << u" at offset "
                            << StringBuilder().append(int64_t(offset)).str());
        }
        pcre2_jit_compile(m_code, PCRE2_JIT_COMPLETE); // optional: failure keeps the interpreter
        m_matchContext = pcre2_match_context_create(nullptr);
        if (m_matchContext == nullptr) {
            // The destructor does not run when a constructor throws, so the code must be freed
            // here.
            pcre2_code_free(m_code);
            throw Exception(u"Regular expression: out of memory");
        }
        pcre2_set_match_limit(m_matchContext, kMatchLimit);
        pcre2_set_depth_limit(m_matchContext, kDepthLimit);
        uint32_t captures = 0;
        pcre2_pattern_info(m_code, PCRE2_INFO_CAPTURECOUNT, &captures);
        // The capture count leaves out the whole match, which is group 0: "(a)(b)" has 2 captures
        // and 3 groups.
        m_groupCount = int32_t(captures) + 1;
    }
    ~Internal() {
        pcre2_match_context_free(m_matchContext);
        pcre2_code_free(m_code);
    }

    int32_t groupCount() const noexcept { return m_groupCount; }

    /// Runs the engine at `start`; true on a match, with the offset vector in
    /// `data`. Engine failures other than "no match" throw.
    bool run(StringView text, int64_t start, uint32_t options, pcre2_match_data* data) const {
        const int rc = pcre2_match(m_code, reinterpret_cast<PCRE2_SPTR16>(text.data()), PCRE2_SIZE(text.length()),
                                   PCRE2_SIZE(start), options, data, m_matchContext);
        // A positive rc is one more than the highest group that was set. 0 would mean too few
        // offset pairs, which MatchData prevents by sizing its block from groupCount().
        if (rc >= 0) {
            return true;
        }
        if (rc == PCRE2_ERROR_NOMATCH) {
            return false;
        }
        // Reaching the match or depth limit also ends here, as a negative code.
        throw Exception(String(u"Regular expression matching failed: ") << engineMessage(rc));
    }

private:
    pcre2_code* m_code = nullptr;
    pcre2_match_context* m_matchContext = nullptr;
    int32_t m_groupCount = 1;
};

namespace {

/// Match data of the calling thread, reused from call to call (a fresh block
/// per call would cost more than a short match); grown when a pattern has
/// more groups. A nested use on the same thread (a replacer that matches
/// again) takes a block of its own.
class MatchData {
public:
    explicit MatchData(const RegExp::Internal& re) {
        const uint32_t pairs = uint32_t(re.groupCount());
        Slot& slot = threadSlot();
        // The thread's block serves only when no other MatchData holds it and it has a pair for
        // each group of this pattern.
        if (!slot.busy && slot.data != nullptr && slot.pairs >= pairs) {
            m_data = slot.data;
            slot.busy = true;
            m_shared = true;
            return;
        }
        // At least 16 pairs, so patterns with up to 15 captures can share one block without
        // replacing it.
        m_data = pcre2_match_data_create(pairs < 16 ? 16 : pairs, nullptr);
        if (m_data == nullptr) {
            throw Exception(u"Regular expression: out of memory");
        }
        // A free slot was empty or too small, so the new block replaces the old one. The
        // allocation comes first: if it fails, the slot keeps what it had. With a busy slot the
        // new block stays private to this object.
        if (!slot.busy) {
            pcre2_match_data_free(slot.data);
            slot.data = m_data;
            slot.pairs = pairs < 16 ? 16 : pairs;
            slot.busy = true;
            m_shared = true;
        }
    }
    ~MatchData() {
        // A shared block stays in the slot for the next call; only a private one is freed.
        if (m_shared) {
            threadSlot().busy = false;
        } else {
            pcre2_match_data_free(m_data);
        }
    }
    MatchData(const MatchData&) = delete;
    MatchData& operator=(const MatchData&) = delete;
    pcre2_match_data* get() const noexcept { return m_data; }
    PCRE2_SIZE* offsets() const noexcept { return pcre2_get_ovector_pointer(m_data); }

private:
    struct Slot {
        pcre2_match_data* data = nullptr;
        uint32_t pairs = 0;
        bool busy = false;
        ~Slot() { pcre2_match_data_free(data); }
    };
    static Slot& threadSlot() {
        // One slot per thread, whose destructor frees the block when the thread ends.
        thread_local Slot slot;
        return slot;
    }
    pcre2_match_data* m_data = nullptr;
    bool m_shared = false;
};

/// Start and end of group i; an unset group reads as (length, length).
std::pair<int64_t, int64_t> groupRange(const MatchData& data, int i, int64_t textLength) {
    const PCRE2_SIZE* ov = data.offsets();
    // The count is tested first so that the read stays inside the offset vector.
    if (int(pcre2_get_ovector_count(data.get())) <= i || ov[2 * i] == PCRE2_UNSET) {
        return {textLength, textLength};
    }
    return {int64_t(ov[2 * i]), int64_t(ov[2 * i + 1])};
}

/// Finds matches left to right without overlap, as the ECMAScript iteration
/// does: after an empty match, first a non-empty one anchored at the same
/// place, else the search resumes one unit further.
class MatchIterator {
public:
    // Holds its match data for its whole life, so a replacer that matches during the iteration
    // gets another block. The pattern and the text must outlive the iterator.
    MatchIterator(const RegExp::Internal& re, StringView text) : m_re(re), m_text(text), m_data(re) {}

    bool next() {
        if (m_done) {
            return false;
        }
        if (!m_started) {
            m_started = true;
            return found(m_re.run(m_text, 0, 0, m_data.get()));
        }
        // Read before the next run, which overwrites the offsets.
        const auto [start, end] = groupRange(m_data, 0, m_text.length());
        if (end > start) {
            return found(end <= m_text.length() && m_re.run(m_text, end, 0, m_data.get()));
        }
        // An empty match at the end of the text is the last one; searching at end + 1 would pass
        // an offset beyond the text, which PCRE2 reports as an error.
        if (end >= m_text.length()) {
            return found(false);
        }
        // For "a*" on "baa": empty at 0, nothing non-empty there, so the search from 1 finds "aa",
        // and the search from 3 finds the empty match at the end. Failure here is not final, so it
        // bypasses found().
        if (m_re.run(m_text, end, PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED, m_data.get())) {
            return true;
        }
        return found(m_re.run(m_text, end + 1, 0, m_data.get()));
    }
    const MatchData& data() const noexcept { return m_data; }

private:
    // Remembers the first failure, after which next() keeps returning false.
    bool found(bool matched) {
        m_done = !matched;
        return matched;
    }
    const RegExp::Internal& m_re;
    StringView m_text;
    MatchData m_data;
    bool m_started = false;
    bool m_done = false;
};

RegExpMatch buildMatch(const RegExp::Internal& re, const MatchData& data, StringView text) {
    RegExpMatch match;
    Stack<RegExpGroup>& groups = RegExp::groupsOf(match);
    groups.reserve(re.groupCount());
    // Unset groups are added too, as empty ones at the end of the text, so a group's number is its
    // index.
    for (int i = 0; i < re.groupCount(); ++i) {
        const auto [start, end] = groupRange(data, i, text.length());
        groups.add(RegExpGroup(start, text.getSubstr(int(start), int(end - start))));
    }
    return match;
}

/// Appends the ECMAScript expansion of `format` for the current match.
void expandFormat(String& out, StringView format, const RegExp::Internal& re, const MatchData& data,
                  StringView text) {
    const int64_t n = format.length();
    const auto [matchStart, matchEnd] = groupRange(data, 0, text.length());
    int64_t i = 0;
    while (i < n) {
        const char16_t c = format[i];
        // A "$" that ends the format is copied as it stands.
        if (c != u'$' || i + 1 >= n) {
            out << (c);
            ++i;
            continue;
        }
        const char16_t d = format[i + 1];
        if (d == u'$') {
            out << (u'$');
            i += 2;
        } else if (d == u'&') {
            out << (text.getSubstr(int(matchStart), int(matchEnd - matchStart)));
            i += 2;
        } else if (d == u'`') {
            out << (text.getSubstr(0, int(matchStart)));
            i += 2;
        } else if (d == u'\'') {
            out << (text.getSubstr(int(matchEnd)));
            i += 2;
        } else if (d >= u'0' && d <= u'9') {
            int group = d - u'0';
            int64_t used = 2;
            // Two digits are taken only if that group exists. With 3 groups "$12" is group 1
            // followed by a plain "2", while "$02" is group 2.
            if (i + 2 < n && format[i + 2] >= u'0' && format[i + 2] <= u'9') {
                const int two = group * 10 + (format[i + 2] - u'0');
                if (two < re.groupCount()) {
                    group = two;
                    used = 3;
                }
            }
            if (group < re.groupCount()) {
                const auto [s, e] = groupRange(data, group, text.length());
                out << (text.getSubstr(int(s), int(e - s)));
            } else {
                // No such group: the reference stays in the output as written, so "$5" with 3
                // groups gives "$5".
                out << (format.getSubstr(int(i), int(used)));
            }
            i += used;
        } else {
            // Only the "$" is written; the next round handles the unit after it.
            out << (u'$');
            ++i;
        }
    }
}

// Builds the result from the stretches between matches and whatever `replace` appends for each
// match. Replacing "a*" in "baa" by "-" gives "-b--". Without a compiled pattern `source` comes
// back and `replace` is not called.
template <class Replace>
String replaceEach(const RegExp::Internal* re, const String& source, StringView text, Replace&& replace) {
    if (re == nullptr) {
        return source;
    }
    MatchIterator it(*re, text);
    if (!it.next()) {
        return String(text);
    }
    String out;
    out.reserve(text.size());
    int64_t copied = 0;
    do {
        const auto [start, end] = groupRange(it.data(), 0, text.length());
        out << (text.getSubstr(int(copied), int(start - copied)));
        replace(out, it.data());
        // The next copy starts where this match ended; after the loop the same index gives the
        // tail.
        copied = end;
    } while (it.next());
    out << (text.getSubstr(int(copied)));
    return out;
}

} // namespace

RegExp::RegExp() = default;
// Compiles at once, so an invalid pattern throws here and not at the first match.
RegExp::RegExp(const String& pattern) : m_internal(makeSharedPtr<Internal>(pattern)) {}
RegExp::RegExp(const RegExp& other) = default;
RegExp& RegExp::operator=(const RegExp& other) = default;
RegExp::~RegExp() = default;

RegExpMatch RegExp::match(StringView text) const {
    if (!m_internal) {
        return {};
    }
    MatchData data(*m_internal);
    // Anchoring both ends inside the engine lets it backtrack to a full match: "a|ab" matches
    // "ab", although its first alternative stops after "a".
    if (!m_internal->run(text, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED, data.get())) {
        return {};
    }
    return buildMatch(*m_internal, data, text);
}

// Finds the leftmost match anywhere in the text, where match() must cover all of it.
RegExpMatch RegExp::search(StringView text) const {
    if (!m_internal) {
        return {};
    }
    MatchData data(*m_internal);
    if (!m_internal->run(text, 0, 0, data.get())) {
        return {};
    }
    return buildMatch(*m_internal, data, text);
}

// Text and format both end at their first zero unit, even when there is no pattern to apply.
String RegExp::replaceAll(const String& text, const String& format) const {
    const StringView source(text.text(), zeroTerminatedLength(text));
    const StringView pattern(format.text(), zeroTerminatedLength(format));
    const Internal* re = m_internal.get();
    if (re == nullptr) {
        return String(source);
    }
    return replaceEach(re, String(source), source, [&](String& out, const MatchData& data) {
        expandFormat(out, pattern, *re, data, source);
    });
}

// Uses the full text, zero units included, and inserts the replacer's result as it is, with no "$"
// expansion. Dereferencing `re` in the lambda relies on replaceEach returning early when it is
// null.
String RegExp::replaceAll(const String& text, const Function<String(const RegExpMatch&)>& replacer) const {
    const Internal* re = m_internal.get();
    return replaceEach(re, text, text.view(), [&](String& out, const MatchData& data) {
        out << (replacer(buildMatch(*re, data, text.view())));
    });
}

} // namespace Norix

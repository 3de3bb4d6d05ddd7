/*
 * Reads the text of #define lines into records and expands such macros in single lines of code.
 * expandMacros works in passes: each pass asks the index which names occur, looks them up in the
 * table and hands each to Detail::expandOccurrences, whose output is the input for the next name.
 * That function finds uses with findWholeWords and splits argument lists with findOutsideBrackets.
 * One budget counter goes by reference through these calls, so all passes over a line share a
 * single limit on work.
 */
#include "NorixLib/utility/parsers/CppMacros.h"

#include <cctype>
#include <climits>
#include <set>

namespace Norix {

namespace {

// Work bound of one line's expansion, in code units scanned: generous for
// real lines, it stops inputs whose expansion would grow or scan without end.
constexpr int64_t kBaseBudget = 1 << 20;
constexpr int64_t kBudgetPerUnit = 32;

// The test against 128 comes first because std::isalnum is only defined for EOF and values an
// unsigned char can hold. Units beyond ASCII therefore count as word boundaries.
bool isWordUnit(char16_t c) noexcept { return c == u'_' || (c < 128 && std::isalnum(int(c))); }

StringView trimmed(StringView text) { return text.getTrimmed(StringView::Trim::Both); }

/// Length of the name at the start of a definition: up to a space or "(".
int nameLength(StringView text) {
    int i = 0;
    while (i < text.size() && text[i] != u' ' && text[i] != u'(') {
        ++i;
    }
    return i;
}

/// Whether the body of a macro uses the macro's own name (other than as a parameter).
bool namesItself(const MacroDefinition& macro) {
    if (findWholeWords(macro.body, macro.name).isEmpty()) {
        return false;
    }
    for (const String& parameter : macro.parameters) {
        if (parameter.view() == macro.name.view()) {
            return false;
        }
    }
    return true;
}

struct Replacement {
    int start;
    int end;
    String text;
};

} // namespace

MacroDefinition parseMacroDefinition(StringView text) {
    MacroDefinition macro;
    const int n = nameLength(text);
    macro.name = String(text.getSubstr(0, n));
    int rest = n;
    if (n < text.size() && text[n] == u'(') {
        macro.hasParameters = true;
        // The first ")" ends the list, with no nesting. For "MAX(a, b) x", n is 3, close is 8, the
        // list is "a, b" and the body is "x".
        const Optional<int> close = text.find(u")", n + 1);
        const int end = close ? *close : text.size();
        const StringView list = text.getSubstr(n + 1, end - n - 1);
        if (!list.isEmpty()) {
            for (StringView piece : list.explode(u",", StringView::ExplodeMode::KeepEmpty)) {
                macro.parameters.add(String(trimmed(piece)));
            }
        }
        rest = close ? end + 1 : text.size();
    }
    macro.body = String(trimmed(text.getSubstr(rest)));
    return macro;
}

Stack<int, HybridAllocator<int, 8>> findWholeWords(StringView text, StringView word) {
    Stack<int, HybridAllocator<int, 8>> hits;
    if (word.isEmpty()) {
        return hits;
    }
    int from = 0;
    while (Optional<int> hit = text.find(word, from)) {
        const int start = *hit;
        const int64_t end = start + word.length();
        const bool before = start > 0 && isWordUnit(text[start - 1]);
        const bool after = end < text.length() && isWordUnit(text[end]);
        if (!before && !after) {
            hits.add(start);
        }
        from = start + 1;
    }
    return hits;
}

// The stack holds the closers still awaited, innermost last. Searching "f(a), b)" for ")" pushes
// one at index 1, pops it at index 3 and returns 7. A closer that is not the awaited one is passed
// over.
Optional<int> findOutsideBrackets(StringView text, char16_t target) {
    Stack<char16_t, HybridAllocator<char16_t, 16>> expected;
    for (int i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // This test has to come first: a double quote opens and closes with the same unit, and a
        // wanted ")" may also be the closer of an inner pair.
        if (!expected.isEmpty() && c == expected.back()) {
            expected.pop();
        } else if (c == target && expected.isEmpty()) {
            return i;
        } else if (c == u'(') {
            expected.add(u')');
        } else if (c == u'{') {
            expected.add(u'}');
        } else if (c == u'[') {
            expected.add(u']');
        } else if (c == u'"') {
            expected.add(u'"');
        }
    }
    return NONE;
}

Optional<String> expandOccurrences(const MacroDefinition& macro, StringView code) {
    int64_t unlimited = INT64_MAX;
    return Detail::expandOccurrences(macro, code, unlimited);
}

Optional<String> Detail::expandOccurrences(const MacroDefinition& macro, StringView code, int64_t& budget) {
    const auto hits = findWholeWords(code, macro.name);
    budget -= code.length();
    if (hits.isEmpty()) {
        return NONE;
    }
    // Replacements in code coordinates, by descending start. Hits run from
    // the last to the first; a use whose argument list holds later uses (a
    // nested call) takes their place with its original text, which the next
    // pass expands. The result is assembled once at the end.
    Stack<Replacement, HybridAllocator<Replacement, 8>> done;
    for (int h = hits.size() - 1; h >= 0 && budget > 0; --h) {
        const int start = hits[h];
        int end = start + macro.name.length();
        String replacement;
        if (!macro.hasParameters) {
            replacement = macro.body;
        } else {
            if (end >= code.size() || code[end] != u'(') {
                continue;
            }
            const StringView inside = code.getSubstr(end + 1);
            const Optional<int> close = findOutsideBrackets(inside, u')');
            budget -= close ? *close : inside.length();
            if (!close) {
                continue;
            }
            const StringView arguments = inside.getSubstr(0, *close);
            Stack<StringView, HybridAllocator<StringView, 8>> args;
            if (!arguments.isEmpty()) {
                StringView remaining = arguments;
                while (true) {
                    const Optional<int> comma = findOutsideBrackets(remaining, u',');
                    if (!comma) {
                        args.add(remaining);
                        break;
                    }
                    args.add(remaining.getSubstr(0, *comma));
                    remaining = remaining.getSubstr(*comma + 1);
                    // An empty rest after a comma ends the list, so "F(a,)" has one argument,
                    // whereas "F(,a)" has two, the first one empty.
                    if (remaining.isEmpty()) {
                        break;
                    }
                }
            }
            budget -= arguments.length() + macro.body.length();
            replacement = macro.body;
            // Surplus arguments are dropped, and parameters without an argument keep their names
            // in the text.
            const int count = std::min(args.size(), macro.parameters.size());
            for (int p = 0; p < count; ++p) {
                budget -= replacement.length();
                const auto uses = findWholeWords(replacement, macro.parameters[p]);
                if (uses.isEmpty()) {
                    continue;
                }
                const StringView value = trimmed(args[p]);
                // The cost of the insertions is charged before the text is built, so that a long
                // argument with many uses cannot first grow the string.
                budget -= int64_t(uses.size()) * value.length();
                if (budget <= 0) {
                    break;
                }
                String substituted;
                int copied = 0;
                // With parameter a, body "a*a" and value "x1", the uses 0 and 2 add "x1" and then
                // "*x1", and the rest after the loop is empty.
                for (const int use : uses) {
                    substituted << replacement.view().getSubstr(copied, use - copied) << value;
                    copied = use + macro.parameters[p].length();
                }
                substituted << replacement.view().getSubstr(copied);
                replacement = std::move(substituted);
            }
            // Must follow the substitution: in "a##b" the signs separate the two words, so both
            // parameters are found. Deleted earlier, they would leave "ab", which matches neither.
            replacement.replaceAll(u"##", u"");
            // Steps over "(", the arguments and ")": for "F(ab)" end goes from 1 to 1 + 1 + 2 + 1
            // = 5.
            end = end + 1 + *close + 1;
        }
        // The back of done has the smallest start, so replacements inside this use's range sit
        // there. In "F(F(1))" the inner use is recorded as 2 to 6; the outer one spans 0 to 7 and
        // absorbs it.
        int absorbed = done.size();
        bool straddles = false;
        while (absorbed > 0 && done[absorbed - 1].start < end) {
            if (done[absorbed - 1].end > end) {
                straddles = true;
                break;
            }
            --absorbed;
        }
        // Popping waits until after this check, so a skipped use leaves the recorded replacements
        // intact and the ranges in done stay disjoint.
        if (straddles) {
            continue;
        }
        while (done.size() > absorbed) {
            done.pop();
        }
        budget -= replacement.length();
        done.add(Replacement{start, end, std::move(replacement)});
    }
    if (done.isEmpty()) {
        return NONE;
    }
    String result;
    int64_t length = code.length();
    for (const Replacement& r : done) {
        length += r.text.length() - (r.end - r.start);
    }
    result.reserve(int(std::min<int64_t>(length, String::MAX_LENGTH)));
    int copied = 0;
    for (int32_t d = done.size() - 1; d >= 0; --d) {
        result << code.getSubstr(copied, done[d].start - copied) << done[d].text;
        copied = done[d].end;
    }
    result << code.getSubstr(copied);
    return result;
}

String expandMacros(String text, const MacroTable& table, const MultiSearch& index) {
    if (table.isEmpty()) {
        return text;
    }
    const Optional<int> comment = text.view().find(u"//");
    String code(comment ? text.view().getSubstr(0, *comment) : text.view());
    const StringView commentPart = comment ? text.view().getSubstr(*comment) : StringView();
    // Short lines may grow by 65536 units, long ones to 16 times their length: 100 units allow
    // 65636, 5000 allow 80000.
    const int64_t maxLength = std::max<int64_t>(int64_t(code.length()) * 16, code.length() + 65536);
    int64_t budget = kBaseBudget + kBudgetPerUnit * int64_t(code.length());
    const auto ordinal = [](const String& a, const String& b) { return (a.view() <=> b.view()) < 0; };
    std::set<String, bool (*)(const String&, const String&)> blocked(ordinal);
    // The texts the passes have produced: meeting one again means that macros
    // expand into each other in a cycle (P to Q, Q to P), which the passes
    // would repeat for ever. Every pass spends budget, so the set stays small.
    std::set<String, bool (*)(const String&, const String&)> seen(ordinal);
    // Seeded with the starting text: with P to Q and Q to P, the line "P" becomes "Q", then "P"
    // again, and the loop stops after the second pass.
    seen.insert(code);
    while (true) {
        bool changed = false;
        // With x defined as "x+1", the line "x" becomes "x+1" and x is blocked after the pass; the
        // next pass changes nothing and ends the loop.
        Stack<String> selfNaming;
        budget -= code.length();
        for (StringView name : index.findAll(code)) {
            const auto* entry = table.find(name);
            if (entry == nullptr || blocked.count(entry->first) != 0) {
                continue;
            }
            if (Optional<String> expanded = Detail::expandOccurrences(entry->second, code, budget)) {
                code = std::move(*expanded);
                changed = true;
                if (namesItself(entry->second)) {
                    selfNaming.add(entry->first);
                }
            }
        }
        for (String& name : selfNaming) {
            blocked.insert(std::move(name));
        }
        if (!changed || code.length() > maxLength || budget <= 0 || !seen.insert(code).second) {
            break;
        }
    }
    // commentPart is a view into text, which therefore has to stay unchanged up to here.
    code << commentPart;
    return code;
}

} // namespace Norix

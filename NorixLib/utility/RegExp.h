#pragma once
// Regular expressions over UTF-16 code units with ECMAScript grammar. A
// RegExp compiles its pattern once into a shared, immutable block; copies
// share it and may be used from several threads at once. Matches come back
// as RegExpMatch, a list of groups that point into the caller's text: that
// text must outlive the match. Positions count UTF-16 code units.

#include <cstdint>

#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/string/String.h"

namespace Norix {

/// One capture group: its position in the searched text and a view of its text.
/// A group that did not take part sits at the text's length with no text.
class RegExpGroup {
public:
    RegExpGroup(int64_t first, StringView string) noexcept : m_first(first), m_string(string) {}

    int64_t first() const noexcept { return m_first; }
    int64_t length() const noexcept { return m_string.length(); }
    /// first + length - 1 (one less than first for an empty group).
    int64_t last() const noexcept { return m_first + m_string.length() - 1; }
    StringView string() const noexcept { return m_string; }
    bool isEmpty() const noexcept { return m_string.isEmpty(); }
    bool operator!() const noexcept { return isEmpty(); }
    explicit operator bool() const noexcept { return !isEmpty(); }

private:
    int64_t m_first;
    StringView m_string;
};

/// Group 0 is the whole match, then one record per opening parenthesis.
/// Empty when nothing matched.
class RegExpMatch {
public:
    RegExpMatch() noexcept = default;
    explicit RegExpMatch(ArrayView<const RegExpGroup> groups) {
        m_groups.reserve(int32_t(groups.size()));
        for (const RegExpGroup& group : groups) {
            m_groups.add(group);
        }
    }

    int size() const noexcept { return m_groups.size(); }
    /// REQUIRES: index < size().
    RegExpGroup& operator[](int index) noexcept { return m_groups[index]; }
    const RegExpGroup& operator[](int index) const noexcept { return m_groups[index]; }
    /// Text of group 0. REQUIRES: not empty.
    StringView string() const noexcept { return m_groups[0].string(); }
    bool isEmpty() const noexcept { return m_groups.isEmpty(); }
    bool operator!() const noexcept { return isEmpty(); }
    explicit operator bool() const noexcept { return !isEmpty(); }

private:
    friend class RegExp;
    Stack<RegExpGroup> m_groups;
};

class NORIX_API RegExp {
public:
    class Internal;

    /// Holds no expression: nothing ever matches.
    RegExp();
    /// Compiles the pattern (up to its first zero unit); throws Norix::Exception
    /// with the engine's message when the grammar rejects it.
    explicit RegExp(const String& pattern);
    RegExp(const RegExp& other);
    RegExp& operator=(const RegExp& other);
    ~RegExp();

    /// Succeeds only when the expression matches the whole text.
    RegExpMatch match(StringView text) const;
    /// The leftmost match anywhere in the text.
    RegExpMatch search(StringView text) const;
    /// Every non-overlapping match replaced by the expanded format ($&, $1..$99,
    /// $`, $', $$). Text and format are read up to their first zero unit.
    String replaceAll(const String& text, const String& format) const;
    /// Every non-overlapping match replaced by what `replacer` returns for it,
    /// called once per match in text order.
    String replaceAll(const String& text, const Function<String(const RegExpMatch&)>& replacer) const;

    /// The records of a match under construction (for the implementation).
    static Stack<RegExpGroup>& groupsOf(RegExpMatch& match) noexcept { return match.m_groups; }

private:
    SharedPtr<Internal> m_internal;
};

} // namespace Norix

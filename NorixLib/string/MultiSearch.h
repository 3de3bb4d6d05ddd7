#pragma once
// Finds any of a set of ASCII patterns in one pass over a text: a 128-way trie
// plus an ordered set of the pattern texts, so findAll can return views of
// stable copies. Not synchronised; concurrent searches on an unchanged
// searcher are safe.

#include <set>

#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/string/String.h"

namespace Norix {

class NORIX_API MultiSearch {
public:
    using Result = Stack<StringView, HybridAllocator<StringView, 1>>;

    MultiSearch();
    MultiSearch(const MultiSearch& other);
    MultiSearch& operator=(const MultiSearch& other);
    ~MultiSearch();

    /// Adds a pattern of ASCII units; adding one twice changes nothing.
    void add(StringView pattern);
    /// Removes a pattern; one never added is ignored.
    void remove(StringView pattern);
    bool containsAny(StringView text) const;
    /// Each distinct pattern that occurs, once, in order of first occurrence;
    /// the views point into the searcher's own copies.
    Result findAll(StringView text) const;

private:
    struct Node {
        bool terminal = false;
        AutoPtr<Node> children[128];
    };
    /// Frees every node below the root, without recursion.
    void freeTrie() noexcept;
    struct OrdinalLess {
        bool operator()(const String& a, const String& b) const noexcept { return (a.view() <=> b.view()) < 0; }
    };

    Node m_root;
    std::set<String, OrdinalLess> m_patterns;
};

} // namespace Norix

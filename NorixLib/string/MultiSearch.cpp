#include "NorixLib/string/MultiSearch.h"

namespace Norix {
namespace {

template <class Node>
const Node* child(const Node& node, char16_t unit) noexcept {
    return unit < 128 ? node.children[unit].get() : nullptr;
}

bool sameUnits(StringView a, const char16_t* b, int64_t length) noexcept {
    if (a.length() != length) {
        return false;
    }
    for (int64_t i = 0; i < length; ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

MultiSearch::MultiSearch() = default;

MultiSearch::MultiSearch(const MultiSearch& other) {
    for (const String& pattern : other.m_patterns) {
        add(pattern);
    }
}

MultiSearch& MultiSearch::operator=(const MultiSearch& other) {
    if (this == &other) {
        return *this;
    }
    freeTrie();
    m_root.terminal = false;
    m_patterns.clear();
    for (const String& pattern : other.m_patterns) {
        add(pattern);
    }
    return *this;
}

MultiSearch::~MultiSearch() { freeTrie(); }

void MultiSearch::freeTrie() noexcept {
    // A node's destructor would free its children recursively, one stack
    // frame per unit of the longest pattern: a macro name of some hundred
    // thousand units ran out of stack. Nodes are detached and freed from a
    // list instead, each with no children left. A listed node's first child
    // slot links it to the next one; the child that slot held moves up into
    // the parent's slot just emptied and is detached from there in turn.
    Node* pending = nullptr;
    auto detachChildren = [&pending](Node& node) noexcept {
        for (AutoPtr<Node>& slot : node.children) {
            while (Node* detached = slot.release()) {
                slot.reset(detached->children[0].release());
                detached->children[0].reset(pending);
                pending = detached;
            }
        }
    };
    detachChildren(m_root);
    while (pending != nullptr) {
        Node* node = pending;
        pending = node->children[0].release();
        detachChildren(*node);
        delete node;
    }
}

void MultiSearch::add(StringView pattern) {
    // Units from 128 up have no slot in the trie: such a pattern could never
    // match, so it is not added.
    for (char16_t unit : pattern) {
        if (unit >= 128) {
            return;
        }
    }
    m_patterns.insert(String(pattern));
    Node* node = &m_root;
    for (char16_t unit : pattern) {
        AutoPtr<Node>& next = node->children[unit];
        if (!next) {
            next.reset(new Node());
        }
        node = next.get();
    }
    node->terminal = true;
}

void MultiSearch::remove(StringView pattern) {
    const auto found = m_patterns.find(String(pattern));
    if (found == m_patterns.end()) {
        return;
    }
    m_patterns.erase(found);
    Node* node = &m_root;
    for (char16_t unit : pattern) {
        node = node->children[unit].get();
    }
    node->terminal = false;
}

bool MultiSearch::containsAny(StringView text) const {
    for (int64_t start = 0; start < text.length(); ++start) {
        const Node* node = &m_root;
        for (int64_t j = start; j < text.length(); ++j) {
            node = child(*node, text[j]);
            if (node == nullptr) {
                break;
            }
            if (node->terminal) {
                return true;
            }
        }
    }
    return false;
}

MultiSearch::Result MultiSearch::findAll(StringView text) const {
    Result result;
    for (int64_t start = 0; start < text.length(); ++start) {
        const Node* node = &m_root;
        for (int64_t j = start; j < text.length(); ++j) {
            node = child(*node, text[j]);
            if (node == nullptr) {
                break;
            }
            if (!node->terminal) {
                continue;
            }
            const char16_t* match = text.data() + start;
            const int64_t length = j - start + 1;
            bool known = false;
            for (const StringView& seen : result) {
                known = known || sameUnits(seen, match, length);
            }
            if (known) {
                continue;
            }
            const auto stored = m_patterns.find(String(StringView(match, length)));
            if (stored != m_patterns.end()) {
                result.add(stored->view());
            }
        }
    }
    return result;
}

} // namespace Norix

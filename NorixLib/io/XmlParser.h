#pragma once
// XML held whole in memory: XmlReaderNode parses a document (rapidxml
// underneath) into a read-only tree of elements; XmlWriterNode builds a tree
// and prints it. XmlString keeps named text values as a small document.
// Element names are matched without regard to letter case.

#include <cstdint>
#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/string/String.h"

namespace Norix {

class NORIX_API XmlReaderNode {
public:
    /// The children of one node that bear one name (letter case aside), in
    /// document order.
    class NORIX_API NodeIteratorHolder {
    public:
        class NORIX_API NodeIterator {
        public:
            explicit NodeIterator(const XmlReaderNode* node = nullptr) noexcept : m_node(node) {}
            const XmlReaderNode& operator*() const noexcept { return *m_node; }
            const XmlReaderNode* operator->() const noexcept { return m_node; }
            /// To the next sibling named like this node; the end when none is.
            NodeIterator& operator++();
            bool operator==(const NodeIterator& other) const noexcept { return m_node == other.m_node; }

        private:
            const XmlReaderNode* m_node;
        };

        NodeIteratorHolder(const XmlReaderNode* node, String name) : m_node(node), m_name(std::move(name)) {}
        NodeIterator begin() const;
        NodeIterator end() const noexcept { return NodeIterator(); }

    private:
        const XmlReaderNode* m_node;
        String m_name;
    };

    /// Deeper documents are refused (the node stays empty).
    static constexpr int32_t kMaxDepth = 256;

    XmlReaderNode() noexcept;
    /// Malformed text leaves the node empty; nothing is thrown.
    explicit XmlReaderNode(const String& text);
    XmlReaderNode(XmlReaderNode&& other) noexcept;
    XmlReaderNode& operator=(XmlReaderNode&& other) noexcept;
    ~XmlReaderNode();

    bool isEmpty() const noexcept { return !m_impl; }
    String getName() const;
    /// The element's first run of text.
    String getValue() const;
    const XmlReaderNode* getParent() const noexcept;
    const XmlReaderNode* getFirstChild() const noexcept;
    const XmlReaderNode* getNextSibling() const noexcept;
    const XmlReaderNode* getChild(const String& name) const;
    int32_t getNumChildren() const noexcept;
    int32_t getNumAttributes() const noexcept;
    void enumerateChildren(const Function<void(const XmlReaderNode&)>& callback) const;
    void enumerateChildren(const String& name, const Function<void(const XmlReaderNode&)>& callback) const;
    void enumerateAttributes(const Function<void(const String&, const String&)>& callback) const;
    Optional<String> tryGetAttribute(const String& name) const;
    NodeIteratorHolder getAllChildren(const String& name) const { return NodeIteratorHolder(this, name); }

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

class NORIX_API XmlWriterNode {
public:
    XmlWriterNode(const String& name, const String& value);
    XmlWriterNode(XmlWriterNode&& other) noexcept;
    XmlWriterNode& operator=(XmlWriterNode&& other) noexcept;
    ~XmlWriterNode();

    XmlWriterNode& addAttribute(const String& name, const String& value);
    XmlWriterNode& addChild(const String& name, const String& value);
    XmlWriterNode& addChild(XmlWriterNode&& node);
    /// A copy of the element with its attributes and subtree.
    void addTree(const XmlReaderNode& tree);
    Optional<String> getAttribute(const String& name) const;
    String getName() const;
    String getValue() const;
    void setValue(const String& value);
    int32_t getNumAttributes() const noexcept;
    int32_t getNumChildren() const noexcept;
    String toString(bool indented) const;

private:
    struct Record {
        String name;
        String value;
        std::vector<std::pair<String, String>> attributes;
        std::list<XmlWriterNode> children;
    };
    void print(std::u16string& out, bool indented, int32_t depth) const;
    std::unique_ptr<Record> m_record;
};

/// Named text values as the document "<root><name>value</name>...</root>".
class NORIX_API XmlString {
public:
    XmlString();
    XmlString(const String& name, const String& value);

    /// Replaces every child named exactly so; the new one stands last.
    void addChild(const String& name, const String& value);
    /// The other's values win; this one's others come first.
    void addTree(const XmlString& other);
    Optional<String> getChild(const String& name) const;
    bool contains(const String& name, const String& value) const;
    static XmlString fromString(const String& text);
    /// The text parses and holds exactly one top-level element.
    bool isValid() const;
    const String& text() const noexcept { return m_text; }

private:
    String m_text;
};

} // namespace Norix

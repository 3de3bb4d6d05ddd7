/*
 * Turns XML text into a tree of nodes, prints trees back to text, and edits a small name-and-value
 * document by combining the two. Parsing runs in a fixed order: the text becomes a UTF-8 buffer,
 * NestingWalk measures its nesting, rapidxml parses the buffer in place, and Impl::build mirrors
 * the elements as XmlReaderNode objects. The top node owns the buffer and the rapidxml document
 * that the nodes below it point into, so it must outlive them. On the writing side, print walks
 * the records recursively and escapes values on the way. XmlString stores only text: its lookups
 * parse that text anew, and its changes copy the parsed values into a fresh writer tree and print
 * it.
 */
#include "NorixLib/io/XmlParser.h"

#include <rapidxml/rapidxml.hpp>

#include <cstring>
#include <string>
#include <string_view>

#include "NorixLib/common/Environment.h"
#include "NorixLib/common/Log.h"

namespace Norix {

namespace {

using RapidNode = rapidxml::xml_node<char>;

String fromUtf8(const char* text, size_t length) { return String::fromUtf8(text, static_cast<int>(length), '?'); }

// Element lookups and the writer's getAttribute compare through here; tryGetAttribute has its own
// comparison on UTF-8 bytes.
bool sameName(const String& a, const String& b) { return StringView::equalsCi(a.view(), b.view()); }

/// Whether the recursive parser, run over `text` (NUL-terminated, parsed
/// with flags 0), stays within `bound` levels of element nesting. The walk
/// follows the parser step by step with its own character tables (names,
/// attribute names and values, text, references, comments, CDATA,
/// processing instructions, a DOCTYPE and its bracketed subset), keeping a
/// count where the parser recurses; it stops where the parser would fail,
/// since the parser nests no deeper than that point. A walk that read any
/// construct otherwise (a quote in a name taken as the start of a value)
/// could count less than the parser nests and let it exhaust the stack.
class NestingWalk {
public:
    explicit NestingWalk(const char* text) noexcept : m_at(text) {}

    // True means only that the nesting fits. Malformed markup also ends the walk with true, and
    // the parse that follows reports the error.
    bool withinBound(int32_t bound) noexcept {
        if (byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) m_at += 3;
        int32_t depth = 0; // elements open around the current position
        for (;;) {
            skip(Table::lookup_whitespace);
            if (depth == 0) {
                if (*m_at != '<') return true; // the end, or "expected <"
            } else if (*m_at != '<') {
                // text up to the next tag; the end of the data fails
                if (*m_at == 0 || !skipExpanding(Table::lookup_text) || *m_at == 0) return true;
            }
            // The depth test matters: a closing tag outside any element falls through to readNode,
            // where element() finds no name before the '/' and fails. Reading m_at[1] stays within
            // the text because m_at[0] is known to be '<'.
            if (depth > 0 && m_at[1] == '/') {
                m_at += 2;
                // The name is skipped without comparing it to the open element's, as the parser
                // does with flags 0, so "<a></b>" counts as closed here too.
                skip(Table::lookup_node_name);
                skip(Table::lookup_whitespace);
                if (*m_at != '>') return true;
                ++m_at;
                --depth;
                continue;
            }
            ++m_at;
            const Node node = readNode();
            if (node == Node::Failed) return true;
            if (node == Node::Other) continue;
            // A self-closing element is tested as well, though it leaves depth unchanged. With a
            // bound of 2, "<a><b/></a>" passes, since b is at 1 + 1 = 2, while the c in
            // "<a><b><c/>" gives 2 + 1 = 3 and ends the walk with false.
            if (depth + 1 > bound) return false;
            if (node == Node::Open) ++depth;
        }
    }

private:
    using Table = rapidxml::internal::lookup_tables<0>;
    // Other is markup that opens no level, Closed a self-closing element, and Open a start tag
    // whose content follows.
    enum class Node { Failed, Other, Closed, Open };

    unsigned char byte(size_t i) const noexcept { return static_cast<unsigned char>(m_at[i]); }
    // The loop needs no check for the end, because rapidxml's tables used here hold 0 for the NUL
    // character.
    void skip(const unsigned char (&table)[256]) noexcept {
        while (table[static_cast<unsigned char>(*m_at)] != 0) ++m_at;
    }
    /// Past `end`, or false at the end of the data first.
    bool skipPast(const char* end) noexcept {
        const char* found = std::strstr(m_at, end);
        if (found == nullptr) return false;
        m_at = found + std::strlen(end);
        return true;
    }
    /// Text or an attribute value while `table` admits it, over character
    /// references as the parser decodes them (a numeric one fails without
    /// its ';' or above U+10FFFF).
    bool skipExpanding(const unsigned char (&table)[256]) noexcept {
        // Only numeric references need decoding, since only they can fail. A named one such as
        // "&amp;" is stepped over as ordinary characters that the table admits.
        while (table[static_cast<unsigned char>(*m_at)] != 0) {
            if (m_at[0] != '&' || m_at[1] != '#') {
                ++m_at;
                continue;
            }
            const bool hex = m_at[2] == 'x';
            m_at += hex ? 3 : 2;
            unsigned long code = 0;
            // One digit table serves both bases, so a hex letter counts in a decimal reference
            // too: "&#1A;" gives 1 * 10 + 10 = 20 and is accepted. For "&#x41;" the result is 4 *
            // 16 + 1 = 65.
            for (unsigned char digit; (digit = Table::lookup_digits[byte(0)]) != 0xFF; ++m_at) {
                code = code * (hex ? 16 : 10) + digit;
            }
            if (code >= 0x110000 || *m_at != ';') return false;
            ++m_at;
        }
        // True says only that the table stopped the walk. The caller still has to tell the
        // expected delimiter from the terminating NUL.
        return true;
    }

    /// The markup after a '<' and what the parser makes of it; the
    /// position moves past it (for an open element, past its start tag).
    Node readNode() noexcept {
        if (*m_at == '?') {
            // The search for the end starts behind the '?', so the one question mark in "<?>" does
            // not serve as both the opening and the closing one.
            ++m_at;
            return skipPast("?>") ? Node::Other : Node::Failed;
        }
        if (*m_at == '!') {
            if (std::strncmp(m_at + 1, "--", 2) == 0) {
                // Steps over "!--" first, so the dashes in "<!-->" cannot double as the end of the
                // comment.
                m_at += 3;
                return skipPast("-->") ? Node::Other : Node::Failed;
            }
            if (std::strncmp(m_at + 1, "[CDATA[", 7) == 0) {
                m_at += 8;
                return skipPast("]]>") ? Node::Other : Node::Failed;
            }
            // Index 8 is the character right after "!DOCTYPE". It is read only once the seven
            // letters have matched, so it cannot lie beyond the terminator. Without white space
            // there, as in "<!DOCTYPE>", the generic branch below handles the markup and ends it
            // at the first '>'.
            if (std::strncmp(m_at + 1, "DOCTYPE", 7) == 0 && Table::lookup_whitespace[byte(8)] != 0) {
                m_at += 9;
                return doctype() ? Node::Other : Node::Failed;
            }
            ++m_at;
            while (*m_at != '>') {
                if (*m_at == 0) return Node::Failed;
                ++m_at;
            }
            ++m_at;
            return Node::Other;
        }
        return element();
    }
    /// To the '>' that ends it, each '[' read over to its matching ']'.
    bool doctype() noexcept {
        while (*m_at != '>') {
            if (*m_at == 0) return false;
            if (*m_at++ != '[') continue;
            // A '>' inside the brackets does not end the DOCTYPE. For "[a[b]c]" the count runs 1,
            // 2, 1, 0, and the loop's final increment leaves the position just after the outer
            // ']'.
            for (int64_t brackets = 1; brackets > 0; ++m_at) {
                if (*m_at == 0) return false;
                brackets += *m_at == '[' ? 1 : *m_at == ']' ? -1 : 0;
            }
        }
        ++m_at;
        return true;
    }
    Node element() noexcept {
        const char* name = m_at;
        skip(Table::lookup_node_name);
        if (m_at == name) return Node::Failed;
        skip(Table::lookup_whitespace);
        while (Table::lookup_attribute_name[byte(0)] != 0) {
            skip(Table::lookup_attribute_name);
            skip(Table::lookup_whitespace);
            if (*m_at != '=') return Node::Failed;
            ++m_at;
            skip(Table::lookup_whitespace);
            const char quote = *m_at;
            if (quote != '\'' && quote != '"') return Node::Failed;
            ++m_at;
            // Each quote style has a table that stops at its own quote, so the other quote may
            // appear in the value. The second test rejects a value that ran into the end of the
            // data.
            if (!skipExpanding(quote == '"' ? Table::lookup_attribute_data_2 : Table::lookup_attribute_data_1) ||
                *m_at != quote) {
                return Node::Failed;
            }
            ++m_at;
            skip(Table::lookup_whitespace);
        }
        if (*m_at == '>') {
            ++m_at;
            return Node::Open;
        }
        if (m_at[0] == '/' && m_at[1] == '>') {
            m_at += 2;
            return Node::Closed;
        }
        return Node::Failed;
    }

    // The next unread character of text the walk does not own. The text must stay unchanged and
    // NUL-terminated while the walk runs.
    const char* m_at;
};

} // namespace

// Buffer and document are set only in the top node; nodes below it leave both null and hold just a
// pointer into the document. A null parent marks the document node, which is how the getters
// recognise that there is no element behind it.
struct XmlReaderNode::Impl {
    std::vector<XmlReaderNode> children;
    std::unique_ptr<std::string> buffer;
    std::unique_ptr<rapidxml::xml_document<char>> document;
    RapidNode* node = nullptr;
    XmlReaderNode* parent = nullptr;

    void build(XmlReaderNode& self) {
        for (RapidNode* child = node->first_node(); child != nullptr; child = child->next_sibling()) {
            // Text and CDATA are nodes of their own in rapidxml. Skipping them leaves only
            // elements among the children; an element's text is still reachable through its value.
            if (child->type() != rapidxml::node_element) continue;
            XmlReaderNode entry;
            entry.m_impl = std::make_unique<Impl>();
            entry.m_impl->node = child;
            children.push_back(std::move(entry));
        }
        // A second pass is needed because push_back may move the earlier entries to a new block.
        // Only once the vector is full are the addresses final and fit to be stored as parent
        // pointers by the next level. The recursion goes as deep as the document nests, which the
        // constructor has bounded beforehand.
        for (XmlReaderNode& child : children) {
            child.m_impl->parent = &self;
            child.m_impl->build(child);
        }
    }
};

XmlReaderNode::XmlReaderNode() noexcept = default;

XmlReaderNode::XmlReaderNode(const String& text) {
    auto impl = std::make_unique<Impl>();
    const String::CharBuffer<char> utf8 = text.toUtf8('?');
    // rapidxml writes into the text it parses, and its names and values point into it, so the
    // document needs a modifiable copy that lives as long as the nodes.
    impl->buffer = std::make_unique<std::string>(utf8.text(), static_cast<size_t>(utf8.characterCount()));
    // This has to precede the parse, which recurses per nesting level and alters the buffer.
    // Returning here leaves m_impl null, the state that isEmpty reports.
    if (!NestingWalk(impl->buffer->c_str()).withinBound(kMaxDepth)) {
        return;
    }
    impl->document = std::make_unique<rapidxml::xml_document<char>>();
    try {
        impl->document->parse<0>(impl->buffer->data());
    } catch (const rapidxml::parse_error& error) {
        if (isDevelopmentEnviro()) {
            // The error position points into the buffer, which is still alive because impl is
            // declared outside the try block.
            DebugLogger(String::fromAscii(__FILE__), __LINE__, String(u"XmlReaderNode"), String(u"error"))
                << "rapidxml error at" << String::fromUtf8(error.where<char>(), '?') << ":" << error.what();
        }
        return;
    }
    // The document is itself a rapidxml node, so build treats the top-level elements as its
    // children. White space alone parses without error and gives a node that is not empty but has
    // no children.
    impl->node = impl->document.get();
    m_impl = std::move(impl);
    m_impl->build(*this);
}

// The children's parent pointers still name the old object and must be redirected, or
// getNextSibling would go through an emptied node. Direct children are enough: the vector's block
// changes owner without moving, so deeper nodes keep their parents' addresses.
XmlReaderNode::XmlReaderNode(XmlReaderNode&& other) noexcept : m_impl(std::move(other.m_impl)) {
    if (m_impl) {
        for (XmlReaderNode& child : m_impl->children) child.m_impl->parent = this;
    }
}

XmlReaderNode& XmlReaderNode::operator=(XmlReaderNode&& other) noexcept {
    // The tree held so far is destroyed here, so pointers obtained from it end with this
    // assignment.
    m_impl = std::move(other.m_impl);
    if (m_impl) {
        for (XmlReaderNode& child : m_impl->children) child.m_impl->parent = this;
    }
    return *this;
}

XmlReaderNode::~XmlReaderNode() = default;

// Empty for an empty node and for the document node, so an empty name does not tell the two apart.
String XmlReaderNode::getName() const {
    if (!m_impl || m_impl->parent == nullptr) return String();
    return fromUtf8(m_impl->node->name(), m_impl->node->name_size());
}

String XmlReaderNode::getValue() const {
    if (!m_impl || m_impl->parent == nullptr) return String();
    return fromUtf8(m_impl->node->value(), m_impl->node->value_size());
}

const XmlReaderNode* XmlReaderNode::getParent() const noexcept { return m_impl ? m_impl->parent : nullptr; }

const XmlReaderNode* XmlReaderNode::getFirstChild() const noexcept {
    return m_impl && !m_impl->children.empty() ? &m_impl->children.front() : nullptr;
}

const XmlReaderNode* XmlReaderNode::getNextSibling() const noexcept {
    if (!m_impl || m_impl->parent == nullptr) return nullptr;
    const auto& siblings = m_impl->parent->m_impl->children;
    // The index comes from this node's address, which works because a node with a parent lies in
    // that parent's vector. With three siblings, the node at 1 yields the one at 2, and the node
    // at 2 yields null since 3 < 3 is false.
    const size_t at = static_cast<size_t>(this - siblings.data());
    return at + 1 < siblings.size() ? &siblings[at + 1] : nullptr;
}

// The first match in document order wins. The pointer belongs to this tree and is valid only while
// the tree is.
const XmlReaderNode* XmlReaderNode::getChild(const String& name) const {
    if (!m_impl) return nullptr;
    for (const XmlReaderNode& child : m_impl->children) {
        if (sameName(child.getName(), name)) return &child;
    }
    return nullptr;
}

int32_t XmlReaderNode::getNumChildren() const noexcept { return m_impl ? static_cast<int32_t>(m_impl->children.size()) : 0; }

// rapidxml keeps attributes in a linked list, so each call walks it to count.
int32_t XmlReaderNode::getNumAttributes() const noexcept {
    if (!m_impl || m_impl->parent == nullptr) return 0;
    int32_t n = 0;
    for (auto* a = m_impl->node->first_attribute(); a != nullptr; a = a->next_attribute()) ++n;
    return n;
}

XmlReaderNode::NodeIteratorHolder::NodeIterator XmlReaderNode::NodeIteratorHolder::begin() const {
    return NodeIterator(m_node != nullptr ? m_node->getChild(m_name) : nullptr);
}

// Must not be called on the end iterator, whose node is null. The name to match comes from the
// current node, so no reference to the holder is needed.
XmlReaderNode::NodeIteratorHolder::NodeIterator& XmlReaderNode::NodeIteratorHolder::NodeIterator::operator++() {
    const String name = m_node->getName();
    const XmlReaderNode* next = m_node->getNextSibling();
    while (next != nullptr && !sameName(next->getName(), name)) next = next->getNextSibling();
    m_node = next;
    return *this;
}

void XmlReaderNode::enumerateChildren(const Function<void(const XmlReaderNode&)>& callback) const {
    if (!m_impl) return;
    for (const XmlReaderNode& child : m_impl->children) callback(child);
}

void XmlReaderNode::enumerateChildren(const String& name, const Function<void(const XmlReaderNode&)>& callback) const {
    if (!m_impl) return;
    for (const XmlReaderNode& child : m_impl->children) {
        if (sameName(child.getName(), name)) callback(child);
    }
}

void XmlReaderNode::enumerateAttributes(const Function<void(const String&, const String&)>& callback) const {
    if (!m_impl || m_impl->parent == nullptr) return;
    for (auto* a = m_impl->node->first_attribute(); a != nullptr; a = a->next_attribute()) {
        callback(fromUtf8(a->name(), a->name_size()), fromUtf8(a->value(), a->value_size()));
    }
}

// Tells a missing attribute (no value) from one that is present but empty (a value of length 0).
// Of several matching names the first is returned.
Optional<String> XmlReaderNode::tryGetAttribute(const String& name) const {
    if (!m_impl || m_impl->parent == nullptr) return {};
    const String::CharBuffer<char> key = name.toUtf8('?');
    // Folds ASCII letters only; the bytes of any other UTF-8 character must match exactly.
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (auto* a = m_impl->node->first_attribute(); a != nullptr; a = a->next_attribute()) {
        // Equal lengths are also what keeps the loop below from reading past the end of the key.
        if (a->name_size() != static_cast<size_t>(key.characterCount())) continue;
        bool equal = true;
        for (size_t i = 0; i < a->name_size() && equal; ++i) equal = upper(a->name()[i]) == upper(key.text()[i]);
        if (equal) return fromUtf8(a->value(), a->value_size());
    }
    return {};
}

// ---- writer ----------------------------------------------------------------

XmlWriterNode::XmlWriterNode(const String& name, const String& value) : m_record(std::make_unique<Record>()) {
    m_record->name = name;
    m_record->value = value;
}

// A moved-from node has no record left, and the other members dereference it unchecked, so such a
// node may only be destroyed or assigned to.
XmlWriterNode::XmlWriterNode(XmlWriterNode&& other) noexcept = default;
XmlWriterNode& XmlWriterNode::operator=(XmlWriterNode&& other) noexcept = default;
XmlWriterNode::~XmlWriterNode() = default;

XmlWriterNode& XmlWriterNode::addAttribute(const String& name, const String& value) {
    m_record->attributes.emplace_back(name, value);
    return *this;
}

// The returned reference stays valid while further children are added, because a list does not
// move its elements.
XmlWriterNode& XmlWriterNode::addChild(const String& name, const String& value) {
    m_record->children.emplace_back(name, value);
    return m_record->children.back();
}

XmlWriterNode& XmlWriterNode::addChild(XmlWriterNode&& node) {
    m_record->children.push_back(std::move(node));
    return m_record->children.back();
}

void XmlWriterNode::addTree(const XmlReaderNode& tree) {
    // Text is copied only for an element without child elements: "<a>x<b>y</b></a>" arrives as a
    // with the child b and no text of its own. The tree passed in should be an element, since the
    // document node would give a child with an empty name.
    XmlWriterNode& child = addChild(tree.getName(), tree.getNumChildren() > 0 ? String() : tree.getValue());
    tree.enumerateAttributes([&child](const String& name, const String& value) { child.addAttribute(name, value); });
    tree.enumerateChildren([&child](const XmlReaderNode& grandchild) { child.addTree(grandchild); });
}

// The first match wins; addAttribute appends without looking for an earlier attribute of that
// name.
Optional<String> XmlWriterNode::getAttribute(const String& name) const {
    for (const auto& attribute : m_record->attributes) {
        if (sameName(attribute.first, name)) return attribute.second;
    }
    return {};
}

String XmlWriterNode::getName() const { return m_record->name; }
String XmlWriterNode::getValue() const { return m_record->value; }
void XmlWriterNode::setValue(const String& value) { m_record->value = value; }
int32_t XmlWriterNode::getNumAttributes() const noexcept { return static_cast<int32_t>(m_record->attributes.size()); }
int32_t XmlWriterNode::getNumChildren() const noexcept { return static_cast<int32_t>(m_record->children.size()); }

namespace {

// Only the quote that delimits the value has to be escaped. For the value say "it's", print picks
// the apostrophe as delimiter, so the double quotes stay as they are and the text becomes say
// "it&apos;s".
void appendEscaped(std::u16string& out, const String& text, char16_t delimiter) {
    const char16_t* units = text.text();
    for (int32_t i = 0; i < text.length(); ++i) {
        switch (const char16_t c = units[i]) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'\'': out += delimiter == u'"' && delimiter != 0 ? std::u16string(u"'") : std::u16string(u"&apos;"); break;
        case u'"': out += delimiter == u'\'' ? std::u16string(u"\"") : std::u16string(u"&quot;"); break;
        default: out += c;
        }
    }
}

// Element text has no delimiter, so both quotes are escaped. Escaping the ampersand also keeps a
// value that looks like a reference, such as "&#65;", from being decoded on reading.
void appendText(std::u16string& out, const String& text) {
    const char16_t* units = text.text();
    for (int32_t i = 0; i < text.length(); ++i) {
        switch (const char16_t c = units[i]) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'\'': out += u"&apos;"; break;
        case u'"': out += u"&quot;"; break;
        default: out += c;
        }
    }
}

} // namespace

// Depth counts only tabs. Indented, an element a with a child b of value x prints as "<a>", a
// tabbed "<b>x</b>" and "</a>", each on its own line.
void XmlWriterNode::print(std::u16string& out, bool indented, int32_t depth) const {
    const Record& r = *m_record;
    if (indented) out.append(static_cast<size_t>(depth), u'\t');
    out += u'<';
    // Names go out unescaped and unchecked, so callers must supply valid XML names.
    out.append(r.name.text(), static_cast<size_t>(r.name.length()));
    for (const auto& [name, value] : r.attributes) {
        const bool hasQuote = std::u16string_view(value.text(), static_cast<size_t>(value.length())).find(u'"') != std::u16string_view::npos;
        const char16_t delimiter = hasQuote ? u'\'' : u'"';
        out += u' ';
        out.append(name.text(), static_cast<size_t>(name.length()));
        out += u'=';
        out += delimiter;
        appendEscaped(out, value, delimiter);
        out += delimiter;
    }
    // A childless element stays on one line even when indented, so its value is read back without
    // added white space.
    if (r.children.empty()) {
        if (r.value.length() == 0) {
            out += u"/>";
        } else {
            out += u'>';
            appendText(out, r.value);
            out += u"</";
            out.append(r.name.text(), static_cast<size_t>(r.name.length()));
            out += u'>';
        }
        if (indented) out += u'\n';
        return;
    }
    out += u'>';
    if (indented) out += u'\n';
    // Next to child elements the value gets its own line when indented, so the tabs and line
    // breaks around it become part of the text on reading.
    if (r.value.length() > 0) {
        if (indented) out.append(static_cast<size_t>(depth + 1), u'\t');
        appendText(out, r.value);
        if (indented) out += u'\n';
    }
    for (const XmlWriterNode& child : r.children) child.print(out, indented, depth + 1);
    if (indented) out.append(static_cast<size_t>(depth), u'\t');
    out += u"</";
    out.append(r.name.text(), static_cast<size_t>(r.name.length()));
    out += u'>';
    if (indented) out += u'\n';
}

String XmlWriterNode::toString(bool indented) const {
    std::u16string out;
    print(out, indented, 0);
    // print has already ended the last line, so indented output closes with two line breaks.
    if (indented) out += u'\n';
    return String(out.data(), static_cast<int32_t>(out.size()));
}

// ---- string builder --------------------------------------------------------

namespace {

const String kRoot(u"root");

/// The top-level element "root" of a document read for its values: only a
/// document of one top-level element has them.
const XmlReaderNode* valuesRootOf(const XmlReaderNode& document) {
    if (document.getNumChildren() != 1) return nullptr;
    return document.getChild(kRoot);
}

} // namespace

XmlString::XmlString() : m_text(XmlWriterNode(kRoot, String()).toString(false)) {}

XmlString::XmlString(const String& name, const String& value) {
    XmlWriterNode root(kRoot, String());
    root.addChild(name, value);
    m_text = root.toString(false);
}

void XmlString::addChild(const String& name, const String& value) {
    const XmlReaderNode document(m_text);
    XmlWriterNode root(kRoot, String());
    // Unlike getChild, this accepts a root that has other top-level elements beside it; those are
    // dropped from the new text. If the old text does not parse, old is null and only the new
    // value remains.
    if (const XmlReaderNode* old = document.getChild(kRoot)) {
        old->enumerateChildren([&](const XmlReaderNode& child) {
            // The comparison respects letter case while getChild ignores it: adding "key" beside
            // an existing "Key" keeps both, and a lookup then finds the earlier one.
            if (child.getName() != name) root.addTree(child);
        });
    }
    root.addChild(name, value);
    m_text = root.toString(false);
}

// Names are matched without regard to case here. With a=1, b=2 on this side and B=3, c=4 on the
// other, the result is a=1, B=3, c=4.
void XmlString::addTree(const XmlString& other) {
    const XmlReaderNode mine(m_text);
    const XmlReaderNode theirs(other.m_text);
    const XmlReaderNode* otherRoot = theirs.getChild(kRoot);
    XmlWriterNode root(kRoot, String());
    if (const XmlReaderNode* own = mine.getChild(kRoot)) {
        own->enumerateChildren([&](const XmlReaderNode& child) {
            if (otherRoot == nullptr || otherRoot->getChild(child.getName()) == nullptr) root.addTree(child);
        });
    }
    if (otherRoot != nullptr) {
        otherRoot->enumerateChildren([&](const XmlReaderNode& child) { root.addTree(child); });
    }
    m_text = root.toString(false);
}

// Parses the whole text on each call, so repeated lookups are better served by one XmlReaderNode.
// The value is copied out before the parsed document goes away.
Optional<String> XmlString::getChild(const String& name) const {
    const XmlReaderNode document(m_text);
    const XmlReaderNode* root = valuesRootOf(document);
    if (root == nullptr) return {};
    const XmlReaderNode* child = root->getChild(name);
    if (child == nullptr) return {};
    return child->getValue();
}

// Looks only at the first child of that name and compares its value exactly. A missing name gives
// false even when the value asked for is empty.
bool XmlString::contains(const String& name, const String& value) const {
    const Optional<String> found = getChild(name);
    return found.hasValue() && *found == value;
}

// The text is taken over unparsed; isValid tells whether it can be read, and getChild finds
// nothing in text that cannot.
XmlString XmlString::fromString(const String& text) {
    XmlString result;
    result.m_text = text;
    return result;
}

// The count is needed besides isEmpty, because blank text parses to 0 elements and "<a/><b/>" to
// 2. The element's name is not checked, so "<other/>" is valid although getChild finds no values
// in it.
bool XmlString::isValid() const {
    const XmlReaderNode document(m_text);
    return !document.isEmpty() && document.getNumChildren() == 1;
}

} // namespace Norix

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

bool sameName(const String& a, const String& b) { return StringView::equalsCi(a.view(), b.view()); }

/// The deepest element nesting of the text, counted over its tags as the
/// parser nests them, so that the recursive parser never meets a document
/// deeper than the bound: comments, CDATA sections, processing instructions,
/// declarations and a DOCTYPE's internal subset hold no tags, an
/// empty-element tag closes itself, and a
/// quoted attribute value may hold '>'.
int32_t roughDepth(const std::string& text) {
    const size_t size = text.size();
    const auto skipPast = [&](size_t from, std::string_view end) {
        const size_t at = text.find(end, from);
        return at == std::string::npos ? size : at + end.size();
    };
    int32_t depth = 0;
    int32_t deepest = 0;
    size_t i = 0;
    while (i < size) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        const std::string_view rest(text.data() + i, size - i);
        if (rest.starts_with("<!--")) {
            i = skipPast(i + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            i = skipPast(i + 9, "]]>");
        } else if (rest.starts_with("<?")) {
            i = skipPast(i + 2, "?>");
        } else if (rest.starts_with("<!DOCTYPE") && rest.size() > 9 &&
                   (rest[9] == ' ' || rest[9] == '\t' || rest[9] == '\r' || rest[9] == '\n')) {
            // Read over as the parser reads it: to the next '>' outside
            // brackets, each '[' skipped to its matching ']' (quotes are not
            // looked at), so tags inside the internal subset nest nothing.
            size_t at = i + 10;
            while (at < size && text[at] != '>') {
                if (text[at] == '[') {
                    int64_t brackets = 1;
                    for (++at; at < size && brackets > 0; ++at) {
                        brackets += text[at] == '[' ? 1 : text[at] == ']' ? -1 : 0;
                    }
                } else {
                    ++at;
                }
            }
            i = at + 1;
        } else if (rest.starts_with("<!")) {
            i = skipPast(i + 2, ">");
        } else if (rest.starts_with("</")) {
            --depth;
            i = skipPast(i + 2, ">");
        } else {
            // a start tag: up to its '>', over quoted attribute values
            size_t at = i + 1;
            char quote = 0;
            for (; at < size; ++at) {
                const char c = text[at];
                if (quote != 0) {
                    quote = c == quote ? 0 : quote;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            deepest = depth + 1 > deepest ? depth + 1 : deepest;
            if (at >= size || text[at - 1] != '/') {
                ++depth;
            }
            i = at + 1;
        }
    }
    return deepest;
}

} // namespace

struct XmlReaderNode::Impl {
    std::vector<XmlReaderNode> children;
    std::unique_ptr<std::string> buffer;
    std::unique_ptr<rapidxml::xml_document<char>> document;
    RapidNode* node = nullptr;
    XmlReaderNode* parent = nullptr;

    void build(XmlReaderNode& self) {
        for (RapidNode* child = node->first_node(); child != nullptr; child = child->next_sibling()) {
            if (child->type() != rapidxml::node_element) continue;
            XmlReaderNode entry;
            entry.m_impl = std::make_unique<Impl>();
            entry.m_impl->node = child;
            children.push_back(std::move(entry));
        }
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
    impl->buffer = std::make_unique<std::string>(utf8.text(), static_cast<size_t>(utf8.characterCount()));
    if (roughDepth(*impl->buffer) > kMaxDepth) {
        return;
    }
    impl->document = std::make_unique<rapidxml::xml_document<char>>();
    try {
        impl->document->parse<0>(impl->buffer->data());
    } catch (const rapidxml::parse_error& error) {
        if (isDevelopmentEnviro()) {
            DebugLogger(String::fromAscii(__FILE__), __LINE__, String(u"XmlReaderNode"), String(u"error"))
                << "rapidxml error at" << String::fromUtf8(error.where<char>(), '?') << ":" << error.what();
        }
        return;
    }
    impl->node = impl->document.get();
    m_impl = std::move(impl);
    m_impl->build(*this);
}

XmlReaderNode::XmlReaderNode(XmlReaderNode&& other) noexcept : m_impl(std::move(other.m_impl)) {
    if (m_impl) {
        for (XmlReaderNode& child : m_impl->children) child.m_impl->parent = this;
    }
}

XmlReaderNode& XmlReaderNode::operator=(XmlReaderNode&& other) noexcept {
    m_impl = std::move(other.m_impl);
    if (m_impl) {
        for (XmlReaderNode& child : m_impl->children) child.m_impl->parent = this;
    }
    return *this;
}

XmlReaderNode::~XmlReaderNode() = default;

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
    const size_t at = static_cast<size_t>(this - siblings.data());
    return at + 1 < siblings.size() ? &siblings[at + 1] : nullptr;
}

const XmlReaderNode* XmlReaderNode::getChild(const String& name) const {
    if (!m_impl) return nullptr;
    for (const XmlReaderNode& child : m_impl->children) {
        if (sameName(child.getName(), name)) return &child;
    }
    return nullptr;
}

int32_t XmlReaderNode::getNumChildren() const noexcept { return m_impl ? static_cast<int32_t>(m_impl->children.size()) : 0; }

int32_t XmlReaderNode::getNumAttributes() const noexcept {
    if (!m_impl || m_impl->parent == nullptr) return 0;
    int32_t n = 0;
    for (auto* a = m_impl->node->first_attribute(); a != nullptr; a = a->next_attribute()) ++n;
    return n;
}

XmlReaderNode::NodeIteratorHolder::NodeIterator XmlReaderNode::NodeIteratorHolder::begin() const {
    return NodeIterator(m_node != nullptr ? m_node->getChild(m_name) : nullptr);
}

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

Optional<String> XmlReaderNode::tryGetAttribute(const String& name) const {
    if (!m_impl || m_impl->parent == nullptr) return {};
    const String::CharBuffer<char> key = name.toUtf8('?');
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (auto* a = m_impl->node->first_attribute(); a != nullptr; a = a->next_attribute()) {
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

XmlWriterNode::XmlWriterNode(XmlWriterNode&& other) noexcept = default;
XmlWriterNode& XmlWriterNode::operator=(XmlWriterNode&& other) noexcept = default;
XmlWriterNode::~XmlWriterNode() = default;

XmlWriterNode& XmlWriterNode::addAttribute(const String& name, const String& value) {
    m_record->attributes.emplace_back(name, value);
    return *this;
}

XmlWriterNode& XmlWriterNode::addChild(const String& name, const String& value) {
    m_record->children.emplace_back(name, value);
    return m_record->children.back();
}

XmlWriterNode& XmlWriterNode::addChild(XmlWriterNode&& node) {
    m_record->children.push_back(std::move(node));
    return m_record->children.back();
}

void XmlWriterNode::addTree(const XmlReaderNode& tree) {
    XmlWriterNode& child = addChild(tree.getName(), tree.getNumChildren() > 0 ? String() : tree.getValue());
    tree.enumerateAttributes([&child](const String& name, const String& value) { child.addAttribute(name, value); });
    tree.enumerateChildren([&child](const XmlReaderNode& grandchild) { child.addTree(grandchild); });
}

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

void XmlWriterNode::print(std::u16string& out, bool indented, int32_t depth) const {
    const Record& r = *m_record;
    if (indented) out.append(static_cast<size_t>(depth), u'\t');
    out += u'<';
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
    if (indented) out += u'\n';
    return String(out.data(), static_cast<int32_t>(out.size()));
}

// ---- string builder --------------------------------------------------------

namespace {

const String kRoot(u"root");

const XmlReaderNode* rootOf(const XmlReaderNode& document) {
    if (document.isEmpty() || document.getNumChildren() != 1) return nullptr;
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
    if (const XmlReaderNode* old = rootOf(document)) {
        old->enumerateChildren([&](const XmlReaderNode& child) {
            if (child.getName() != name) root.addTree(child);
        });
    }
    root.addChild(name, value);
    m_text = root.toString(false);
}

void XmlString::addTree(const XmlString& other) {
    const XmlReaderNode mine(m_text);
    const XmlReaderNode theirs(other.m_text);
    const XmlReaderNode* otherRoot = rootOf(theirs);
    XmlWriterNode root(kRoot, String());
    if (const XmlReaderNode* own = rootOf(mine)) {
        own->enumerateChildren([&](const XmlReaderNode& child) {
            if (otherRoot == nullptr || otherRoot->getChild(child.getName()) == nullptr) root.addTree(child);
        });
    }
    if (otherRoot != nullptr) {
        otherRoot->enumerateChildren([&](const XmlReaderNode& child) { root.addTree(child); });
    }
    m_text = root.toString(false);
}

Optional<String> XmlString::getChild(const String& name) const {
    const XmlReaderNode document(m_text);
    const XmlReaderNode* root = rootOf(document);
    if (root == nullptr) return {};
    const XmlReaderNode* child = root->getChild(name);
    if (child == nullptr) return {};
    return child->getValue();
}

bool XmlString::contains(const String& name, const String& value) const {
    const Optional<String> found = getChild(name);
    return found.hasValue() && *found == value;
}

XmlString XmlString::fromString(const String& text) {
    XmlString result;
    result.m_text = text;
    return result;
}

bool XmlString::isValid() const {
    const XmlReaderNode document(m_text);
    return !document.isEmpty() && document.getNumChildren() == 1;
}

} // namespace Norix

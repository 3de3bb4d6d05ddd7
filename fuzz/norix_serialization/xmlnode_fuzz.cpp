// Arbitrary bytes as a document for the XML nodes held in memory: the text
// is read into an XmlReaderNode, its whole tree walked (names, values,
// attributes, lookups by name, the links between nodes), copied into a
// writer node and printed. Short texts are parsed by rapidxml directly as
// well: the node must be empty exactly when that parse fails or nests
// deeper than the bound, and otherwise hold one node per element. A crash,
// a hang, a sanitizer report or a failed check is a finding.

#include <rapidxml/rapidxml.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "NorixLib/io/XmlParser.h"

using namespace Norix;

namespace {

// Texts up to this size are parsed by rapidxml unguarded; so short a text
// nests at most a few thousand levels, well within the stack.
constexpr size_t kDirectParseSize = 8192;

void check(bool condition) {
    if (!condition) std::abort();
}

/// The deepest element nesting and the number of elements of a parsed
/// document, walked without recursion.
std::pair<int32_t, int64_t> shapeOf(rapidxml::xml_node<char>* document) {
    int32_t deepest = 0;
    int64_t elements = 0;
    std::vector<std::pair<rapidxml::xml_node<char>*, int32_t>> pending{{document, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        for (auto* child = node->first_node(); child != nullptr; child = child->next_sibling()) {
            if (child->type() != rapidxml::node_element) continue;
            ++elements;
            deepest = depth + 1 > deepest ? depth + 1 : deepest;
            pending.emplace_back(child, depth + 1);
        }
    }
    return {deepest, elements};
}

/// Walks every node below the root, checking the links; returns the
/// number of elements.
int64_t walk(const XmlReaderNode& root) {
    int64_t elements = 0;
    std::vector<const XmlReaderNode*> pending{&root};
    while (!pending.empty()) {
        const XmlReaderNode* node = pending.back();
        pending.pop_back();
        (void)node->getName();
        (void)node->getValue();
        int32_t attributes = 0;
        node->enumerateAttributes([&](const String& name, const String&) {
            ++attributes;
            bool ascii = true;
            for (int32_t i = 0; i < name.length(); ++i) ascii = ascii && name.text()[i] < 0x80;
            check(!ascii || node->tryGetAttribute(name).hasValue());
        });
        check(attributes == node->getNumAttributes());
        int32_t children = 0;
        for (const XmlReaderNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
            check(child->getParent() == node);
            ++children;
            pending.push_back(child);
        }
        check(children == node->getNumChildren());
        if (const XmlReaderNode* first = node->getFirstChild()) {
            check(node->getChild(first->getName()) != nullptr);
            int32_t named = 0;
            for (const XmlReaderNode& child : node->getAllChildren(first->getName())) {
                (void)child;
                ++named;
            }
            check(named >= 1 && named <= children);
        }
        elements += children;
    }
    return elements;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 18) return 0;
    const String text = String::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size), '?');
    const XmlReaderNode root(text);
    int64_t elements = 0;
    if (!root.isEmpty()) {
        elements = walk(root);
        if (const XmlReaderNode* top = root.getFirstChild()) {
            XmlWriterNode copy(String(u"copy"), String());
            copy.addTree(*top);
            (void)copy.toString(false);
            (void)copy.toString(true);
        }
    }
    if (size <= kDirectParseSize) {
        const String::CharBuffer<char> utf8 = text.toUtf8('?');
        std::string buffer(utf8.text(), static_cast<size_t>(utf8.characterCount()));
        rapidxml::xml_document<char> document;
        bool parsed = true;
        try {
            document.parse<0>(buffer.data());
        } catch (const rapidxml::parse_error&) {
            parsed = false;
        }
        if (!parsed) {
            check(root.isEmpty());
        } else {
            const auto [deepest, count] = shapeOf(&document);
            check(root.isEmpty() == (deepest > XmlReaderNode::kMaxDepth));
            check(root.isEmpty() || elements == count);
        }
    }
    const XmlString values = XmlString::fromString(text);
    if (values.isValid()) (void)values.getChild(String(u"a"));
    return 0;
}

/*
 * Checks XML nodes against caller-supplied rules and throws an exception at the first rule broken.
 * The rule lists for attributes and children become sorted tables with one counter per distinct
 * name; the names found in the node are looked up there and counted, and the counts are then
 * compared with the limits. Values are trimmed and lowercased before being matched against the
 * kind their flags ask for. A failure climbs from the node through its ancestors to build an
 * indented tree path, which goes into the exception text with the file kind and file name.
 */
#include "NorixLib/io/XmlValidator.h"

#include <algorithm>
#include <string>
#include <vector>

#include "NorixLib/common/Exception.h"

namespace Norix {

namespace {

using Text = std::u16string;

Text text(const String& s) { return Text(s.text(), static_cast<size_t>(s.length())); }
String str(const Text& t) { return String(t.data(), static_cast<int32_t>(t.size())); }
Text num(int64_t n) { return text(String::fromAscii(std::to_string(n).c_str())); }

bool isSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r'; }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Lowercases ASCII letters only. The value tests depend on this: they compare with lowercase
// 'true' and 'false', and the number scanner looks only for a lowercase 'e', so 'TRUE' and '1E5'
// pass only after this step.
Text trimmedLower(const Text& value) {
    size_t b = 0, e = value.size();
    while (b < e && isSpace(value[b])) ++b;
    while (e > b && isSpace(value[e - 1])) --e;
    Text out = value.substr(b, e - b);
    for (char16_t& c : out) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return out;
}

// [+-]?\d+\.?\d*([eE][-+]?\d+)? from `at`; advances past it. Linear, no backtracking.
bool number(const Text& v, size_t& at) {
    size_t i = at;
    if (i < v.size() && (v[i] == u'+' || v[i] == u'-')) ++i;
    const size_t digits = i;
    while (i < v.size() && isDigit(v[i])) ++i;
    // At least one digit must precede the point, so '5.' is a number but '.5' is not.
    if (i == digits) return false;
    if (i < v.size() && v[i] == u'.') ++i;
    while (i < v.size() && isDigit(v[i])) ++i;
    if (i < v.size() && v[i] == u'e') {
        size_t j = i + 1;
        if (j < v.size() && (v[j] == u'+' || v[j] == u'-')) ++j;
        const size_t exponent = j;
        while (j < v.size() && isDigit(v[j])) ++j;
        // The exponent is taken only when it has digits. For '2e+' the scan ends after '2', and
        // the leftover 'e+' makes the end check in numbers() fail.
        if (j > exponent) i = j;
    }
    at = i;
    return true;
}

// Matches exactly `count` numbers separated by one or more spaces; a tab between them is a
// mismatch. With count 3, '1 0.5  0' fits, while '1 0.5' fails on the missing third number and '1
// 0.5 0 1' fails because text remains at the end.
bool numbers(const Text& v, int count) {
    size_t at = 0;
    for (int k = 0; k < count; ++k) {
        if (k > 0) {
            const size_t spaces = at;
            while (at < v.size() && v[at] == u' ') ++at;
            // Without this check '1+2' would pass as two numbers, since a sign can start the
            // second one.
            if (at == spaces) return false;
        }
        if (!number(v, at)) return false;
    }
    return at == v.size();
}

/// Empty when the value fits, else the expected kind.
Text kindMismatch(const String& value, Flags<XmlValidatorFlag> f) {
    const Text v = trimmedLower(text(value));
    if (f.has(XmlValidatorFlag::MustBeEmpty) && !v.empty()) return u"empty";
    if (f.has(XmlValidatorFlag::MustNotBeEmpty) && v.empty()) return u"non-empty";
    // Digits only, so a leading sign is a mismatch. The empty test is needed because all_of is
    // true for an empty range.
    if (f.has(XmlValidatorFlag::IntegerValue) && (v.empty() || !std::all_of(v.begin(), v.end(), isDigit))) return u"integer";
    if (f.has(XmlValidatorFlag::FloatValue) && !numbers(v, 1)) return u"float";
    if (f.has(XmlValidatorFlag::BoolValue) && v != u"1" && v != u"0" && v != u"true" && v != u"false") {
        return u"bool ('true' or 'false')";
    }
    if (f.has(XmlValidatorFlag::RgbColorValue) && !numbers(v, 3)) return u"RGB color (3 floats)";
    if (f.has(XmlValidatorFlag::Vector2Value) && !numbers(v, 2)) return u"XY vector (2 floats)";
    if (f.has(XmlValidatorFlag::Vector3Value) && !numbers(v, 3)) return u"XYZ vector (3 floats)";
    return Text();
}

// One allowed name and how often it was met. `allowed` points into the caller's list, which must
// outlive the entry.
template <class Allowed>
struct Entry {
    const Allowed* allowed;
    int32_t count = 0;
};

// Builds the table sorted by name, ignoring case. When names differ only in case the first one
// wins, and the flags and limits of later ones are dropped.
template <class Allowed>
std::vector<Entry<Allowed>> entriesOf(const Stack<Allowed>& list) {
    std::vector<Entry<Allowed>> entries;
    for (const Allowed& a : list) {
        const auto at = std::lower_bound(entries.begin(), entries.end(), a.name, [](const Entry<Allowed>& e, const String& n) {
            return StringView::compareCi(e.allowed->name.view(), n.view()) < 0;
        });
        if (at != entries.end() && StringView::compareCi(at->allowed->name.view(), a.name.view()) == 0) continue;
        entries.insert(at, Entry<Allowed>{&a, 0});
    }
    return entries;
}

// The result points into the vector, so it stays valid only while no entries are added or removed.
template <class Allowed>
Entry<Allowed>* find(std::vector<Entry<Allowed>>& entries, const String& name) {
    for (auto& e : entries) {
        if (StringView::equalsCi(e.allowed->name.view(), name.view())) return &e;
    }
    return nullptr;
}

template <class Allowed>
Text namesOf(const std::vector<Entry<Allowed>>& entries) {
    Text out;
    for (const auto& e : entries) {
        if (!out.empty()) out += u", ";
        out += u"'" + text(e.allowed->name) + u"'";
    }
    return out;
}

// Renders the start tag with its attributes. From the second same-named sibling on, a 1-based
// position follows: the third 'item' under a parent ends in '[3]', the first has no suffix. Names
// are compared ignoring case, as in the rule lookup.
Text elementLine(const XmlReaderNode& node) {
    Text line = u"<" + text(node.getName());
    node.enumerateAttributes([&line](const String& n, const String& v) { line += u" " + text(n) + u"=\"" + text(v) + u"\""; });
    line += u">";
    if (const XmlReaderNode* parent = node.getParent()) {
        int32_t index = 0;
        for (const XmlReaderNode* s = parent->getFirstChild(); s != nullptr; s = s->getNextSibling()) {
            if (StringView::equalsCi(s->getName().view(), node.getName().view())) ++index;
            if (s == &node) break;
        }
        if (index > 1) line += u"[" + num(index) + u"]";
    }
    return line;
}

} // namespace

// The value is checked even when no value flag is set; kindMismatch() then returns empty and
// nothing is reported.
void XmlValidator::validateNode(const XmlReaderNode& node, Flags<XmlValidatorFlag> flags) const {
    if (flags.has(XmlValidatorFlag::Leaf) && node.getNumChildren() > 0) {
        fail(node, str(u"Element expected to be leaf, instead it has " + num(node.getNumChildren()) + u" children"));
    }
    if (flags.has(XmlValidatorFlag::NoAttributes) && node.getNumAttributes() > 0) {
        fail(node, str(u"Element cannot have attributes, instead it has " + num(node.getNumAttributes())));
    }
    const String value = node.getValue();
    const Text kind = kindMismatch(value, flags);
    if (!kind.empty()) fail(node, str(u"Element value mismatch. Expected " + kind + u", got: '" + text(value) + u"'"));
}

void XmlValidator::validateAttributes(const XmlReaderNode& node, const Stack<AllowedAttribute>& allowed) const {
    auto entries = entriesOf(allowed);
    std::vector<std::pair<String, String>> attributes;
    node.enumerateAttributes([&](const String& n, const String& v) { attributes.emplace_back(n, v); });
    for (const auto& [name, value] : attributes) {
        auto* entry = find(entries, name);
        // fail() always throws, so the null entry is never dereferenced below.
        if (entry == nullptr) {
            fail(node, str(u"Unknown atrribute: '" + text(name) + u"', allowed attributes: " + namesOf(entries)));
        }
        ++entry->count;
        const Text kind = kindMismatch(value, entry->allowed->flags);
        if (!kind.empty()) {
            fail(node, str(u"Atribute '" + text(name) + u"' value mismatch. Expected " + kind + u", got: '" + text(value) + u"'"));
        }
    }
    // Runs after all attributes are counted, since an absence or a repeat shows only in the
    // totals. 'Id' and 'id' share one entry, so together they count as 2 and are rejected.
    for (const auto& e : entries) {
        if (e.allowed->flags.has(XmlValidatorFlag::Mandatory) && e.count == 0) {
            fail(node, str(u"Missing mandatory attribute: '" + text(e.allowed->name) + u"'"));
        }
        if (e.count > 1) {
            fail(node, str(u"There is more than 1 attribute of type '" + text(e.allowed->name) + u"': " + num(e.count) + u" are present"));
        }
    }
}

// Goes one level deep: a child's own value, attribute count and child count can be checked through
// its flags, but its attributes and children are not matched against any list here.
void XmlValidator::validateChildren(const XmlReaderNode& node, const Stack<AllowedChild>& allowed) const {
    auto entries = entriesOf(allowed);
    for (const XmlReaderNode* child = node.getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        auto* entry = find(entries, child->getName());
        if (entry == nullptr) {
            fail(node, str(u"Unknown child element: '" + text(child->getName()) + u"', allowed children: " + namesOf(entries)));
        }
        ++entry->count;
        // A child that breaks its flags is reported before any count problem, because the counts
        // are compared only after this loop.
        validateNode(*child, entry->allowed->flags);
    }
    for (const auto& e : entries) {
        const AllowedChild& a = *e.allowed;
        if (e.count < a.minCount) {
            fail(node, str(u"Missing mandatory child element(s) '" + text(a.name) + u"': required at least " + num(a.minCount) +
                           u" element" + (a.minCount == 1 ? u"" : u"s") + u", but only " + num(e.count) + u" are present"));
        }
        if (e.count > a.maxCount) {
            fail(node, str(u"Too many child elements of type '" + text(a.name) + u"': required at most " + num(a.maxCount) +
                           u" element" + (a.maxCount == 1 ? u"" : u"s") + u", but " + num(e.count) + u" are present"));
        }
    }
}

// Builds the path from the inside out. Wrapping '<b>' in '<a>' and then in '<r>' puts '<b>' six
// spaces in, as the existing lines gain three spaces at every step.
void XmlValidator::fail(const XmlReaderNode& node, const String& message) const {
    Text path = elementLine(node);
    // Stops before an ancestor that has no parent or no name, so the top of the tree is left out
    // of the path.
    for (const XmlReaderNode* a = node.getParent(); a != nullptr && a->getParent() != nullptr && a->getName().length() > 0;
         a = a->getParent()) {
        Text indented;
        for (char16_t c : path) {
            indented += c;
            // Only text after a line break is indented here; the first line gets its three spaces
            // when it is joined to the ancestor's line.
            if (c == u'\n') indented += u"   ";
        }
        path = elementLine(*a) + u"\n   " + indented;
    }
    fail(message, str(path));
}

// Never returns normally, and the checks above rely on that to stop at the first error. An empty
// tree path leaves out the path section.
void XmlValidator::fail(const String& message, const String& treePath) const {
    Text out = u"ERROR in " + text(m_fileKind) + u" file: " + text(message) + u"\nFile name: " + text(m_filePath.genericStr()) + u"\n";
    if (treePath.length() > 0) out += u"XML tree path:\n" + text(treePath);
    throw Exception(str(out));
}

} // namespace Norix

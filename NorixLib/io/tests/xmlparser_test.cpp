// XML nodes in memory and the XML string builder.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "NorixLib/common/Environment.h"
#include "NorixLib/common/Log.h"
#include "NorixLib/io/XmlParser.h"

using namespace Norix;

namespace {
// Turns results into std::string so that they compare with plain literals and print readably when
// a check fails.
std::string str(const String& s) { return s.toStdString(); }
} // namespace

TEST(XmlParser, ReaderTreeNamesValuesAndAttributes) {
    const XmlReaderNode doc(String(u"<?xml version=\"1.0\"?><!-- c --><a ID=\"1\" id=\"2\">\n\t<Item>x &amp; &#x41;</Item><y/><ITEM k='v'/></a><b/>"));
    ASSERT_FALSE(doc.isEmpty());
    // The document node has no name and stands above the top-level elements a and b; the
    // declaration and the comment are not counted.
    EXPECT_EQ(doc.getNumChildren(), 2);
    EXPECT_EQ(str(doc.getName()), "");
    // Child names are matched without regard to case: "A" finds a, and "item" finds Item further
    // down.
    const XmlReaderNode* a = doc.getChild(String(u"A"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getParent(), &doc);
    EXPECT_EQ(str(a->getValue()), ""); // the parser drops white space that only precedes a child
    EXPECT_EQ(a->getNumAttributes(), 2);
    // Both ID and id are kept and counted, but the look-up ignores case and returns the first in
    // the text, "1".
    EXPECT_EQ(str(*a->tryGetAttribute(String(u"id"))), "1");
    EXPECT_FALSE(a->tryGetAttribute(String(u"x")).hasValue());
    const XmlReaderNode* item = a->getChild(String(u"item"));
    ASSERT_NE(item, nullptr);
    // Entities are decoded on reading: &amp; gives & and &#x41;, hexadecimal for 65, gives A.
    EXPECT_EQ(str(item->getValue()), "x & A");
    EXPECT_EQ(str(item->getNextSibling()->getName()), "y");
    std::vector<std::string> items;
    a->enumerateChildren(String(u"item"), [&](const XmlReaderNode& n) { items.push_back(str(n.getName())); });
    // The search ignores case, but each node still reports its name as written.
    EXPECT_EQ(items, (std::vector<std::string>{"Item", "ITEM"}));
    EXPECT_EQ(str(doc.getFirstChild()->getNextSibling()->getName()), "b");

    // moving the root keeps the parent links on the new owner
    XmlReaderNode moved(std::move(const_cast<XmlReaderNode&>(doc)));
    EXPECT_EQ(moved.getFirstChild()->getParent(), &moved);
}

TEST(XmlParser, AllChildrenOfANameInDocumentOrder) {
    const XmlReaderNode doc(String(u"<p><x i='1'/><y i='2'/><X i='3'/><z/><x i='4'/></p>"));
    const XmlReaderNode* p = doc.getFirstChild();
    ASSERT_NE(p, nullptr);
    std::vector<std::string> found;
    for (const XmlReaderNode& node : p->getAllChildren(String(u"x"))) found.push_back(str(*node.tryGetAttribute(String(u"i"))));
    EXPECT_EQ(found, (std::vector<std::string>{"1", "3", "4"}));
    // With no match the range is empty, so its begin equals its end.
    EXPECT_TRUE(p->getAllChildren(String(u"w")).begin() == p->getAllChildren(String(u"w")).end());
    // Each step looks for the current node's name: starting at Y finds no
    // other y and ends.
    auto it = p->getAllChildren(String(u"Y")).begin();
    EXPECT_EQ(str(it->getName()), "y");
    ++it;
    // A default-constructed iterator serves as the end of any range.
    EXPECT_TRUE(it == XmlReaderNode::NodeIteratorHolder::NodeIterator());
}

TEST(XmlParser, MalformedOrTooDeepTextLeavesTheNodeEmpty) {
    // In turn: text outside an element, elements left open, text after the last element, and a
    // character number one past Unicode's last, 10FFFF.
    for (const char16_t* text : {u"abc", u"<a><b>", u"<a/>junk", u"<a>&#x110000;</a>"}) {
        EXPECT_TRUE(XmlReaderNode(String(text)).isEmpty()) << String(text).toStdString();
    }
    // Empty or blank text counts as a parsed document without elements. isEmpty therefore tells
    // that parsing failed, not that there are no children.
    EXPECT_FALSE(XmlReaderNode(String(u"")).isEmpty());
    EXPECT_FALSE(XmlReaderNode(String(u"  ")).isEmpty());
    // The name in a closing tag is not compared with the opening one: </c> closes a, which keeps
    // its child b.
    const XmlReaderNode unmatched(String(u"<a><b/></c>"));
    ASSERT_FALSE(unmatched.isEmpty());
    EXPECT_EQ(unmatched.getFirstChild()->getNumChildren(), 1);
    std::u16string deep;
    for (int i = 0; i < 100000; ++i) deep += u"<a>";
    EXPECT_TRUE(XmlReaderNode(String(deep.data(), int32_t(deep.size()))).isEmpty());
    // only nesting counts: many empty elements side by side, and tags in
    // comments, CDATA and attribute values, are no depth
    std::u16string wide = u"<r>";
    for (int i = 0; i < 1000; ++i) wide += u"<e x=\"<a>\"/><!-- <a> --><![CDATA[<a>]]>";
    wide += u"</r>";
    const XmlReaderNode flat(String(wide.data(), int32_t(wide.size())));
    ASSERT_FALSE(flat.isEmpty());
    // Each pass adds one element, one comment and one CDATA section, and only the elements are
    // counted as children.
    EXPECT_EQ(flat.getFirstChild()->getNumChildren(), 1000);
    static_assert(XmlReaderNode::kMaxDepth == 256);
    std::u16string limit;
    for (int i = 0; i < XmlReaderNode::kMaxDepth; ++i) limit += u"<a>";
    for (int i = 0; i < XmlReaderNode::kMaxDepth; ++i) limit += u"</a>";
    // Exactly 256 levels are still accepted; the next check wraps one more element around them and
    // is refused.
    EXPECT_FALSE(XmlReaderNode(String(limit.data(), int32_t(limit.size()))).isEmpty());
    // The 7 is the length of "<b>" plus "</b>", 3 and 4. The joined text is a temporary that lives
    // to the end of the full expression, long enough for the String to be built from it.
    EXPECT_TRUE(XmlReaderNode(String((u"<b>" + limit + u"</b>").data(), int32_t(limit.size() + 7))).isEmpty());
}

TEST(XmlParser, AParseErrorIsLoggedInTheDevelopmentEnvironmentOnly) {
    std::vector<std::string> lines;
    // The handler refers to the local list, so it has to be reset before the test returns. That
    // happens ahead of the ASSERT below, which can leave the function early.
    DebugLogger::setHandler([&](const DebugLogger::Message& message) { lines.push_back(message.text.toStdString()); });
    EXPECT_TRUE(XmlReaderNode(String(u"<a><b>")).isEmpty());
    DebugLogger::resetHandler();
    if (isDevelopmentEnviro()) {
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("rapidxml error at"), std::string::npos) << lines[0];
    } else {
        EXPECT_TRUE(lines.empty());
    }
}

TEST(XmlParser, WriterPrintsCompactAndIndented) {
    XmlWriterNode a(String(u"a"), String());
    // An element with neither value nor children is written as a single self-closing tag.
    EXPECT_EQ(str(a.toString(false)), "<a/>");
    a.setValue(String(u"1<2"));
    EXPECT_EQ(str(a.toString(false)), "<a>1&lt;2</a>");
    // The indented form ends with two line feeds, which the compact form lacks.
    EXPECT_EQ(str(a.toString(true)), "<a>1&lt;2</a>\n\n");
    XmlWriterNode t(String(u"a"), String(u"t"));
    t.addChild(String(u"c"), String());
    EXPECT_EQ(str(t.toString(false)), "<a>t<c/></a>");
    // Once an element has children, its value moves to an indented line of its own ahead of them;
    // without children it stays between the tags.
    EXPECT_EQ(str(t.toString(true)), "<a>\n\tt\n\t<c/>\n</a>\n\n");
    XmlWriterNode q(String(u"q"), String());
    q.addAttribute(String(u"v"), String(u"say \"it's\""));
    q.addAttribute(String(u"w"), String(u"it's"));
    // The value picks its delimiter. One that holds double quotes is put in single quotes, with
    // its apostrophes written as &apos;; one with just apostrophes goes in double quotes
    // unchanged.
    EXPECT_EQ(str(q.toString(false)), "<q v='say \"it&apos;s\"' w=\"it's\"/>");
    EXPECT_EQ(str(*q.getAttribute(String(u"W"))), "it's");

    const XmlReaderNode doc(String(u"<p k=\"1\">skip<c>x</c></p>"));
    XmlWriterNode copy(String(u"top"), String());
    copy.addTree(*doc.getFirstChild());
    // The copy takes attributes and children along, but p, which has a child element, loses its
    // own text "skip", while the childless c keeps its "x".
    EXPECT_EQ(str(copy.toString(false)), "<top><p k=\"1\"><c>x</c></p></top>");
}

TEST(XmlParser, StringBuilderKeepsNamedValues) {
    XmlString empty;
    // A new builder is already valid: it holds the element "root" with nothing in it.
    EXPECT_EQ(str(empty.text()), "<root/>");
    EXPECT_TRUE(empty.isValid());
    EXPECT_FALSE(empty.getChild(String(u"a")).hasValue());

    XmlString one(String(u"a"), String(u"1<2"));
    EXPECT_EQ(str(one.text()), "<root><a>1&lt;2</a></root>");
    EXPECT_EQ(str(*one.getChild(String(u"a"))), "1<2");

    XmlString s;
    s.addChild(String(u"a"), String(u"x"));
    s.addChild(String(u"b"), String(u"y"));
    s.addChild(String(u"a"), String(u"z"));
    // Adding a name again removes the old entry and appends the new one, so a moves from before b
    // to behind it.
    EXPECT_EQ(str(s.text()), "<root><b>y</b><a>z</a></root>");
    s.addChild(String(u"A"), String(u"w"));
    // Unlike look-ups in the reader nodes, names here are case-sensitive: adding "A" leaves "a"
    // with its value.
    EXPECT_EQ(str(*s.getChild(String(u"a"))), "z");

    XmlString mine;
    mine.addChild(String(u"a"), String(u"1"));
    mine.addChild(String(u"b"), String(u"5"));
    XmlString theirs;
    theirs.addChild(String(u"a"), String(u"2"));
    theirs.addChild(String(u"c"), String(u"3"));
    // Merging follows the rule of addChild for each entry: a is replaced by 2 and lands behind b,
    // then c is appended.
    mine.addTree(theirs);
    EXPECT_EQ(str(mine.text()), "<root><b>5</b><a>2</a><c>3</c></root>");

    XmlString blank(String(u"a"), String());
    EXPECT_EQ(str(blank.text()), "<root><a/></root>");
    // An empty value is an entry in its own right, written as <a/>.
    EXPECT_TRUE(blank.contains(String(u"a"), String()));
    EXPECT_EQ(str(*XmlString::fromString(String(u"<root><a> s </a></root>")).getChild(String(u"a"))), " s ");
    // Two top-level elements without a "root", no text at all, and an element left open. Empty
    // text is acceptable to XmlReaderNode but is not a valid XmlString.
    for (const char16_t* text : {u"<a/><b/>", u"", u"<root>"}) {
        EXPECT_FALSE(XmlString::fromString(String(text)).isValid());
        EXPECT_FALSE(XmlString::fromString(String(text)).getChild(String(u"a")).hasValue());
    }
    EXPECT_TRUE(XmlString::fromString(String(u"<top><a>1</a></top>")).isValid());
    // Validity does not ask for the name "root", but the look-up goes through that element, so
    // under "top" nothing is found.
    EXPECT_FALSE(XmlString::fromString(String(u"<top><a>1</a></top>")).getChild(String(u"a")).hasValue());

    // a change starts from the element "root" also beside another top-level element
    XmlString beside = XmlString::fromString(String(u"<x/><root><a>1</a></root>"));
    beside.addChild(String(u"b"), String(u"2"));
    // The neighbour x is gone after the change; the merge below likewise leaves out y.
    EXPECT_EQ(str(beside.text()), "<root><a>1</a><b>2</b></root>");
    XmlString merged(String(u"c"), String(u"3"));
    merged.addTree(XmlString::fromString(String(u"<root><d>4</d></root><y/>")));
    EXPECT_EQ(str(merged.text()), "<root><c>3</c><d>4</d></root>");
}

// A DOCTYPE's internal subset is read over whole, to its matching ']', so
// the tags inside it are no nesting: closers there let no deeper document
// through, and start tags there refuse no shallow one.
TEST(XmlParser, TheDepthBoundSkipsTheInternalSubset) {
    // Builds one chain of elements: nested(2) gives <a><a></a></a>, whose depth is 2.
    const auto nested = [](int levels) {
        std::u16string text;
        for (int i = 0; i < levels; ++i) text += u"<a>";
        for (int i = 0; i < levels; ++i) text += u"</a>";
        return text;
    };
    // Puts the tags in an entity's quoted value inside the subset, where they are plain text and
    // open or close nothing.
    const auto subsetOf = [](const char16_t* tag, int count) {
        std::u16string text = u"<!DOCTYPE a [ <!ENTITY x \"";
        for (int i = 0; i < count; ++i) text += tag;
        return text + u"\"> <!ELEMENT a ANY> ]>\n";
    };
    const auto read = [](const std::u16string& text) { return XmlReaderNode(String(text.data(), int32_t(text.size()))); };
    // If the closers were subtracted from the depth, 200000 of them would cancel the 200000 levels
    // that follow. The next two cases do the same close to the bound, with 300 and 257 levels.
    EXPECT_TRUE(read(subsetOf(u"</x>", 200000) + nested(200000)).isEmpty());
    EXPECT_TRUE(read(subsetOf(u"</x>", 301) + nested(300)).isEmpty());
    EXPECT_TRUE(read(subsetOf(u"</x>", 301) + nested(XmlReaderNode::kMaxDepth + 1)).isEmpty());
    const XmlReaderNode limit = read(subsetOf(u"</x>", 301) + nested(XmlReaderNode::kMaxDepth));
    ASSERT_FALSE(limit.isEmpty());
    EXPECT_EQ(str(limit.getFirstChild()->getName()), "a");
    // Counting the start tags in the subset would give 300 + 200 = 500 levels and a refusal; the
    // real depth of 200 is below 256.
    const XmlReaderNode opened = read(subsetOf(u"<x>", 300) + nested(200));
    ASSERT_FALSE(opened.isEmpty());
    // The DOCTYPE itself does not appear as a child.
    EXPECT_EQ(opened.getNumChildren(), 1);
}

// A tree written by the writer node reads back as written, compact and
// indented: names, values and attributes with the characters XML escapes,
// empty values, several children of one name.
TEST(XmlParser, WrittenTreesReadBack) {
    XmlWriterNode root(String(u"scene"), String());
    root.addAttribute(String(u"version"), String(u"3"));
    root.addAttribute(String(u"title"), String(u"a \"b\" & 'c' <d>"));
    root.addChild(String(u"item"), String(u"x < y & z > w"));
    // The last character lies above U+FFFF and takes two UTF-16 units, so a writer or reader that
    // treated units singly would damage it.
    root.addChild(String(u"item"), String(u"\u00e9\u4e2d\U0001F600"));
    root.addChild(String(u"empty"), String());
    XmlWriterNode inner(String(u"inner"), String(u"v"));
    inner.addAttribute(String(u"k"), String(u""));
    inner.addChild(String(u"leaf"), String(u"1 2 3"));
    root.addChild(std::move(inner));
    for (const bool indented : {false, true}) {
        // Names the form, compact or indented, in the message of a failed check.
        SCOPED_TRACE(indented);
        const XmlReaderNode doc(root.toString(indented));
        ASSERT_FALSE(doc.isEmpty()) << str(root.toString(indented));
        const XmlReaderNode* scene = doc.getChild(String(u"scene"));
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(str(*scene->tryGetAttribute(String(u"version"))), "3");
        EXPECT_EQ(str(*scene->tryGetAttribute(String(u"title"))), "a \"b\" & 'c' <d>");
        std::vector<std::string> items;
        scene->enumerateChildren(String(u"item"), [&](const XmlReaderNode& n) { items.push_back(str(n.getValue())); });
        // The items come back in the order they were added. In the indented pass this also shows
        // that the white space added between tags does not leak into the values.
        EXPECT_EQ(items, (std::vector<std::string>{"x < y & z > w", "\u00e9\u4e2d\U0001F600"}));
        EXPECT_EQ(str(scene->getChild(String(u"empty"))->getValue()), "");
        const XmlReaderNode* back = scene->getChild(String(u"inner"));
        ASSERT_NE(back, nullptr);
        // An attribute with empty text is still present; the look-up must yield a value before it
        // can be dereferenced.
        EXPECT_EQ(str(*back->tryGetAttribute(String(u"k"))), "");
        EXPECT_EQ(str(back->getChild(String(u"leaf"))->getValue()), "1 2 3");
        // Two items, empty and inner make four; neither attributes nor the deeper leaf are
        // counted.
        EXPECT_EQ(scene->getNumChildren(), 4);
    }
}

// The depth bound counts elements where the parser nests them, reading
// names as the parser reads them: a quote is a character of an element or
// attribute name, not the start of a quoted value that hides the tags after
// it. The outermost element below carries such a name; the bound holds at,
// one past and far past its figure.
TEST(XmlParser, TheDepthBoundReadsNamesAsTheParserDoes) {
    // Follows first children down until there is none, which gives the full depth because these
    // documents have one element on each level.
    const auto depthOf = [](const XmlReaderNode& root) {
        int32_t depth = 0;
        for (const XmlReaderNode* node = root.getFirstChild(); node != nullptr; node = node->getFirstChild()) ++depth;
        return depth;
    };
    // Each pair is an opening tag and the element name expected from it. In the third the quote
    // belongs to an attribute name, so the element is plain r; in the fourth both names hold a
    // quote and the value is a double quote.
    const std::pair<const char16_t*, const char*> cases[] = {
        {u"<r\">", "r\""}, {u"<r'>", "r'"}, {u"<r b\"=\"1\">", "r"}, {u"<r' b'='\"'>", "r'"}};
    for (const auto& [opener, name] : cases) {
        SCOPED_TRACE(String(opener).toStdString());
        // Copied to an ordinary variable because a lambda cannot capture a structured binding
        // before C++20.
        const char16_t* const outer = opener;
        const auto read = [outer](int levels) {
            std::u16string text = outer;
            // Counting starts at 1 because the opener is the first level: 256 levels are the
            // opener and 255 times <a>.
            for (int i = 1; i < levels; ++i) text += u"<a>";
            for (int i = 1; i < levels; ++i) text += u"</a>";
            // This closes openers named r" and r' as well, since closing names are not compared.
            text += u"</r>";
            return XmlReaderNode(String(text.data(), int32_t(text.size())));
        };
        const XmlReaderNode limit = read(XmlReaderNode::kMaxDepth);
        ASSERT_FALSE(limit.isEmpty());
        EXPECT_EQ(depthOf(limit), XmlReaderNode::kMaxDepth);
        EXPECT_EQ(str(limit.getFirstChild()->getName()), name);
        // One level past the bound is refused, so the outer element with the odd name was itself
        // counted.
        EXPECT_TRUE(read(XmlReaderNode::kMaxDepth + 1).isEmpty());
        EXPECT_TRUE(read(301).isEmpty());
        EXPECT_TRUE(read(200000).isEmpty());
    }
}

// The XML back end, the element reader and the format-version and object-type routines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/BinaryContainer.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/XmlSerialization.h"

using namespace Norix;
using GroupType = Detail::SerializerBase::GroupType;
using Option = XmlSerializer::Option;

namespace {

// Opens a document with root r, lets the callback fill it and returns the bytes written. The
// writer sits in its own scope, so it is finalized and destroyed before the stream's data is
// copied into the string.
std::string xmlOf(const std::function<void(XmlSerializer&)>& write, Flags<Option> options = {}) {
    Io::ArrayOutputStream stream;
    {
        XmlSerializer out(stream, String(u"r"), options);
        write(out);
        out.finalize();
    }
    const auto data = stream.data();
    return std::string(reinterpret_cast<const char*>(data.data()), size_t(data.size()));
}

// Returns the exception's text, or the marker "no error". Construction, reading and finalize()
// share one try block, since an error may come from each of them: a callback that reads nothing
// still gets the complaint about unread content from finalize(). A failed ASSERT in the callback
// leaves just the callback, so finalize() runs after it all the same.
std::string readError(const std::string& xml, const std::function<void(XmlDeserializer&)>& read) {
    Io::MemoryInputStream stream(xml.data(), int64_t(xml.size()));
    try {
        XmlDeserializer in(stream);
        read(in);
        in.finalize();
    } catch (const Exception& e) {
        return e.what();
    }
    return "no error";
}

/// Ten levels of entities, each ten of the one below: 10^10 characters.
std::string laughs() {
    // Small in itself: 38 characters for the first entity, 55 for each of the nine others and 20
    // for the tail make 553 characters, with no line break. The tests derive an error column from
    // that length.
    std::string doc = "<!DOCTYPE r [<!ENTITY e0 \"xxxxxxxxxx\">";
    for (int i = 1; i < 10; ++i) {
        doc += "<!ENTITY e" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) doc += "&e" + std::to_string(i - 1) + ";";
        doc += "\">";
    }
    return doc + "]><r><a>&e9;</a></r>";
}

// Order matters here: the version becomes an attribute of node, so it has to be written before the
// first child closes the start tag. The list length 3 leaves no trace in the text, which is why
// the reader can't report it later.
void writeExample(XmlSerializer& out) {
    SerializationVisitor visitor(out);
    out.enterGroup("node");
    serializeFormatVersion(out, 3);
    out.enterList("items", 3);
    for (int32_t i = 1; i <= 3; ++i) visitor.namedValue("item", i);
    out.exitGroup("items", GroupType::List);
    String name(u"a<b");
    visitor.namedValue("name", name);
    out.enterGroup("empty");
    out.exitGroup("empty", GroupType::Group);
    out.exitGroup("node", GroupType::Group);
}

} // namespace

// Pins the writer's exact text, then feeds that same text to the reader, so a change of layout and
// a change of meaning show up as separate failures.
TEST(XmlSerialization, ExampleDocumentIsExactAndReadsBack) {
    Io::ArrayOutputStream stream;
    {
        // The first option is wrapped in Flags so that the | works on a flag set and the second
        // option joins it.
        XmlSerializer out(stream, String(u"scene"), Flags<Option>(Option::WriteDeclaration) | Option::Indent);
        writeExample(out);
        out.finalize();
    }
    const std::string xml(reinterpret_cast<const char*>(stream.data().data()), size_t(stream.data().size()));
    // Each level is indented by one tab, a group without content collapses to an empty element,
    // and no line break follows the root's end tag.
    EXPECT_EQ(xml,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<scene>\n\t<node version=\"3\">\n\t\t<items>\n"
              "\t\t\t<item>1</item>\n\t\t\t<item>2</item>\n\t\t\t<item>3</item>\n\t\t</items>\n"
              "\t\t<name>a&lt;b</name>\n\t\t<empty/>\n\t</node>\n</scene>");

    EXPECT_EQ(readError(xml,
                        [](XmlDeserializer& in) {
                            EXPECT_EQ(in.getRootElementName(), String(u"scene"));
                            // Looking at the next element's name does not enter it:
                            // enterGroup("node") still finds the element afterwards.
                            EXPECT_EQ(*in.getNextElementName(), String(u"node"));
                            SerializationVisitor visitor(in);
                            in.enterGroup("node");
                            // Reading an attribute by name leaves it in place, whereas
                            // deserializeFormatVersion uses the version up. Hence the value is
                            // found before that call and gone after it.
                            EXPECT_EQ(*in.getAttributeValue(u"version"), String(u"3"));
                            EXPECT_EQ(deserializeFormatVersion(in), 3);
                            EXPECT_FALSE(in.getAttributeValue(u"version").hasValue());
                            // The document holds no element count, so the reader answers -1 and
                            // the loop has to ask for the end of the group instead. The line
                            // breaks and tabs between the items are passed over on the way.
                            EXPECT_EQ(in.enterList("items"), -1);
                            std::vector<int32_t> items;
                            while (!in.isEndOfGroup("items")) {
                                int32_t v = 0;
                                visitor.namedValue("item", v);
                                items.push_back(v);
                            }
                            in.exitGroup("items", GroupType::List);
                            EXPECT_EQ(items, (std::vector<int32_t>{1, 2, 3}));
                            String name;
                            visitor.namedValue("name", name);
                            EXPECT_EQ(name, String(u"a<b"));
                            in.enterGroup("empty");
                            in.exitGroup("empty", GroupType::Group);
                            in.exitGroup("node", GroupType::Group);
                        }),
              "no error");
}

// Each case pairs calls with the exact document they must give. An empty string collapses to <s/>
// unless KeepEmptyValues asks for separate start and end tags.
TEST(XmlSerialization, ValuesAndOptionsHaveTheirText) {
    const struct {
        std::function<void(XmlSerializer&)> write;
        Flags<Option> options;
        std::string xml;
    } cases[] = {
        {[](auto& o) { o.enterGroup("g"); o.serializeInt(1, 4); o.serializeInt(2, 4); o.exitGroup("g", GroupType::Group); },
         {}, "<r><g>1 2</g></r>"},
        {[](auto& o) {
             // Values in the same element are parted by one space. Written as a 4-byte float, 0.1
             // gets nine significant digits, enough to give the same float when read back, and a
             // null pointer is padded to sixteen hex digits.
             o.enterGroup("g");
             o.serializeBool(true);
             o.serializeFloat(0.1, 4);
             o.serializePtr(nullptr);
             o.exitGroup("g", GroupType::Group);
         }, {}, "<r><g>true 0.100000001 0x0000000000000000</g></r>"},
        {[](auto& o) { o.enterGroup("s"); o.serializeString(u"", 0); o.exitGroup("s", GroupType::Group); }, {}, "<r><s/></r>"},
        {[](auto& o) { o.enterGroup("s"); o.serializeString(u"", 0); o.exitGroup("s", GroupType::Group); },
         Option::KeepEmptyValues, "<r><s></s></r>"},
        {[](auto& o) { o.enterGroup("s"); o.serializeString(u"a&b\r\n", -1); o.exitGroup("s", GroupType::Group); }, {},
         "<r><s>a&amp;b&#13;\n</s></r>"},
        {[](auto& o) {
             // The mark applies to the element just entered: b stays on the line of a although
             // Indent is set, while c, written after a is closed, goes on a line of its own again.
             o.enterGroup("a");
             o.markElementAsInline();
             o.enterGroup("b");
             o.exitGroup("b", GroupType::Group);
             o.exitGroup("a", GroupType::Group);
             o.enterGroup("c");
             o.exitGroup("c", GroupType::Group);
         }, Option::Indent, "<r>\n\t<a><b/></a>\n\t<c/>\n</r>"},
        {[](auto& o) {
             // An empty type name writes no attribute at all, so type is absent from the result.
             // The tab in the second one becomes a character reference, because a parser turns a
             // raw tab in an attribute value into a space.
             o.enterGroup("o");
             serializeObjectType(o, u"", "type");
             serializeObjectType(o, u"T\t1", "kind");
             o.exitGroup("o", GroupType::Group);
         }, {}, "<r><o kind=\"T&#9;1\"/></r>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(xmlOf(c.write, c.options), c.xml);
    }
}

// The writer checks order, names and characters itself and throws, rather than producing a
// document that a parser would reject.
TEST(XmlSerialization, WriterRefusesWhatItsReaderCouldNotRead) {
    const struct {
        std::function<void(XmlSerializer&)> write;
        std::string message;
    } cases[] = {
        {[](auto& o) { serializeObjectType(o, u"a", "x"); serializeObjectType(o, u"b", "x"); },
         "XML sequencing error: Duplicate attribute name \"x\"."},
        {[](auto& o) {
             // Closing the child c has already ended the start tag of r, so there is no longer a
             // place for an attribute of r.
             o.enterGroup("c");
             o.exitGroup("c", GroupType::Group);
             serializeObjectType(o, u"a", "x");
         }, "XML sequencing error: Cannot start attribute \"x\"."},
        {[](auto& o) { o.enterGroup("bad name"); }, "XML sequencing error: Invalid name \"bad name\"."},
        {[](auto& o) { o.enterGroup("1x"); }, "XML sequencing error: Invalid name \"1x\"."},
        {[](auto& o) {
             // XML 1.0 excludes U+0001 even as a character reference, so escaping can't help and
             // the writer has to refuse it.
             o.enterGroup("s");
             o.serializeString(u"\u0001", -1);
             o.exitGroup("s", GroupType::Group);
         }, "XML sequencing error: Cannot write the character U+0001."},
        {[](auto& o) {
             // The first call closes the root that the constructor opened and succeeds. The second
             // finds no open element, and its name is the one in the message.
             o.exitGroup("r", GroupType::Group);
             o.exitGroup("x", GroupType::Group);
         }, "XML sequencing error: Cannot close element \"x\"."},
    };
    for (const auto& c : cases) {
        // Every case gets a new stream and writer, as a writer that has thrown is left in the
        // middle of its document. finalize() is inside the try block so that an error raised only
        // at the end counts too.
        Io::ArrayOutputStream stream;
        XmlSerializer out(stream, String(u"r"));
        try {
            c.write(out);
            out.finalize();
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(XmlSerialization, ReaderErrorsCarryLineAndColumn) {
    // Reads one element a holding one integer. Most of the malformed documents below use it, so
    // that they differ in their text and not in the calls made.
    const auto one = [](XmlDeserializer& in) { in.enterGroup("a"); in.deserializeInt(4); in.exitGroup("a", GroupType::Group); };
    // Lines count from 1, columns from 0. The reader's own errors give the position after the
    // markup it had reached: in <r><a>5 x</a></r> the end tag of a ends after 13 characters, hence
    // column 13. Errors of the parser point into the offending markup: the mismatched </r> in
    // <r><a></r> starts at 6 and is reported at 8, where its name begins.
    const struct {
        std::string xml;
        std::function<void(XmlDeserializer&)> read;
        std::string message;
    } cases[] = {
        {"<r><a>5 x</a></r>", one, "XML parsing error: Unexpected text: \"x\", line 1, column 13."},
        {"<r><a>5</a>", one, "XML parsing error: no element found, line 1, column 11."},
        {"<r>\n<b/></r>", one, "XML parsing error: Expected element \"a\" not found, line 2, column 4."},
        {"<r><a>5<c/></a></r>", one, "XML parsing error: Expected closing element \"a\" not found, line 1, column 11."},
        {"<r><a>z</a></r>", one, "Unsuccessfully tried to deserialize int"},
        {"<r><a></r>", one, "XML parsing error: mismatched tag, line 1, column 8."},
        {"<r>" + std::string(40, 'y') + "</r>", [](XmlDeserializer&) {},
         "XML parsing error: Unexpected text: \"" + std::string(30, 'y') + "...\", line 1, column 47."},
        // At the root's end, text left unread is reported before a child left unread.
        {"<r>x<c/></r>", [](XmlDeserializer&) {}, "XML parsing error: Unexpected text: \"x\", line 1, column 8."},
        {"<r><c/></r>", [](XmlDeserializer&) {}, "XML parsing error: Expected closing element \"r\" not found, line 1, column 7."},
        {"<r><a x=\"1\"/></r>", [](XmlDeserializer& in) {
             // A missing object type reads as an empty string, matching the writer, which leaves
             // out empty ones. A missing version is an error instead. The column is 3 for the
             // root's start tag plus 10 for the element a.
             in.enterGroup("a");
             EXPECT_EQ(deserializeObjectType(in, "x"), String(u"1"));
             EXPECT_EQ(deserializeObjectType(in, "missing"), String());
             deserializeFormatVersion(in);
         }, "XML parsing error: Expected attribute \"version\" not found, line 1, column 13."},
        // Internal entities expand, within the parser's amplification limit.
        {"<!DOCTYPE r [<!ENTITY e \"boom\">]><r><a>&e;</a></r>", [](XmlDeserializer& in) {
             // The reference is replaced before the reader sees the text, so the value is the
             // entity's content and not the four characters of its name.
             String text;
             SerializationVisitor(in).namedValue("a", text);
             EXPECT_EQ(text, String(u"boom"));
         }, "no error"},
        {laughs(), [](XmlDeserializer& in) {
             // The expected column is where the reference &e9; starts. The reference and the two
             // end tags after it take 4 + 4 + 4 = 12 characters, so it is the length minus 12: 553
             // - 12 = 541.
             String text;
             SerializationVisitor(in).namedValue("a", text);
         },
         "XML parsing error: limit on input amplification factor (from DTD and entities) breached, line 1, column " +
             std::to_string(laughs().size() - 12) + "."},
        {"<!DOCTYPE r SYSTEM \"file:///etc/passwd\"><r/>", [](XmlDeserializer&) {}, "no error"},
        {"<r>&ext;</r>", [](XmlDeserializer&) {}, "XML parsing error: undefined entity, line 1, column 3."},
        {"<r><a>5<!-- c --></a><?pi x?><b>1<!---->2</b></r>junk", [](XmlDeserializer& in) {
             // Comments and processing instructions do not split what surrounds them: the text on
             // both sides of the empty comment joins to 12. Text after the root's end tag raises
             // no error, as finalize() is satisfied once the root is closed.
             in.enterGroup("a");
             EXPECT_EQ(in.deserializeInt(4), 5);
             in.exitGroup("a", GroupType::Group);
             in.enterGroup("b");
             EXPECT_EQ(in.deserializeInt(4), 12);
             in.exitGroup("b", GroupType::Group);
         }, "no error"},
        // Names outside ASCII, given in UTF-8, in documents of either encoding.
        {"<r><\xC3\xA9l>5</\xC3\xA9l><\xC3\xA9x/></r>", [](XmlDeserializer& in) {
             // Columns count characters, not bytes: 3 + 4 + 1 + 5 + 5 gives 18, while the UTF-8
             // bytes would give 21. The shorter name is a beginning of both element names, so
             // names have to be compared to their full length.
             in.enterGroup("\xC3\xA9l");
             EXPECT_EQ(in.deserializeInt(4), 5);
             EXPECT_TRUE(in.isEndOfGroup("\xC3\xA9l"));
             EXPECT_FALSE(in.isEndOfGroup("\xC3\xA9"));
             in.exitGroup("\xC3\xA9l", GroupType::Group);
             in.enterGroup("\xC3\xA9");
         }, "XML parsing error: Expected element \"\xC3\xA9\" not found, line 1, column 18."},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><\xE9l>5</\xE9l></r>", [](XmlDeserializer& in) {
             // The name is passed in UTF-8 although the document stores it as a single Latin-1
             // byte, so the comparison must happen after decoding.
             in.enterGroup("\xC3\xA9l");
             EXPECT_EQ(in.deserializeInt(4), 5);
             in.exitGroup("\xC3\xA9l", GroupType::Group);
         }, "no error"},
        {"<r><blk><x>1</x>t</blk><a>2<c/></a></r>", [](XmlDeserializer& in) {
             // Closing a block drops the child and text that were not read, and leaveGroup does
             // the same for a group. With exitGroup on a plain group, the unread 2 would be an
             // error.
             in.enterBlock("blk");
             in.exitGroup("blk", GroupType::Block);
             in.enterGroup("a");
             in.leaveGroup("a", GroupType::Group);
         }, "no error"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readError(c.xml, c.read), c.message) << c.xml;
    }
}

// UTF-8 documents are parsed ahead of the reader, others event by event:
// the positions in errors must not tell the two apart (markup spanning lines,
// CR LF, a multi-byte character, an empty element, text after the last read).
TEST(XmlSerialization, ErrorPositionsAreTheSameWhenParsedAhead) {
    // Asks for c while b comes next, so the error position is the one after <b/>.
    const auto read = [](XmlDeserializer& in) {
        in.enterGroup("a");
        EXPECT_EQ(in.deserializeInt(4), 5);
        in.exitGroup("a", GroupType::Group);
        in.enterGroup("c");
    };
    const std::string body[] = {"\n<r x=\"1\"\r\n  y=\"", "\"><a>5</a>\n<b/><c>1</c></r>"};
    const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + body[0] + "\xC3\xA9" + body[1];
    const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + body[0] + "\xE9" + body[1];
    const std::string expected = "XML parsing error: Expected element \"c\" not found, line 4, column 4.";
    EXPECT_EQ(readError(utf8, read), expected);
    EXPECT_EQ(readError(latin1, read), expected);
    const auto readA = [](XmlDeserializer& in) {
        in.enterGroup("a");
        in.deserializeInt(4);
        in.exitGroup("a", GroupType::Group);
    };
    const std::string utf8Tail = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\n<a>5 \xC3\xA9x</a></r>";
    const std::string latin1Tail = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r>\n<a>5 \xE9x</a></r>";
    const std::string tailError = readError(utf8Tail, readA);
    EXPECT_NE(tailError.find("Unexpected text"), std::string::npos) << tailError;
    EXPECT_NE(tailError.find(", line 3, column 11."), std::string::npos) << tailError;
    // Comparing whole messages also checks that the quoted leftover text is the same from both
    // encodings.
    EXPECT_EQ(readError(latin1Tail, readA), tailError);
}

// The same over a document of many parser blocks, with line breaks, long
// runs without one and multi-byte characters in markup and comments.
TEST(XmlSerialization, ErrorPositionsAreTheSameWhenParsedAheadOverManyBlocks) {
    constexpr int kElements = 3000;
    // The two encodings give documents of equal length in characters but not in bytes, since the
    // accent takes two bytes in one and one in the other. Their feeds therefore end at different
    // places, yet the positions must agree.
    const auto document = [](const std::string& encoding, const std::string& accent) {
        std::string xml = "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?><r>";
        for (int i = 0; i < kElements; ++i) {
            std::string accents;
            for (int k = 0; k < i % 90; ++k) accents += accent;
            // The lengths vary with i, so feeds end at changing points of the markup. '-' + 1 is a
            // full stop: a run of hyphens would not be allowed inside a comment. Each turn adds
            // two line breaks, one after the element and a lone CR after the comment.
            xml += "<a t=\"" + std::string(size_t(i % 7), 'x') + accent + "\">5</a>" + (i % 3 == 0 ? "\r\n" : "\n") +
                   "<!-- " + accents + std::string(size_t(i % 70), '-' + 1) + " -->\r\t";
        }
        std::string lastLine(200, ' ');
        for (int k = 0; k < 300; ++k) lastLine += accent;
        return xml + "<!-- " + lastLine + " --><b/></r>";
    };
    const auto read = [](XmlDeserializer& in) {
        for (int i = 0; i < kElements; ++i) {
            in.enterGroup("a");
            in.deserializeInt(4);
            in.exitGroup("a", GroupType::Group);
        }
        in.enterGroup("c");
    };
    const std::string ahead = readError(document("UTF-8", "\xC3\xA9"), read);
    EXPECT_NE(ahead.find("Expected element \"c\" not found, line 6001, column 514."), std::string::npos) << ahead;
    EXPECT_EQ(readError(document("ISO-8859-1", "\xE9"), read), ahead);
}

// Texts of one, two, three and four UTF-8 bytes a character, with
// references and line ends, over many parser blocks: each reads back whole,
// also where a block ends inside it.
TEST(XmlSerialization, MixedTextsReadBackOverManyBlocks) {
    constexpr int kTexts = 4000;
    const auto text = [](int i) {
        // The last character is a surrogate pair here and four bytes in UTF-8, while & and < are
        // written as references. The number at the end makes every text different, so a text lost
        // or read twice shows: for i = 10 it is one a after the accent and 10 at the end.
        std::u16string s = u"\u00e9" + std::u16string(size_t(i % 9), u'a') + u"\u20ac & <\n\U0001D11E";
        for (const char c : std::to_string(i)) s += char16_t(c);
        return String(s.data(), int32_t(s.size()));
    };
    const std::string xml = xmlOf([&](XmlSerializer& out) {
        SerializationVisitor visitor(out);
        for (int i = 0; i < kTexts; ++i) {
            String s = text(i);
            visitor.namedValue("s", s);
        }
    });
    // Guards the test itself: a document that fitted in a few feeds would no longer have texts cut
    // by the end of one.
    ASSERT_GT(xml.size(), size_t(4 * 16384));
    EXPECT_EQ(readError(xml,
                        [&](XmlDeserializer& in) {
                            SerializationVisitor visitor(in);
                            // One variable takes all the texts, so each read has to replace the
                            // old content and not add to it.
                            String back;
                            for (int i = 0; i < kTexts; ++i) {
                                visitor.namedValue("s", back);
                                ASSERT_EQ(back, text(i)) << i;
                            }
                        }),
              "no error");
}

// Elements nested three deep, of names of different lengths, over many
// parser blocks, so that blocks end with one, two or three of them entered:
// each end is still known by its own name, never by another's.
TEST(XmlSerialization, ElementsOpenWhereABlockEndsKeepTheirNames) {
    constexpr int kRecords = 6000;
    std::string xml = "<r>";
    for (int i = 0; i < kRecords; ++i) {
        // Blanks after the number and before </outer> shift the feeds' ends from record to record.
        // For i = 14 there is one blank after the number and four before </outer>, and the reader
        // has to pass over both.
        xml += "<outer><mid><x>" + std::to_string(i) + std::string(size_t(i % 13), ' ') + "</x></mid>" +
               std::string(size_t(i % 5), ' ') + "</outer>";
    }
    xml += "</r>";
    ASSERT_GT(xml.size(), size_t(10 * 16384));
    EXPECT_EQ(readError(xml,
                        [](XmlDeserializer& in) {
                            for (int i = 0; i < kRecords; ++i) {
                                in.enterGroup("outer");
                                in.enterGroup("mid");
                                in.enterGroup("x");
                                ASSERT_EQ(in.deserializeInt(4), i);
                                ASSERT_TRUE(in.isEndOfGroup("x")) << i;
                                in.exitGroup("x", GroupType::Group);
                                // Just the innermost open element counts: with x closed, the next
                                // end tag is that of mid, so asking for outer must say no. Once
                                // mid is closed, the answers swap.
                                ASSERT_FALSE(in.isEndOfGroup("outer")) << i;
                                ASSERT_TRUE(in.isEndOfGroup("mid")) << i;
                                in.exitGroup("mid", GroupType::Group);
                                ASSERT_FALSE(in.isEndOfGroup("mid")) << i;
                                ASSERT_TRUE(in.isEndOfGroup("outer")) << i;
                                in.exitGroup("outer", GroupType::Group);
                            }
                        }),
              "no error");
}

TEST(XmlSerialization, StringsAndLineEndsRoundTrip) {
    // Holds what a parser would alter if it were written raw: CR LF would become LF, and in an
    // attribute line breaks and tabs would become spaces. Blanks at both ends must survive as
    // well.
    const String text(u" spaced \r\n\ttext & \"q\" ");
    const std::string xml = xmlOf([&](XmlSerializer& out) {
        SerializationVisitor visitor(out);
        String copy = text;
        visitor.namedValue("s", copy);
        out.enterGroup("o");
        serializeObjectType(out, text.view(), "type");
        out.exitGroup("o", GroupType::Group);
    });
    EXPECT_EQ(readError(xml,
                        [&](XmlDeserializer& in) {
                            SerializationVisitor visitor(in);
                            String back;
                            visitor.namedValue("s", back);
                            EXPECT_EQ(back, text);
                            in.enterGroup("o");
                            EXPECT_EQ(deserializeObjectType(in, "type"), text);
                            in.exitGroup("o", GroupType::Group);
                        }),
              "no error");
    // text from elsewhere keeps the XML rules: CR LF becomes LF, a tab in an attribute a space
    EXPECT_EQ(readError("<r><s>a\r\nb</s><o t=\"x\ty\"/></r>",
                        [](XmlDeserializer& in) {
                            SerializationVisitor visitor(in);
                            String s;
                            visitor.namedValue("s", s);
                            EXPECT_EQ(s, String(u"a\nb"));
                            in.enterGroup("o");
                            EXPECT_EQ(deserializeObjectType(in, "t"), String(u"x y"));
                            in.exitGroup("o", GroupType::Group);
                        }),
              "no error");
}

// Callbacks run in document order, not in the order they were added, and a child without one is
// skipped together with all it contains.
TEST(XmlSerialization, ElementReaderDispatchesByName) {
    const std::string xml = "<r>\n<b>2</b><a>1</a><u><deep/>x</u><b>3</b></r>";
    std::vector<std::string> seen;
    std::string text;
    EXPECT_EQ(readError(xml,
                        [&](XmlDeserializer& in) {
                            XmlElementReader reader;
                            const auto number = [&](const char* tag) {
                                // The returned callback outlives the call that made it, so tag is
                                // copied into it. The list of results belongs to the test body and
                                // can be captured by reference.
                                return [&, tag](XmlDeserializer& d) {
                                    seen.push_back(tag + std::to_string(d.deserializeInt(4)));
                                };
                            };
                            reader.addElementCallback(u"a", number("a"), XmlElementReader::ElementHandlingPolicy::ReadCompletely);
                            reader.addElementCallback(u"b", number("b"), XmlElementReader::ElementHandlingPolicy::ReadCompletely);
                            // A second callback for the same name has no effect: both b elements
                            // reach the first one, and no entry starting with "second" turns up in
                            // the results.
                            reader.addElementCallback(u"b", number("second"), XmlElementReader::ElementHandlingPolicy::ReadCompletely);
                            // Receives the text directly inside the element being processed. The x
                            // within the skipped u is not passed on, which leaves the line break
                            // after <r>.
                            reader.setCharacterDataCallback([&](const String& t) { text += t.toStdString(); });
                            reader.process(in);
                        }),
              "no error");
    EXPECT_EQ(seen, (std::vector<std::string>{"b2", "a1", "b3"}));
    EXPECT_EQ(text, "\n");

    // an unknown child under ReadCompletely must be read whole; a throwing callback leaves its child
    EXPECT_EQ(readError(xml,
                        [](XmlDeserializer& in) {
                            XmlElementReader reader;
                            reader.setUnhandledElementCallback([](XmlDeserializer&, const String&) {},
                                                               XmlElementReader::ElementHandlingPolicy::ReadCompletely);
                            reader.process(in);
                        }),
              "XML parsing error: Unexpected text: \"2\", line 2, column 8.");
    EXPECT_EQ(readError("<r><a>1</a><b>2</b></r>",
                        [](XmlDeserializer& in) {
                            XmlElementReader reader;
                            // The exception reaches the caller only after the reader has left the
                            // child, so the next element is b and reading can go on from there.
                            reader.addElementCallback(u"a", [](XmlDeserializer&) { throw Exception(u"stop"); },
                                                      XmlElementReader::ElementHandlingPolicy::ReadCompletely);
                            EXPECT_THROW(reader.process(in), Exception);
                            EXPECT_EQ(*in.getNextElementName(), String(u"b"));
                            in.enterGroup("b");
                            in.deserializeInt(4);
                            in.exitGroup("b", GroupType::Group);
                        }),
              "no error");
}

TEST(XmlSerialization, FormatVersionOfAContainerStreamTakesNoBytes) {
    Io::ArrayOutputStream target;
    // The container takes ownership of the stream it is given, so this adapter is what it deletes.
    // The target is held by reference and declared before the container, hence it outlives it.
    struct Forward final : Io::SeekableBinaryOutputStream {
        explicit Forward(Io::ArrayOutputStream& t) : to(t) {}
        void flush() override {}
        void writeImpl(const void* d, int64_t n) override { to.write(d, n); }
        int64_t tellp() const override { return to.tellp(); }
        void seekpImpl(int64_t o, Io::SeekOrigin origin) override { to.seekpImpl(o, origin); }
        Io::ArrayOutputStream& to;
    };
    BinaryContainer container(AutoPtr<Io::SeekableBinaryOutputStream>(new Forward(target)));
    auto stream = container.getDataStreamList().addStream(Io::Path(String(u"s")));
    {
        auto out = stream->openForWriting();
        BinarySerializer serializer(*out);
        // Attaching the data stream as a context lets serializeFormatVersion store the version
        // with the stream instead of among its bytes.
        serializer.contexts().attach<BinaryContainer::DataStream>(stream.get());
        EXPECT_EQ(stream->getContentVersion().hasValue(), false);
        serializeFormatVersion(serializer, 7);
        serializer.serializeInt(1, 1);
    }
    EXPECT_EQ(*stream->getContentVersion(), 7);
    // The single byte is the integer written after the version, which shows that the version took
    // no room in the data.
    EXPECT_EQ(stream->getSize(), 1);

    // elsewhere the version is a named 4-byte value
    Io::ArrayOutputStream plain;
    {
        BinarySerializer serializer(plain);
        serializeFormatVersion(serializer, 7);
        serializeObjectType(serializer, u"", "type");
    }
    // Four bytes for the version and one for the empty object type. The names passed along take no
    // bytes in the binary form.
    EXPECT_EQ(plain.data().size(), 5);
    Io::MemoryInputStream in(plain.data().data(), plain.data().size());
    BinaryDeserializer reader(in, plain.data().size());
    EXPECT_EQ(deserializeFormatVersion(reader), 7);
    EXPECT_EQ(deserializeObjectType(reader, "type"), String());
    container.finalize();
}

namespace {
/// Records how many bytes each read asks for.
class AskingStream final : public Io::BinaryInputStream {
public:
    explicit AskingStream(const std::string& text) : m_text(text) {}
    // Notes the size asked for, not the size delivered, so the last read counts in full although
    // fewer bytes remain. At the end of the text it returns 0.
    int64_t readImpl(void* dst, int64_t n) override {
        asked.push_back(n);
        const int64_t got = std::min<int64_t>(n, int64_t(m_text.size() - m_at));
        std::memcpy(dst, m_text.data() + m_at, size_t(got));
        m_at += size_t(got);
        return got;
    }
    bool eofImpl() const override { return m_at == m_text.size(); }
    std::vector<int64_t> asked;

private:
    std::string m_text;
    size_t m_at = 0;
};
} // namespace

// The document has 53,897 bytes, so it takes four reads: three full ones and a last one that
// delivers 4,745 bytes.
TEST(XmlSerialization, TheParserIsFedSixteenKilobytesAtATime) {
    std::string xml = "<r>";
    for (int i = 0; i < 5000; ++i) xml += "<a>" + std::to_string(i) + "</a>";
    xml += "</r>";
    AskingStream stream(xml);
    XmlDeserializer in(stream);
    for (int i = 0; i < 5000; ++i) {
        in.enterGroup("a");
        EXPECT_EQ(in.deserializeInt(4), i);
        in.exitGroup("a", GroupType::Group);
    }
    in.finalize();
    // Without this check the loop below would also pass if no read had been recorded.
    ASSERT_GE(stream.asked.size(), 3u);
    for (const int64_t n : stream.asked) EXPECT_EQ(n, 16384);
}

// The attributes of one element are found by name whatever their order in
// the start tag; the version, read through the attribute routine, only once.
// Each reader's root name is its own, however many readers are open.
TEST(XmlSerialization, RootNamesOfTwoReadersStayApart) {
    const std::string first = "<scene/>", second = "<model/>";
    Io::MemoryInputStream a(first.data(), int64_t(first.size())), b(second.data(), int64_t(second.size()));
    XmlDeserializer one(a);
    // Keeps a reference, not a copy, while the second reader is opened. If the readers shared the
    // storage of the name, this one would now say model.
    const String& oneName = one.getRootElementName();
    XmlDeserializer two(b);
    const String& twoName = two.getRootElementName();
    EXPECT_EQ(oneName, String(u"scene"));
    EXPECT_EQ(twoName, String(u"model"));
    one.finalize();
    two.finalize();
}

TEST(XmlSerialization, ManyAttributesAreFoundByNameAndReadOnce) {
    constexpr int kCount = 2000;
    std::string xml = "<r><a";
    for (int i = kCount - 1; i >= 0; --i) {
        // 7 and 2000 have no common factor, so (i * 7) % 2000 gives each number from 0 to 1999
        // exactly once, which matters because XML forbids duplicate attributes. The order is
        // scrambled: 1993, 1986 and so on down to 0.
        xml += " type" + std::to_string((i * 7) % kCount) + "=\"v" + std::to_string((i * 7) % kCount) + "\"";
        if (i == kCount / 2) xml += " version=\"12\"";
    }
    xml += "/></r>";
    EXPECT_EQ(readError(xml,
                        [](XmlDeserializer& in) {
                            in.enterGroup("a");
                            for (int i = 0; i < kCount; ++i) {
                                const std::string name = "type" + std::to_string(i);
                                ASSERT_EQ(deserializeObjectType(in, name.c_str()).toStdString(), "v" + std::to_string(i));
                            }
                            // The bare word is how all these names begin and type2000 is one past
                            // the last, so neither a partial match nor a near one may count.
                            EXPECT_FALSE(in.getAttributeValue(u"type").hasValue());
                            EXPECT_FALSE(in.getAttributeValue(u"type2000").hasValue());
                            EXPECT_EQ(deserializeFormatVersion(in), 12);
                            EXPECT_FALSE(in.getAttributeValue(u"version").hasValue());
                            // Other attributes can be read again after deserializeObjectType has
                            // returned them; the version alone is used up. Its second read throws,
                            // yet the reader stays usable and the group closes normally.
                            EXPECT_EQ(*in.getAttributeValue(u"type1999"), String(u"v1999"));
                            EXPECT_THROW(deserializeFormatVersion(in), Exception);
                            in.exitGroup("a", GroupType::Group);
                        }),
              "no error");
}

// One token longer than a feed (a start tag of many attributes, a long
// name, a long comment) is fed in reads that double while it lasts, since
// the parser scans an unfinished token again from its start at every feed;
// the next token starts over at 16 KiB. What is read is the same as ever,
// also the position of an error after it, in both encodings.
TEST(XmlSerialization, ALongTokenIsFedInGrowingReads) {
    constexpr int kAttributes = 20000;
    std::string tag = "<a";
    for (int i = 0; i < kAttributes; ++i) tag += " n" + std::to_string(i) + "=\"" + std::to_string(i * 3) + "\"";
    tag += "/>";
    const std::string name(200000, 'x');
    const std::string comment = "<!--" + std::string(300000, '-' + 1) + "-->";
    std::string body = "<r>" + tag + "\n<" + name + ">7</" + name + ">" + comment;
    for (int i = 0; i < 3000; ++i) body += "<b>" + std::to_string(i) + "</b>";
    body += "<c/></r>";
    for (const char* encoding : {"UTF-8", "ISO-8859-1"}) {
        SCOPED_TRACE(encoding);
        AskingStream stream("<?xml version=\"1.0\" encoding=\"" + std::string(encoding) + "\"?>" + body);
        XmlDeserializer in(stream);
        in.enterGroup("a");
        // Picks the first, an early and the last attribute, so a value from each end of the long
        // tag is checked: n19999 must hold 59997.
        for (const int i : {0, 7, kAttributes - 1}) {
            EXPECT_EQ(*in.getAttributeValue(String::fromAscii(("n" + std::to_string(i)).c_str())),
                      String::fromAscii(std::to_string(i * 3).c_str()));
        }
        in.leaveGroup("a", GroupType::Group);
        in.enterGroup(name.c_str());
        EXPECT_EQ(in.deserializeInt(4), 7);
        in.exitGroup(name.c_str(), GroupType::Group);
        for (int i = 0; i < 3000; ++i) {
            in.enterGroup("b");
            ASSERT_EQ(in.deserializeInt(4), i);
            in.exitGroup("b", GroupType::Group);
        }
        try {
            in.enterGroup("d");
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            // the position after the markup of <c/>, counted from the line's start
            const std::string line = body.substr(body.find('\n') + 1);
            EXPECT_EQ(std::string(e.what()), "XML parsing error: Expected element \"d\" not found, line 2, column " +
                                                 std::to_string(line.find("<c/>") + 4) + ".");
        }
        // reads grow past the long tokens, and fall back to 16 KiB after
        EXPECT_EQ(stream.asked.front(), 16384);
        // The tag alone has about 285,000 bytes. Reads of 16, 32 and 64 KiB bring in 114,688 of
        // them, so one of 128 KiB, eight times the first, has to follow before the tag is
        // complete.
        EXPECT_GE(*std::max_element(stream.asked.begin(), stream.asked.end()), 8 * 16384);
        EXPECT_EQ(stream.asked.back(), 16384);
        // Starts at the second read because each is compared with the one before: it is either
        // back at 16 KiB or exactly twice its predecessor.
        for (size_t i = 1; i < stream.asked.size(); ++i) {
            EXPECT_TRUE(stream.asked[i] == 16384 || stream.asked[i] == 2 * stream.asked[i - 1]) << i;
        }
    }
}

// The same 5000-character name serves as element and attribute, so a limit on the length of either
// would show in the exact comparison of the text.
TEST(XmlSerialization, LongNamesAreWrittenAndReadBack) {
    const std::string name(5000, 'n');
    const std::string xml = xmlOf([&](XmlSerializer& out) {
        out.enterGroup(name.c_str());
        // Has to precede the integer, since writing content ends the start tag.
        serializeObjectType(out, u"t", name.c_str());
        out.serializeInt(9, 4);
        out.exitGroup(name.c_str(), GroupType::Group);
    });
    EXPECT_EQ(xml, "<r><" + name + " " + name + "=\"t\">9</" + name + "></r>");
    Io::MemoryInputStream stream(xml.data(), int64_t(xml.size()));
    XmlDeserializer in(stream);
    in.enterGroup(name.c_str());
    EXPECT_EQ(*in.getAttributeValue(String::fromAscii(name.c_str())), String(u"t"));
    EXPECT_EQ(in.deserializeInt(4), 9);
    in.exitGroup(name.c_str(), GroupType::Group);
    in.finalize();
}

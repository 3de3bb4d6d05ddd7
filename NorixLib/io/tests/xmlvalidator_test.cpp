// The XML validator: value kinds, attribute and child rules, and the message with its tree path.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/XmlValidator.h"

using namespace Norix;
using F = XmlValidatorFlag;

namespace {

// One validator serves both tests below that check rules, so the message texts depend on these two
// arguments: "scene" shows up in "ERROR in scene file:" and the path is printed with forward
// slashes, as C:/data/a.xml.
const XmlValidator kValidator(String(u"scene"), Io::Path(String(u"C:\\data\\a.xml")));

// Turns the outcome of a check into text, so passing and failing cases can be compared alike.
// Other exception types are not caught here and reach the test framework.
std::string failure(const std::function<void()>& check) {
    try {
        check();
    } catch (const Exception& e) {
        return e.what();
    }
    return "no error";
}

// The value is pasted between the tags without escaping, so a case must not contain markup
// characters such as '<' or '&'. The document's first child is the <v> element that gets checked.
std::string valueCheck(const char16_t* value, Flags<F> flags) {
    const XmlReaderNode doc(String(u"<v>") + StringView(value) + StringView(u"</v>"));
    return failure([&] { kValidator.validateNode(*doc.getFirstChild(), flags); });
}

} // namespace

// Blanks around or between numbers are tolerated, but commas do not separate them: "1 2  3" is
// three floats and "1,2,3" is refused. A float needs a digit before its point, so "5." passes and
// ".5" fails, and an integer takes no minus sign. Combined flags must hold together: the empty
// value satisfies MustBeEmpty but still fails as an integer. Blanks count as empty for both
// emptiness flags.
TEST(XmlValidator, ValueKinds) {
    const struct {
        const char16_t* value;
        Flags<F> flags;
        const char* kind; // null: passes
    } cases[] = {
        {u" 12 ", F::IntegerValue, nullptr},   {u"-5", F::IntegerValue, "integer"},
        {u"-5", F::FloatValue, nullptr},       {u"5.", F::FloatValue, nullptr},
        {u"1E5", F::FloatValue, nullptr},      {u".5", F::FloatValue, "float"},
        {u"TRUE", F::BoolValue, nullptr},      {u"0", F::BoolValue, nullptr},
        {u"yes", F::BoolValue, "bool ('true' or 'false')"},
        {u"1 2  3", Flags<F>(F::RgbColorValue) | F::Vector3Value, nullptr},
        {u"1,2,3", F::RgbColorValue, "RGB color (3 floats)"}, {u"1,2,3", F::Vector3Value, "XYZ vector (3 floats)"},
        {u"1 2", F::Vector2Value, nullptr},    {u"1 2", F::Vector3Value, "XYZ vector (3 floats)"},
        {u"   ", F::MustBeEmpty, nullptr},     {u"", Flags<F>(F::MustBeEmpty) | F::IntegerValue, "integer"},
        {u"x", F::MustBeEmpty, "empty"},       {u" ", F::MustNotBeEmpty, "non-empty"},
    };
    for (const auto& c : cases) {
        const std::string got = valueCheck(c.value, c.flags);
        if (c.kind == nullptr) {
            EXPECT_EQ(got, "no error") << String(c.value).toStdString();
        } else {
            // A search instead of an equality test, because the full message goes on with the
            // offending value, the file name and the tree path.
            EXPECT_NE(got.find(std::string("Element value mismatch. Expected ") + c.kind + ", got: '"), std::string::npos)
                << got;
        }
    }
    // a long run of digits is checked in linear time
    std::u16string many(200000, u'1');
    // The second component is no number, so the check has to fail after the long run of digits. A
    // matcher that tried each way of splitting the run would need a number of steps that grows
    // with the square of 200000.
    many += u" x";
    EXPECT_NE(valueCheck(many.c_str(), F::Vector2Value).find("XY vector"), std::string::npos);
}

// Names match without regard to case, so the element's X and x are two attributes of one type. The
// allowed names are listed in sorted order, not in the order given: b, A is printed as 'A', 'b'.
// The missing 'm' is reported even though x is also present twice.
TEST(XmlValidator, AttributeAndChildRules) {
    const XmlReaderNode doc(String(u"<e name=\"1\" X=\"a\" x=\"b\"><c/><c/><c/></e>"));
    const XmlReaderNode& e = *doc.getFirstChild();
    // Keeps the first line and leaves the file name and tree path to the next test. Text without a
    // line break, such as "no error", comes back whole because substr accepts npos as the length.
    const auto messageOf = [](const std::string& full) { return full.substr(0, full.find('\n')); };
    EXPECT_EQ(messageOf(failure([&] {
                  kValidator.validateAttributes(e, {{String(u"b")}, {String(u"A")}});
              })),
              "ERROR in scene file: Unknown atrribute: 'name', allowed attributes: 'A', 'b'");
    EXPECT_EQ(messageOf(failure([&] { kValidator.validateAttributes(e, {}); })),
              "ERROR in scene file: Unknown atrribute: 'name', allowed attributes: ");
    EXPECT_EQ(messageOf(failure([&] {
                  kValidator.validateAttributes(e, {{String(u"Name"), F::BoolValue}, {String(u"x")}});
              })),
              "ERROR in scene file: There is more than 1 attribute of type 'x': 2 are present");
    EXPECT_EQ(messageOf(failure([&] {
                  kValidator.validateAttributes(e, {{String(u"name")}, {String(u"x")}, {String(u"m"), F::Mandatory}});
              })),
              "ERROR in scene file: Missing mandatory attribute: 'm'");
    EXPECT_EQ(messageOf(failure([&] {
                  kValidator.validateAttributes(e, {{String(u"name"), F::Vector2Value}, {String(u"x")}});
              })),
              "ERROR in scene file: Atribute 'name' value mismatch. Expected XY vector (2 floats), got: '1'");
    // The two numbers are the least and greatest count: three <c/> exceed the range 0 to 2. The
    // next check gives 'c' no numbers and accepts all three, then fails on 'd', which needs at
    // least one.
    EXPECT_EQ(messageOf(failure([&] { kValidator.validateChildren(e, {{String(u"c"), 0, 2}}); })),
              "ERROR in scene file: Too many child elements of type 'c': required at most 2 elements, but 3 are present");
    EXPECT_EQ(messageOf(failure([&] { kValidator.validateChildren(e, {{String(u"c")}, {String(u"d"), 1}}); })),
              "ERROR in scene file: Missing mandatory child element(s) 'd': required at least 1 element, but only 0 are present");
    EXPECT_EQ(messageOf(failure([&] { kValidator.validateChildren(e, {}); })),
              "ERROR in scene file: Unknown child element: 'c', allowed children: ");
    EXPECT_EQ(messageOf(failure([&] { kValidator.validateNode(e, F::Leaf); })),
              "ERROR in scene file: Element expected to be leaf, instead it has 3 children");
    // The count is of attributes as written, so name, X and x make 3 although two of them share a
    // type.
    EXPECT_EQ(messageOf(failure([&] { kValidator.validateNode(e, F::NoAttributes); })),
              "ERROR in scene file: Element cannot have attributes, instead it has 3");
}

TEST(XmlValidator, MessageNamesTheFileAndTheTreePath) {
    const XmlReaderNode doc(String(u"<r><m/><m name=\"b\"><p/><p>x</p></m></r>"));
    // Steps from the document to <r>, to its first <m>, then to the second one.
    const XmlReaderNode& m2 = *doc.getFirstChild()->getFirstChild()->getNextSibling();
    // The first <p/> is empty and passes, so the error belongs to the second. The path shows a
    // position among siblings of the same name, [2] for both <m> and <p>, and none for the single
    // <r>. The name attribute is printed to help find the element.
    EXPECT_EQ(failure([&] { kValidator.validateChildren(m2, {{String(u"p"), 0, 9, F::MustBeEmpty}}); }),
              "ERROR in scene file: Element value mismatch. Expected empty, got: 'x'\nFile name: C:/data/a.xml\n"
              "XML tree path:\n<r>\n   <m name=\"b\">[2]\n      <p>[2]");
    // With an empty path the tree section is dropped entirely, while the file name line and its
    // final line break stay.
    EXPECT_EQ(failure([&] { kValidator.fail(String(u"m"), String()); }), "ERROR in scene file: m\nFile name: C:/data/a.xml\n");
}

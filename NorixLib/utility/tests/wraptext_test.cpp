#include <gtest/gtest.h>

#include "NorixLib/utility/WrapText.h"

using namespace Norix;

TEST(WrapText, Cases) {
    struct Case {
        const char16_t* text;
        int width;
        const char16_t* indent;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"aa bb cc", 5, u">", u">aa bb\n>cc"},
        {u"abcdefghijkl", 5, u">", u">abcdefghijkl"},   // a long word stands alone, unbroken
        {u"x abcdefghijkl y", 5, u"", u"x\nabcdefghijkl\ny"},
        {u"a\nb", 10, u">", u">a\n>b"},
        {u"a \nb", 10, u">", u">a b"},                  // a line feed after other white space is dropped
        {u"a\n\n\nb", 10, u"", u"a\nb"},                // several count as one
        {u"a b\n", 10, u"", u"a b\n"},                   // ends with a line feed only after the last word
        {u"  lead   and\ttabs ", 20, u"", u"lead and tabs"},
        {u"", 5, u">", u""},
        {u" \n\t ", 5, u">", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wrapText(String(c.text), c.width, String(c.indent)).toStdString(), String(c.expected).toStdString())
            << String(c.text).toStdString();
    }
    EXPECT_EQ(wrapText(String(u"aa bb cc"), 5).toStdString(), "aa bb\ncc");
}

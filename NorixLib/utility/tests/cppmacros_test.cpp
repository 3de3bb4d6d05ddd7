#include <gtest/gtest.h>

#include "NorixLib/string/StringBuilder.h"
#include "NorixLib/utility/parsers/CppMacros.h"

using namespace Norix;

namespace {

/// Expands `line` with the given #define texts.
String expand(std::initializer_list<const char16_t*> definitions, const char16_t* line) {
    MacroTable table;
    MultiSearch index;
    for (const char16_t* definition : definitions) {
        MacroDefinition macro = parseMacroDefinition(definition);
        index.add(macro.name);
        table.insert(macro.name, macro);
    }
    return expandMacros(String(line), table, index);
}

} // namespace

TEST(CppMacros, ParseDefinition) {
    MacroDefinition m = parseMacroDefinition(u"F(a, b ,,c) a ## b ");
    EXPECT_EQ(m.name, u"F");
    EXPECT_TRUE(m.hasParameters);
    ASSERT_EQ(m.parameters.size(), 4);
    EXPECT_EQ(m.parameters[1], u"b");
    EXPECT_EQ(m.parameters[2], u"");
    EXPECT_EQ(m.body, u"a ## b");
    m = parseMacroDefinition(u"A (x)");
    EXPECT_FALSE(m.hasParameters);
    EXPECT_EQ(m.body, u"(x)");
    m = parseMacroDefinition(u"E()");
    EXPECT_TRUE(m.hasParameters);
    EXPECT_TRUE(m.parameters.isEmpty());
    // An unclosed list stays inside the text.
    m = parseMacroDefinition(u"F(a");
    EXPECT_EQ(m.parameters.size(), 1);
    EXPECT_EQ(m.body, u"");
}

TEST(CppMacros, Expansion) {
    const struct {
        std::initializer_list<const char16_t*> definitions;
        const char16_t* line;
        const char16_t* expanded;
    } cases[] = {
        {{u"SQ(x) x*x"}, u"a = SQ(b + 1);", u"a = b + 1*b + 1;"},
        {{u"SQ(x) x*x"}, u"SQ (b)", u"SQ (b)"},
        {{u"F(a, b) a ## b"}, u"F(x, y)", u"x  y"},
        {{u"G(a, b) a+b"}, u"G(b, 2)", u"2+2"},
        {{u"F(a, b) [a|b]"}, u"F(x,)", u"[x|b]"},
        {{u"F(a, b) [a|b]"}, u"F(,y)", u"[|y]"},
        {{u"A 1"}, u"AB A _A A_ A", u"AB 1 _A A_ 1"},
        {{u"A 1"}, u"A /* A */ \"A\" // A", u"1 /* 1 */ \"1\" // A"},
        {{u"N(x) [x]"}, u"N((a, b))", u"[(a, b)]"},
        {{u"N(x) [x]"}, u"N(a", u"N(a"},
        {{u"FOO 3"}, u"x = FOO; // FOO", u"x = 3; // FOO"},
        {{u"G(a, b) a+b"}, u"G(G(1, 2), 3) G(4, 5)", u"1+2+3 4+5"},
        {{u"ONE 1", u"TWO ONE+ONE"}, u"TWO", u"1+1"},
        // Expansion is bounded for macros that name themselves.
        {{u"A A"}, u"A", u"A"},
        {{u"X (X+1)"}, u"X", u"(X+1)"},
        {{u"P Q", u"Q P"}, u"P", u"P"},
        {{u"F(a,,b) a b"}, u"F(1,2,3)", u"1 3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(expand(c.definitions, c.line), c.expanded) << String(c.line);
    }
}

TEST(CppMacros, WholeWordsAndBrackets) {
    const auto hits = findWholeWords(u"ab a ba a_ a", u"a");
    ASSERT_EQ(hits.size(), 2);
    EXPECT_EQ(hits[0], 3);
    EXPECT_EQ(hits[1], 11);
    EXPECT_TRUE(findWholeWords(u"abc", u"").isEmpty());
    EXPECT_EQ(*findOutsideBrackets(u"(a,b),c", u','), 5);
    EXPECT_EQ(*findOutsideBrackets(u"\"a\",x", u','), 3);
    // Quotes only pair up: a bracket inside them still opens a level.
    EXPECT_FALSE(findOutsideBrackets(u"\"(\",x", u','));
    EXPECT_FALSE(findOutsideBrackets(u"{,}", u','));
}

// Passes go on while they change the line: a chain of macros, each naming
// the next, expands to its end however long it is, and macros that expand
// into each other stop when a pass gives back an earlier text.
TEST(CppMacros, ChainsExpandToTheirEndAndCyclesStop) {
    for (const int length : {2, 256, 257, 300, 2000}) {
        MacroTable table;
        MultiSearch index;
        for (int i = 0; i < length; ++i) {
            String definition = String(u"M") << StringBuilder().append(int64_t(i)).str() << u" ";
            if (i + 1 < length) {
                definition << u"M" << StringBuilder().append(int64_t(i + 1)).str();
            } else {
                definition << u"end";
            }
            const MacroDefinition macro = parseMacroDefinition(definition);
            index.add(macro.name);
            table.insert(macro.name, macro);
        }
        EXPECT_EQ(expandMacros(String(u"x = M0; // M0"), table, index), u"x = end; // M0") << length;
    }
    // Passes give "R + R", "P + P", "Q + Q", then "R + R" again: the line
    // stops there.
    EXPECT_EQ(expand({u"P Q", u"Q R", u"R P"}, u"P + Q"), u"R + R");
    EXPECT_EQ(expand({u"P(x) Q(x)", u"Q(x) P(x)"}, u"P(1)"), u"P(1)");
}

TEST(CppMacros, ExplosiveExpansionIsBounded) {
    // Each level doubles the text: 2^24 copies unless the work is bounded.
    String line;
    for (int i = 0; i < 24; ++i) {
        line << u"D(";
    }
    line << u"1";
    for (int i = 0; i < 24; ++i) {
        line << u")";
    }
    MacroTable table;
    MultiSearch index;
    const MacroDefinition d = parseMacroDefinition(u"D(x) x x");
    table.insert(d.name, d);
    index.add(d.name);
    const String expanded = expandMacros(line, table, index);
    EXPECT_LT(expanded.length(), line.length() + 2 * 65536 + 4096);
    EXPECT_TRUE(expanded.view().contains(u"1"));
}

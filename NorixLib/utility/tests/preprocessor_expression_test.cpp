/*
 * Checks the evaluation of preprocessor conditions stage by stage and as a whole. Text is split
 * into tokens, reordered into postfix form and evaluated to an unsigned 64-bit number; a failing
 * stage ends the run with an error text, while warnings go to a separate log. Further cases test
 * the replacement of "defined" uses, which works on plain text, and read single tokens and the
 * precedence table directly. The cases are mostly tables of rows, so a new expression is usually
 * one more row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NorixLib/utility/parsers/PreprocessorExpression.h"

using namespace Norix;

namespace {

// Warnings are kept beside the value because they do not make an evaluation fail, and a failed one
// can still have some.
struct Evaluation {
    Expected<uint64_t, String> value;
    std::vector<std::string> warnings;
};

// Runs the three stages in order and returns the first error met, so callers see one result
// wherever the failure arose.
Evaluation evaluate(const char16_t* expression) {
    // Expected needs a value or an error from the start; this text is overwritten on each path
    // that returns.
    Evaluation result{Unexpected(String(u"not run")), {}};
    // Holds a reference to result, so it may be called only while this function runs.
    const ExpressionLog log = [&](StringView message) { result.warnings.push_back(String(message).toStdString()); };
    Expected<Stack<Token>, String> tokens = tokenizeExpression(String(expression));
    if (!tokens) {
        result.value = Unexpected(tokens.error());
        return result;
    }
    Expected<Stack<Token>, String> postfix = toPostfix(*tokens);
    if (!postfix) {
        result.value = Unexpected(postfix.error());
        return result;
    }
    result.value = evaluatePostfix(*postfix, log);
    return result;
}

} // namespace

// Subtraction wraps: 1 - 2 is 2^64 - 1, which makes 1 - 2 > 0 true. Operators of equal rank group
// from the left: 10 - 4 - 3 is 3 and not 9, and 2 * 3 % 4 is 6 % 4 = 2 and not 2 * 3 = 6.
TEST(PreprocessorExpression, Values) {
    const struct {
        const char16_t* text;
        uint64_t value;
    } cases[] = {
        {u"1 + 2 * 3", 7},
        {u"(1 + 2) * 3", 9},
        {u"10 - 4 - 3", 3},
        {u"2 * 3 % 4", 2},
        {u"1 - 2", 18446744073709551615ull},
        {u"1 - 2 > 0", 1},
        {u"!!5", 1},
        {u"~!0", 18446744073709551614ull},
        {u"0x10 == 16", 1},
        {u"010 == 8", 1},
        {u"09", 0},
        {u"0197 == 1", 1},
        {u"0xFF & ~0xF", 240},
        {u"true", 1},
        {u"1 || 0 && 0", 1},
        {u"3 >= 3 && 2 <= 1 == 0", 1},
        {u"99999999999999999999 == 9223372036854775807", 1},
        {u"0x", 0},
        {u"5 != 4 ^ 1 | 8", 8 | (1 ^ 1)},
    };
    // Number reading has its own edges. A leading 0 means octal and reading stops at the first
    // digit that does not fit, so 0197 is 1 and 09 is 0. A decimal that is too large stays at 2^63
    // - 1. The last row groups as ((5 != 4) ^ 1) | 8, which is 0 | 8 = 8.
    for (const auto& c : cases) {
        const Evaluation e = evaluate(c.text);
        // Has to be an ASSERT, because the value is dereferenced next.
        ASSERT_TRUE(e.value.hasValue()) << String(c.text) << ": " << e.value.error();
        EXPECT_EQ(*e.value, c.value) << String(c.text);
    }
}

// Compares complete error texts, so a change of wording has to be made here as well. Minus has
// just its binary form, which is why -1 misses an operand. Two numbers side by side pass the
// earlier stages and fail at the end, with two values left; empty or blank text ends with none.
TEST(PreprocessorExpression, Errors) {
    const struct {
        const char16_t* text;
        const char16_t* error;
    } cases[] = {
        {u"1.5", u"Unsupported token: '1.5'"},
        {u"12ab", u"Malformed expression: '12ab'"},
        {u"a = b", u"Malformed expression: 'a = b'"},
        {u"1 2", u"More than one value in the stack at the end of evaluation"},
        {u"", u"No result at the end of evaluation"},
        {u"   ", u"No result at the end of evaluation"},
        {u"(1", u"Malformed expression, mismatched parenthesis"},
        {u"1)", u"Malformed expression, mismatched parenthesis"},
        {u"1 @ 2", u"Unsupported token: '@'"},
        // Operators without their operands fail instead of reading below the stack.
        {u"!", u"Malformed expression, operator '!' misses an operand"},
        {u"1 +", u"Malformed expression, operator '+' misses an operand"},
        {u"-1", u"Malformed expression, operator '-' misses an operand"},
        {u"1 << 2", u"Unsupported token: '<<'"},
        {u"8 >> 1", u"Unsupported token: '>>'"},
        {u"1 / 0", u"Division by zero in expression"},
        {u"1 % (2 - 2)", u"Division by zero in expression"},
    };
    for (const auto& c : cases) {
        const Evaluation e = evaluate(c.text);
        ASSERT_FALSE(e.value.hasValue()) << String(c.text);
        EXPECT_EQ(e.value.error(), c.error) << String(c.text);
    }
}

// An unknown name counts as 0 and costs one warning, whose text ends in a line break.
TEST(PreprocessorExpression, UnknownIdentifiersWarn) {
    Evaluation e = evaluate(u"FOO");
    EXPECT_EQ(*e.value, 0u);
    ASSERT_EQ(e.warnings.size(), 1u);
    EXPECT_EQ(e.warnings[0], "** WARNING: Found unknown macro FOO, it will be considered undefined.\n");
    // Upper-case TRUE is read as an identifier, so it yields 1 with a warning, while lower-case
    // true is a boolean token and gives none.
    e = evaluate(u"TRUE");
    EXPECT_EQ(*e.value, 1u);
    EXPECT_EQ(e.warnings.size(), 1u);
    e = evaluate(u"true");
    EXPECT_TRUE(e.warnings.empty());
    // Read as the number 10 followed by the name u: the name brings the warning, and the two
    // values left over bring the error.
    e = evaluate(u"10u");
    EXPECT_EQ(e.warnings.size(), 1u);
    EXPECT_EQ(e.value.error(), u"More than one value in the stack at the end of evaluation");
}

TEST(PreprocessorExpression, TokenPositions) {
    const Expected<Stack<Token>, String> tokens = tokenizeExpression(String(u"  ab <= 0x1F"));
    ASSERT_TRUE(tokens.hasValue());
    ASSERT_EQ(tokens->size(), 3);
    EXPECT_EQ((*tokens)[0].text, u"ab");
    // A token's range includes the blanks skipped before it: reading starts at 0, the text "ab"
    // fills positions 2 and 3, and end is one past it, at 4.
    EXPECT_EQ((*tokens)[0].begin, 0);
    EXPECT_EQ((*tokens)[0].end, 4);
    EXPECT_EQ((*tokens)[1].kind, TokenKind::LessEqual);
    EXPECT_EQ((*tokens)[2].kind, TokenKind::HexNumber);
    EXPECT_EQ((*tokens)[2].text, u"0x1F");
}

TEST(PreprocessorExpression, ReplaceDefined) {
    std::vector<std::string> asked;
    // Treats just the exact name A as defined and records the names it is asked about, so A_1
    // gives 0.
    const auto isDefined = [&](StringView name) {
        asked.push_back(String(name).toStdString());
        return name == StringView(u"A");
    };
    const struct {
        const char16_t* text;
        const char16_t* result; // null: the error below
        const char16_t* error;
    } cases[] = {
        {u"defined(A) && !defined B", u"1 && !0", nullptr},
        {u"defined X", u"0", nullptr},
        {u"defined (A)", u"0)", nullptr},
        {u"xdefined(Y)", u"x0", nullptr},
        {u"definedX || is_defined_here", u"definedX || is_defined_here", nullptr},
        {u"defined", nullptr, u"Malformed expression, 'defined ' is not finished"},
        {u"defined   ", nullptr, u"Malformed expression, 'defined ' is not finished"},
        {u"defined(", nullptr, u"Malformed expression, 'defined(' is not finished"},
        {u"defined(A", nullptr, u"Malformed expression, 'defined(' is not finished"},
        {u"defined(A)defined(B)", u"10", nullptr},
        {u"defineddefined A definedxdefined(A)", u"defined1 definedx1", nullptr},
        {u"defined(A)|defined  A_1 +defined(\"x\")-", u"1|0 +0-", nullptr},
        {u"a defined(A) b defined B c", u"a 1 b 0 c", nullptr},
        {u"defined(A) defined", nullptr, u"Malformed expression, 'defined ' is not finished"},
    };
    // The word counts only with a blank or an opening parenthesis after it, so definedX stays as
    // it is. In "defineddefined A" the first word is followed by a letter and is kept, the second
    // is replaced, giving "defined1". At the end of the text the bare word is an unfinished use.
    for (const auto& c : cases) {
        const Expected<String, String> r = replaceDefined(String(c.text), isDefined);
        if (c.result != nullptr) {
            ASSERT_TRUE(r.hasValue()) << String(c.text) << ": " << r.error();
            EXPECT_EQ(*r, c.result) << String(c.text);
        } else {
            ASSERT_FALSE(r.hasValue()) << String(c.text);
            EXPECT_EQ(r.error(), c.error) << String(c.text);
        }
    }
    // A long line of uses: every one replaced, in order.
    std::u16string many;
    std::u16string replaced;
    // Cycles through three spellings and builds the expected text alongside: it begins 1||0&&!1|
    // and goes on that way for 20000 uses.
    for (int i = 0; i < 20000; ++i) {
        many += i % 3 == 0 ? u"defined(A)||" : i % 3 == 1 ? u"defined B&&" : u"!defined  A|";
        replaced += i % 3 == 0 ? u"1||" : i % 3 == 1 ? u"0&&" : u"!1|";
    }
    const Expected<String, String> long_ = replaceDefined(String(many.c_str()), isDefined);
    ASSERT_TRUE(long_.hasValue());
    EXPECT_EQ(*long_, replaced.c_str());
    // Drops the names from the runs above, so the check sees those of the next call alone. The
    // name arrives with the blanks inside its parentheses.
    asked.clear();
    (void)replaceDefined(String(u"defined( A )"), isDefined);
    EXPECT_EQ(asked, std::vector<std::string>{" A "});
}

// The token kinds with a text of each that the reader makes, and the
// operators' precedence and associativity, row by row.
TEST(PreprocessorExpression, TokenKindAndPrecedenceTables) {
    // A higher number binds tighter: 13 for * against 12 for + makes 1 + 2 * 3 equal 7.
    // Parentheses have entries too, with 0, below the operators' 3 to 15.
    const struct {
        int value;
        TokenKind kind;
        const char16_t* text;  // null: the reader never makes the kind
        int precedence;        // -1: an operand
        bool rightAssociative;
    } rows[] = {
        {0, TokenKind::Unknown, u"@", -1, false},
        {1, TokenKind::DecimalNumber, u"42", -1, false},
        {2, TokenKind::HexNumber, u"0x1F", -1, false},
        {3, TokenKind::FloatNumber, u"1.5", -1, false},
        {4, TokenKind::Identifier, u"TRUE", -1, false},
        {5, TokenKind::Boolean, u"false", -1, false},
        {6, TokenKind::LogicalOr, u"||", 3, false},
        {7, TokenKind::LogicalAnd, u"&&", 4, false},
        {8, TokenKind::BitOr, u"|", 5, false},
        {9, TokenKind::BitXor, u"^", 6, false},
        {10, TokenKind::BitAnd, u"&", 7, false},
        {11, TokenKind::Equal, u"==", 8, false},
        {12, TokenKind::NotEqual, u"!=", 8, false},
        {13, TokenKind::GreaterEqual, u">=", 9, false},
        {14, TokenKind::Greater, u">", 9, false},
        {15, TokenKind::LessEqual, u"<=", 9, false},
        {16, TokenKind::Less, u"<", 9, false},
        {17, TokenKind::Plus, u"+", 12, false},
        {18, TokenKind::Minus, u"-", 12, false},
        {19, TokenKind::Multiply, u"*", 13, false},
        {20, TokenKind::Divide, u"/", 13, false},
        {21, TokenKind::Modulo, u"%", 13, false},
        {22, TokenKind::LogicalNot, u"!", 15, true},
        {23, TokenKind::BitNot, u"~", 15, true},
        {24, TokenKind::UnaryZero, nullptr, 15, true},
        {25, TokenKind::OpenParen, u"(", 0, false},
        {26, TokenKind::CloseParen, u")", 0, false},
    };
    for (const auto& row : rows) {
        // Fixes the numeric value of each kind, so an enumerator inserted in the middle fails
        // here.
        EXPECT_EQ(int(row.kind), row.value);
        if (row.text != nullptr) {
            // Reads the text on its own from position 0; an operator needs no operands at this
            // stage.
            const Expected<Token, String> token = readToken(String(row.text), 0);
            ASSERT_TRUE(token.hasValue()) << row.value;
            EXPECT_EQ(token->kind, row.kind) << String(row.text);
            EXPECT_EQ(token->text, String(row.text));
        }
        // Returns null for operands, which separates them from parentheses with their precedence
        // of 0.
        const Detail::OperatorPrecedence* precedence = Detail::getOperatorPrecedence(row.kind);
        if (row.precedence < 0) {
            EXPECT_EQ(precedence, nullptr) << row.value;
        } else {
            ASSERT_NE(precedence, nullptr) << row.value;
            EXPECT_EQ(precedence->precedence, row.precedence) << row.value;
            EXPECT_EQ(precedence->rightAssociative, row.rightAssociative) << row.value;
        }
    }
}

// One expression per operator of the results table.
TEST(PreprocessorExpression, OperatorResultsTable) {
    const struct {
        const char16_t* text;
        uint64_t value;
    } rows[] = {
        {u"0 || 2", 1},   {u"0 || 0", 0},    {u"2 && 3", 1},  {u"2 && 0", 0},   {u"12 | 3", 15},
        {u"12 ^ 10", 6},  {u"12 & 10", 8},   {u"3 == 3", 1},  {u"3 != 3", 0},   {u"1 - 2 >= 5", 1},
        {u"1 - 2 > 5", 1}, {u"1 - 2 <= 5", 0}, {u"1 - 2 < 5", 0}, {u"3 + 4", 7}, {u"1 - 2", 18446744073709551615ull},
        {u"0x8000000000000000 * 2", 0},     {u"(1 - 2) / 2", 9223372036854775807ull},
        {u"(1 - 2) % 10", 5}, {u"!7", 0}, {u"~0", 18446744073709551615ull},
    };
    for (const auto& row : rows) {
        const Evaluation e = evaluate(row.text);
        ASSERT_TRUE(e.value.hasValue()) << String(row.text) << ": " << e.value.error();
        EXPECT_EQ(*e.value, row.value) << String(row.text);
    }
}

#pragma once
// Conditions of #if and #elif lines: an integer calculator with C operator
// precedence on unsigned 64-bit values, in four steps that each return an
// error text instead of throwing: replaceDefined, tokenizeExpression,
// toPostfix, evaluatePostfix. The caller expands macros between the first
// two. "-" is always binary; unknown identifiers are warnings sent to `log`.

#include <cstdint>

#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Object.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/string/String.h"

namespace Norix {

enum class TokenKind : int32_t {
    Unknown = 0,
    DecimalNumber = 1,
    HexNumber = 2,
    FloatNumber = 3,
    Identifier = 4,
    Boolean = 5,
    LogicalOr = 6,
    LogicalAnd = 7,
    BitOr = 8,
    BitXor = 9,
    BitAnd = 10,
    Equal = 11,
    NotEqual = 12,
    GreaterEqual = 13,
    Greater = 14,
    LessEqual = 15,
    Less = 16,
    Plus = 17,
    Minus = 18,
    Multiply = 19,
    Divide = 20,
    Modulo = 21,
    LogicalNot = 22,
    BitNot = 23,
    UnaryZero = 24,
    OpenParen = 25,
    CloseParen = 26,
};

struct Token {
    String text;      ///< the token's characters, blanks before it skipped
    TokenKind kind = TokenKind::Unknown;
    int32_t begin = 0; ///< where the scan for it started (before the blanks)
    int32_t end = 0;   ///< just after its last character
};

using ExpressionLog = Function<void(StringView)>;

/// Value of an operand or of an intermediate result.
class ITokenValue : public Polymorphic {
public:
    virtual uint64_t getValue() const = 0;
};

namespace Detail {
struct OperatorPrecedence {
    int32_t precedence;
    bool rightAssociative;
};
/// Precedence of an operator kind; null for operands.
NORIX_API const OperatorPrecedence* getOperatorPrecedence(TokenKind kind) noexcept;
} // namespace Detail

/// One token from `index`; an empty text (only blanks left) gives a token of
/// kind Unknown with empty text.
NORIX_API Expected<Token, String> readToken(const String& text, int index);
NORIX_API Expected<Stack<Token>, String> tokenizeExpression(const String& text);
NORIX_API Expected<Stack<Token>, String> toPostfix(const Stack<Token>& tokens);
NORIX_API SharedPtr<ITokenValue> makeTokenValue(const Token& token, const ExpressionLog& log);
NORIX_API Expected<uint64_t, String> evaluatePostfix(const Stack<Token>& postfix, const ExpressionLog& log);
/// Rewrites `defined(NAME)` and `defined NAME` into "1" or "0".
NORIX_API Expected<String, String> replaceDefined(const String& text, const Function<bool(StringView)>& isDefined);

} // namespace Norix

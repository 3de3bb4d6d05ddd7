/*
 * Turns the text of an #if or #elif condition into one uint64_t, zero meaning false. The steps run
 * in a fixed order: replaceDefined swaps each use of defined for a digit, the caller expands
 * macros in the result, tokenizeExpression cuts it into tokens, toPostfix puts them in postfix
 * order, and evaluatePostfix computes the value on a stack. Later steps rely on the checks of
 * earlier ones, since toPostfix and evaluatePostfix expect only the token kinds that
 * tokenizeExpression lets through. Malformed input comes back as an error text, and nothing that
 * changes is kept between calls.
 */
#include "NorixLib/utility/parsers/PreprocessorExpression.h"

#include <limits>

namespace Norix {

namespace {

constexpr char16_t kNul = 0;

// Out-of-range indices read as kNul, which belongs to none of the character classes below, so
// scanning loops and one-character lookahead need no length test of their own.
char16_t at(const String& text, int64_t i) noexcept { return i >= 0 && i < text.length() ? text[int32_t(i)] : kNul; }
bool isBlank(char16_t c) noexcept { return c == u' ' || c == u'\t'; }
bool isDigit(char16_t c) noexcept { return c >= u'0' && c <= u'9'; }
bool isHexLetter(char16_t c) noexcept { return (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
bool isLetter(char16_t c) noexcept { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
// Hex letters and the dot count as number characters even for decimals, so that "12ab" is met as
// one bad number and refused, not split into 12 and a name.
bool isNumberChar(char16_t c) noexcept { return isDigit(c) || isHexLetter(c) || c == u'.'; }
bool isWordChar(char16_t c) noexcept { return isLetter(c) || isDigit(c) || c == u'_'; }

// Depends on the numeric order of TokenKind: operands are 1 to 5 and operators start at 6. A new
// or moved kind must be matched here, in kPrecedence and in the range test of
// getOperatorPrecedence.
bool isOperand(TokenKind kind) noexcept { return int32_t(kind) >= 1 && int32_t(kind) <= 5; }
bool isUnary(TokenKind kind) noexcept {
    return kind == TokenKind::LogicalNot || kind == TokenKind::BitNot || kind == TokenKind::UnaryZero;
}

// Precedence by kind; kinds 0 to 5 are operands.
constexpr Detail::OperatorPrecedence kPrecedence[27] = {
    {-1, false}, {-1, false}, {-1, false}, {-1, false}, {-1, false}, {-1, false}, // operands
    {3, false},  {4, false},  {5, false},  {6, false},  {7, false},               // || && | ^ &
    {8, false},  {8, false},                                                     // == !=
    {9, false},  {9, false},  {9, false},  {9, false},                           // >= > <= <
    {12, false}, {12, false},                                                    // + -
    {13, false}, {13, false}, {13, false},                                       // * / %
    {15, true},  {15, true},  {15, true},                                        // ! ~ unary zero
    {0, false},  {0, false},                                                     // ( )
};

// Wraps a literal, a leftover name or an intermediate result so that evaluatePostfix can keep them
// on one stack and read each as uint64_t.
template <class T>
class TokenValue final : public ITokenValue {
public:
    TokenValue(T value, const ExpressionLog& log) : m_value(std::move(value)), m_log(log) {}
    uint64_t getValue() const override {
        // A name that survived macro expansion counts as 0, except that TRUE counts as 1.
        if constexpr (std::is_same_v<T, String>) {
            return m_value.view() == StringView(u"true") || m_value.view() == StringView(u"TRUE") ? 1 : 0;
        } else if constexpr (std::is_same_v<T, bool>) {
            return m_value ? 1 : 0;
        } else {
            return uint64_t(m_value);
        }
    }

private:
    T m_value;
    // Held by reference, so the log given to makeTokenValue or evaluatePostfix must outlive the
    // value.
    const ExpressionLog& m_log;
};

/// Digits of `base` from `start`, saturating at `limit`.
uint64_t parseDigits(const String& text, int32_t start, int base, uint64_t limit) {
    uint64_t value = 0;
    for (int32_t i = start; i < text.length(); ++i) {
        const char16_t c = text[i];
        int digit;
        if (isDigit(c)) {
            digit = c - u'0';
        } else if (c >= u'a' && c <= u'f') {
            digit = c - u'a' + 10;
        } else if (c >= u'A' && c <= u'F') {
            digit = c - u'A' + 10;
        } else {
            break;
        }
        // A digit too large for the base ends the number and keeps what was read so far; it is not
        // an error.
        if (digit >= base) {
            break;
        }
        // Tests for overflow before multiplying, because the product itself could wrap. With limit
        // 9223372036854775807 and base 10, a value of 922337203685477580 may still take the digit
        // 7, but the digit 8 lowers the bound to 922337203685477579 and the limit is returned.
        if (value > (limit - uint64_t(digit)) / uint64_t(base)) {
            return limit;
        }
        value = value * uint64_t(base) + uint64_t(digit);
    }
    return value;
}

} // namespace

// Gives null for operands and for kinds outside the table, so a caller must rule those out before
// it reads the result.
const Detail::OperatorPrecedence* Detail::getOperatorPrecedence(TokenKind kind) noexcept {
    const int32_t k = int32_t(kind);
    return k >= 6 && k <= 26 ? &kPrecedence[k] : nullptr;
}

// Reads one token from index on, skipping blanks first. The token's begin is the given index,
// blanks included, while its text starts at the first character that is not blank; end is where
// the next read continues. With nothing but blanks left, the token comes back with empty text.
Expected<Token, String> readToken(const String& text, int index) {
    Token token;
    token.begin = index;
    int64_t i = index;
    while (isBlank(at(text, i))) {
        ++i;
    }
    const int64_t start = i;
    const char16_t c = at(text, i);
    if (i >= text.length()) {
        token.end = int32_t(i);
        return token;
    }
    if (isDigit(c)) {
        TokenKind kind = TokenKind::Unknown;
        if (c == u'0' && (at(text, i + 1) == u'x' || at(text, i + 1) == u'X')) {
            kind = TokenKind::HexNumber;
            i += 2;
            if (i < text.length()) {
                ++i;
                while (isNumberChar(at(text, i))) {
                    ++i;
                }
            }
        } else {
            // The first character is known to be a digit, so the body runs before the test. A dot
            // turns the number into a FloatNumber, which tokenizeExpression later refuses; a hex
            // letter fails at once, so "1e5" is an error here.
            do {
                const char16_t d = at(text, i);
                if (kind == TokenKind::Unknown && d == u'.') {
                    kind = TokenKind::FloatNumber;
                }
                if (isHexLetter(d)) {
                    return Unexpected(String(u"Hexadecimal letter in a decimal number"));
                }
                ++i;
            } while (isNumberChar(at(text, i)));
            if (kind == TokenKind::Unknown) {
                kind = TokenKind::DecimalNumber;
            }
        }
        token.kind = kind;
    } else if (isLetter(c) || c == u'_') {
        while (isWordChar(at(text, i))) {
            ++i;
        }
        const StringView word = text.view().getSubstr(int(start), int(i - start));
        token.kind = word == StringView(u"true") || word == StringView(u"false") ? TokenKind::Boolean
                                                                                 : TokenKind::Identifier;
    } else {
        // Must be read before i moves on, as it is the character after c that decides between
        // one-character and two-character operators.
        const char16_t next = at(text, i + 1);
        ++i;
        switch (c) {
        case u'~': token.kind = TokenKind::BitNot; break;
        case u'!':
            token.kind = next == u'=' ? TokenKind::NotEqual : TokenKind::LogicalNot;
            break;
        case u'=':
            if (next != u'=') {
                return Unexpected(String(u"'=' without a second '='"));
            }
            token.kind = TokenKind::Equal;
            break;
        case u'<': token.kind = next == u'=' ? TokenKind::LessEqual : TokenKind::Less; break;
        case u'>': token.kind = next == u'=' ? TokenKind::GreaterEqual : TokenKind::Greater; break;
        case u'+': token.kind = TokenKind::Plus; break;
        case u'-': token.kind = TokenKind::Minus; break;
        case u'&': token.kind = next == u'&' ? TokenKind::LogicalAnd : TokenKind::BitAnd; break;
        case u'|': token.kind = next == u'|' ? TokenKind::LogicalOr : TokenKind::BitOr; break;
        case u'^': token.kind = TokenKind::BitXor; break;
        case u'*': token.kind = TokenKind::Multiply; break;
        case u'/': token.kind = TokenKind::Divide; break;
        case u'%': token.kind = TokenKind::Modulo; break;
        case u'(': token.kind = TokenKind::OpenParen; break;
        case u')': token.kind = TokenKind::CloseParen; break;
        default: token.kind = TokenKind::Unknown; break;
        }
        // Has to agree with the kinds chosen in the switch, or the second character would be read
        // again as a token of its own. A lone "=" has already returned an error, so "=" is two
        // characters long whenever it gets here.
        const bool twoUnits = (c == u'!' || c == u'<' || c == u'>') ? next == u'='
                              : (c == u'&' || c == u'|')            ? next == c
                                                                    : c == u'=';
        if (twoUnits) {
            ++i;
        }
    }
    token.text = String(text.view().getSubstr(int(start), int(i - start)));
    token.end = int32_t(i);
    return token;
}

Expected<Stack<Token>, String> tokenizeExpression(const String& text) {
    Stack<Token> tokens;
    int32_t position = 0;
    while (position < text.length()) {
        // Looks past blanks so that trailing ones end the loop; readToken would otherwise deliver
        // a token with empty text.
        int32_t probe = position;
        while (probe < text.length() && isBlank(text[probe])) {
            ++probe;
        }
        if (probe >= text.length()) {
            break;
        }
        Expected<Token, String> token = readToken(text, position);
        if (!token) {
            // The reason given by readToken is replaced by a message that quotes the whole
            // expression.
            return Unexpected(String(u"Malformed expression: '") << text << u"'");
        }
        const TokenKind kind = token->kind;
        if (kind == TokenKind::Unknown || kind == TokenKind::FloatNumber || kind == TokenKind::UnaryZero) {
            return Unexpected(String(u"Unsupported token: '") << token->text << u"'");
        }
        // "<<" and ">>" would read as two comparisons; say so instead.
        if ((kind == TokenKind::Less || kind == TokenKind::Greater) && token->end < text.length() &&
            text[token->end] == token->text[0]) {
            return Unexpected(String(u"Unsupported token: '") << token->text << token->text << u"'");
        }
        // The end is taken before the token is moved into the list. It lies past the old position,
        // because readToken consumes at least one character when one that is not blank remains, so
        // the loop ends.
        position = token->end;
        tokens.add(std::move(*token));
    }
    return tokens;
}

// Shunting-yard conversion: operands go straight to the output, operators wait on a stack until
// one that binds no tighter arrives. "1 + 2 * 3" becomes 1 2 3 * +. Only parentheses are checked;
// a missing operand or operator shows up in evaluatePostfix through its count of values. Every
// token that is neither operand nor parenthesis must have a precedence entry, which the filter in
// tokenizeExpression ensures.
Expected<Stack<Token>, String> toPostfix(const Stack<Token>& tokens) {
    static const String kMismatched(u"Malformed expression, mismatched parenthesis");
    Stack<Token> output;
    // Points into the caller's tokens, which stay unchanged during the call; the output receives
    // copies.
    Stack<const Token*> operators;
    for (const Token& token : tokens) {
        if (isOperand(token.kind)) {
            output.add(token);
        } else if (token.kind == TokenKind::OpenParen) {
            operators.add(&token);
        } else if (token.kind == TokenKind::CloseParen) {
            while (!operators.isEmpty() && operators.back()->kind != TokenKind::OpenParen) {
                output.add(*operators.back());
                operators.pop();
            }
            // The stack ran out before an opening parenthesis was found, so this closing one has
            // no partner.
            if (operators.isEmpty()) {
                return Unexpected(kMismatched);
            }
            operators.pop();
        } else {
            const Detail::OperatorPrecedence* mine = Detail::getOperatorPrecedence(token.kind);
            while (!operators.isEmpty() && operators.back()->kind != TokenKind::OpenParen) {
                const Detail::OperatorPrecedence* top = Detail::getOperatorPrecedence(operators.back()->kind);
                // Equal precedence pops a left-associative operator, so "10 - 4 - 3" becomes 10 4
                // - 3 - and gives 3. Right-associative ones stay, which keeps "!!1" as 1 ! !;
                // popping there would put a "!" ahead of its operand.
                if (top->precedence > mine->precedence ||
                    (top->precedence == mine->precedence && !top->rightAssociative)) {
                    output.add(*operators.back());
                    operators.pop();
                } else {
                    break;
                }
            }
            operators.add(&token);
        }
    }
    while (!operators.isEmpty()) {
        // An opening parenthesis still waiting after the last token was never closed.
        if (operators.back()->kind == TokenKind::OpenParen) {
            return Unexpected(kMismatched);
        }
        output.add(*operators.back());
        operators.pop();
    }
    return output;
}

SharedPtr<ITokenValue> makeTokenValue(const Token& token, const ExpressionLog& log) {
    switch (token.kind) {
    case TokenKind::DecimalNumber: {
        // A leading "0" reads octal digits up to the first other one, as the
        // C library's automatic base does: "010" is 8, "09" is 0.
        const bool octal = token.text.length() > 1 && token.text[0] == u'0';
        // Decimal and octal numbers saturate at the largest int64_t, so the conversion to int64_t
        // cannot turn negative.
        const uint64_t limit = uint64_t(std::numeric_limits<int64_t>::max());
        return makeSharedPtr<TokenValue<int64_t>>(int64_t(parseDigits(token.text, 0, octal ? 8 : 10, limit)), log);
    }
    case TokenKind::HexNumber:
        // Digits start at index 2, after "0x", and may fill all 64 bits before they saturate.
        return makeSharedPtr<TokenValue<uint64_t>>(parseDigits(token.text, 2, 16, ~uint64_t(0)), log);
    case TokenKind::Boolean:
        return makeSharedPtr<TokenValue<bool>>(token.text.view() == StringView(u"true"), log);
    default:
        // An empty log means that no one listens; the name still becomes a value, so an unknown
        // macro gives a warning and not an error.
        if (log) {
            log(String(u"** WARNING: Found unknown macro ")
                << token.text << u", it will be considered undefined.\n");
        }
        return makeSharedPtr<TokenValue<String>>(token.text, log);
    }
}

// Runs through the postfix tokens with a stack of values: an operand is pushed, an operator
// replaces its one or two operands with the result. Arithmetic is done in uint64_t and wraps
// modulo 2^64.
Expected<uint64_t, String> evaluatePostfix(const Stack<Token>& postfix, const ExpressionLog& log) {
    Stack<SharedPtr<ITokenValue>> values;
    for (const Token& token : postfix) {
        if (isOperand(token.kind)) {
            values.add(makeTokenValue(token, log));
            continue;
        }
        // Plus and Minus count as binary here, so they need two values on the stack.
        const int needed = isUnary(token.kind) ? 1 : 2;
        if (values.size() < needed) {
            return Unexpected(String(u"Malformed expression, operator '") << token.text << u"' misses an operand");
        }
        // The right operand was pushed last and so comes off first; for 7 3 - this gives right 3,
        // left 7 and the result 4.
        const uint64_t right = values.back()->getValue();
        values.pop();
        uint64_t left = 0;
        if (needed == 2) {
            left = values.back()->getValue();
            values.pop();
        }
        uint64_t result = 0;
        // Tells whether the result is stored as a bool or a number. Comparisons and logical
        // operators yield 0 or 1 and can go on into arithmetic: "(2 > 1) + 1" is 2.
        bool isBool = true;
        switch (token.kind) {
        case TokenKind::LogicalOr: result = left != 0 || right != 0; break;
        case TokenKind::LogicalAnd: result = left != 0 && right != 0; break;
        case TokenKind::Equal: result = left == right; break;
        case TokenKind::NotEqual: result = left != right; break;
        case TokenKind::GreaterEqual: result = left >= right; break;
        case TokenKind::Greater: result = left > right; break;
        case TokenKind::LessEqual: result = left <= right; break;
        case TokenKind::Less: result = left < right; break;
        case TokenKind::LogicalNot: result = right == 0; break;
        default:
            isBool = false;
            switch (token.kind) {
            case TokenKind::BitOr: result = left | right; break;
            case TokenKind::BitXor: result = left ^ right; break;
            case TokenKind::BitAnd: result = left & right; break;
            case TokenKind::Plus: result = left + right; break;
            case TokenKind::Minus: result = left - right; break;
            case TokenKind::Multiply: result = left * right; break;
            case TokenKind::Divide:
            case TokenKind::Modulo:
                // Integer division by zero is undefined behaviour in C++, for the remainder too,
                // so it must become an error before the operation runs.
                if (right == 0) {
                    return Unexpected(String(u"Division by zero in expression"));
                }
                result = token.kind == TokenKind::Divide ? left / right : left % right;
                break;
            case TokenKind::BitNot: result = ~right; break;
            default: result = 0; break; // UnaryZero
            }
        }
        if (isBool) {
            values.add(makeSharedPtr<TokenValue<bool>>(result != 0, log));
        } else {
            values.add(makeSharedPtr<TokenValue<uint64_t>>(result, log));
        }
    }
    // Reached when there were no operands or operators at all, as with an empty condition or "()".
    if (values.isEmpty()) {
        return Unexpected(String(u"No result at the end of evaluation"));
    }
    // Operands without an operator between them, as in "1 2", leave a surplus value.
    if (values.size() > 1) {
        return Unexpected(String(u"More than one value in the stack at the end of evaluation"));
    }
    return values.back()->getValue();
}

// Needs the text before macro expansion, since expansion would replace the very names that
// isDefined must look up. Two passes handle the two spellings: with A defined and B not,
// "defined(A) && !defined B" becomes "1 && !defined B" and then "1 && !0".
Expected<String, String> replaceDefined(const String& source, const Function<bool(StringView)>& isDefined) {
    // Each replacement is a digit, which no later use can include, so the
    // text after a replaced use is searched as it stands; the result is
    // built in one pass (replacing in place moved the rest of the text for
    // every use: a line of 160,000 uses took 24 s).
    String text;
    StringView rest = source.view();
    int from = 0;
    while (Optional<int> match = rest.find(u"defined(", from)) {
        const int nameStart = *match + 8;
        // Finds the first ")" after the name; when the text stops right after "defined(", there is
        // nothing to search and the use counts as unfinished.
        const Optional<int> close = nameStart < rest.length() ? rest.find(u")", nameStart) : Optional<int>();
        if (!close) {
            return Unexpected(String(u"Malformed expression, 'defined(' is not finished"));
        }
        const bool defined = isDefined(rest.getSubstr(nameStart, *close - nameStart));
        text << rest.getSubstr(from, *match - from) << (defined ? u'1' : u'0');
        from = *close + 1;
    }
    text << rest.getSubstr(from);

    // Holds the characters that rest views during the second pass, so it must live until the end.
    // The moved-from text is assigned afresh before it collects the new result.
    const String first = std::move(text);
    text = String();
    rest = first.view();
    from = 0;
    // Kept apart from from, which marks the first character not yet copied. Passing over a word
    // that is not a use advances only the search, so its text is still copied with the next piece
    // or the tail.
    int searchFrom = 0;
    while (Optional<int> match = rest.find(u"defined", searchFrom)) {
        const int after = *match + 7;
        if (after >= rest.length()) {
            return Unexpected(String(u"Malformed expression, 'defined ' is not finished"));
        }
        if (!isBlank(rest[after])) {
            searchFrom = *match + 1; // "definedX", "is_defined_here": not a use
            continue;
        }
        int nameStart = after;
        while (nameStart < rest.length() && isBlank(rest[nameStart])) {
            ++nameStart;
        }
        if (nameStart >= rest.length()) {
            return Unexpected(String(u"Malformed expression, 'defined ' is not finished"));
        }
        int nameEnd = nameStart + 1;
        while (nameEnd < rest.length() && isWordChar(rest[nameEnd])) {
            ++nameEnd;
        }
        const bool defined = isDefined(rest.getSubstr(nameStart, nameEnd - nameStart));
        text << rest.getSubstr(from, *match - from) << (defined ? u'1' : u'0');
        from = nameEnd;
        searchFrom = nameEnd;
    }
    // Copies what follows the last use, or the whole text when there was none.
    text << rest.getSubstr(from);
    return text;
}

} // namespace Norix

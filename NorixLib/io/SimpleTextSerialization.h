#pragma once
// The one-line text back end: values separated by a separator, lists in
// braces. A string that would not read back as one word (empty, holding
// white space, or starting with '"' or '}') is written in double quotes,
// with '"' and '\' escaped by a backslash; every other string is written
// as it is. The reader reads text written without names; a failed read
// leaves the reader failed for every later read.

#include <cstdint>
#include <string>
#include <string_view>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/io/Serialization.h"
#include "NorixLib/string/String.h"

namespace Norix {

class NORIX_API SimpleTextSerializer final : public ISerializer {
public:
    enum class VariableNames : int32_t { Include = 0, Omit = 1 };

    explicit SimpleTextSerializer(const char16_t* separator = u" ", VariableNames names = VariableNames::Omit);
    ~SimpleTextSerializer() override;

    /// Everything written so far.
    String getResult() const;

    void enterGroup(const char* name) override;
    void enterBlock(const char* name) override;
    void enterList(const char* name, int64_t count) override;
    void exitGroup(const char* name, GroupType type) override;
    void leaveGroup(const char* name, GroupType type) override;
    void serializeBool(bool value) override;
    void serializeChar(char16_t c, int32_t width) override;
    void serializeInt(int64_t value, int32_t width) override;
    void serializeUInt(uint64_t value, int32_t width) override;
    void serializeFloat(double value, int32_t width) override;
    void serializeString(const char16_t* text, int64_t length) override;
    void serializePtr(const void* pointer) override;
    /// The text as it is, never quoted: for a form that keeps each string
    /// whole by other means (the XML form's element and attribute texts).
    void serializeVerbatimString(const char16_t* text, int64_t length);

private:
    void writeSeparator();
    void openGroup(const char* name, GroupType type, const char16_t* mark);
    void appendAscii(const char* text);

    std::u16string m_text;
    std::u16string m_separator;
    std::u16string m_listSpacing;
    bool m_names;
    bool m_separatorPending = false;
    Stack<GroupType> m_groups;
};

class NORIX_API SimpleTextDeserializer final : public IDeserializer {
public:
    explicit SimpleTextDeserializer(const String& text);
    ~SimpleTextDeserializer() override;
    /// Starts over on new text, as a deserializer constructed from it
    /// (without its allocation, when the old text's storage suffices).
    void reset(StringView text);
    /// As reset(text) for text that holds no NUL (the XML reader's texts,
    /// which the parser never gives one), taking the text's storage without
    /// looking for one; `text` is left empty.
    void adopt(std::u16string& text);
    /// As adopt, for text the reader does not own: it reads the units in
    /// place, and the caller keeps them unchanged until the next reset,
    /// adopt or borrow, or until keepText.
    void borrow(const char16_t* text, size_t length);
    /// Copies borrowed text into the reader's own storage (the position
    /// stays), so that the caller may change or free it.
    void keepText();

    /// True when a character other than white space remains unread.
    bool hasMoreData() const;
    /// The unread rest, white space included; empty after a failure or a read that met the end.
    String getRemainingData() const;

    void enterGroup(const char* name) override;
    void enterBlock(const char* name) override;
    int64_t enterList(const char* name) override;
    bool isEndOfGroup(const char* name) override;
    void exitGroup(const char* name, GroupType type) override;
    void leaveGroup(const char* name, GroupType type) override;
    bool deserializeBool() override;
    char16_t deserializeChar(int32_t width) override;
    int64_t deserializeInt(int32_t width) override;
    uint64_t deserializeUInt(int32_t width) override;
    double deserializeFloat(int32_t width) override;
    void deserializeString(String& text) override;
    void* deserializePtr() override;

private:
    [[noreturn]] void fail(const char16_t* message);
    void restart();
    void skipSpace();
    int32_t peekNonSpace();
    /// ASCII characters a token may hold, one bit each.
    struct AsciiSet {
        constexpr explicit AsciiSet(const char* characters) {
            for (; *characters != 0; ++characters) {
                const unsigned c = static_cast<unsigned char>(*characters) & 127u;
                bits[c >> 6] |= uint64_t(1) << (c & 63);
            }
        }
        uint64_t bits[2] = {0, 0};
        bool has(char16_t c) const noexcept { return c < 128 && ((bits[c >> 6] >> (c & 63)) & 1) != 0; }
    };
    /// A token's characters, NUL-terminated: in place up to 400, a longer
    /// one in `spill`.
    struct Token {
        char text[401];
        size_t size = 0;
        std::string spill;
        bool empty() const noexcept { return size == 0; }
        const char* c_str() const noexcept { return spill.empty() ? text : spill.c_str(); }
        void push(char c) {
            if (size < 400) {
                text[size++] = c;
                return;
            }
            if (spill.empty()) spill.assign(text, size);
            spill += c;
            ++size;
        }
    };
    /// A run of characters from `allowed` (ASCII, no NUL), after white space.
    void token(const AsciiSet& allowed, Token& out);
    /// A decimal integer's characters after white space: a sign ("-" only
    /// when `minus`) in front, then digits.
    void integerToken(bool minus, Token& out);
    /// Empties `out` and skips white space; false when the reader has failed.
    bool beginToken(Token& out);
    /// Terminates `out` and notes the end of the text when it was reached.
    void endToken(Token& out);
    /// An optional sign and 1 to 18 digits from the current position that
    /// make up the whole number token: read, and true; else nothing moves.
    bool shortDecimalInPlace(long long& value);
    /// An optional '-', 1 to 15 digits in all, and optionally '.' with 1 to
    /// 15 of them after it, that make up the whole number token: read as
    /// the exact quotient of two doubles, the correctly rounded value every
    /// full parse gives, and true; else nothing moves.
    bool shortFloatInPlace(double& value);
    /// The value, or the out-of-range failure for the width in bytes.
    int64_t checkedIntWidth(long long value, int32_t width);
    /// The numbers of other forms than the short ones, as copied tokens,
    /// after white space: out of line, so that the usual reads need no
    /// room for a token.
    int64_t deserializeIntToken(int32_t width);
    double deserializeFloatToken();
    std::u16string word(size_t limit);
    /// The quoted string at the current position (after white space):
    /// true with `out` set and the closing quote consumed; false, with
    /// nothing consumed, when no closing quote follows.
    bool quotedString(std::u16string& out);

    // The text read: m_own's, or borrowed.
    std::u16string_view m_text;
    std::u16string m_own;
    size_t m_position = 0;
    bool m_failed = false;
    bool m_atEnd = false;
    Stack<GroupType> m_groups;
};

} // namespace Norix

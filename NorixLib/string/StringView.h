#pragma once
// Non-owning views of text: StringView over UTF-16 code units (pointer and
// 64-bit length) and NarrowStringView over ASCII bytes. Positions handed in
// and out are signed 32-bit code-unit counts. The view of any empty text
// points at one shared empty literal.

#include <compare>
#include <cstdint>
#include <utility>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/Stack.h"

namespace Norix {

class String;

namespace Detail {
/// The one static zero code unit that every empty text hands out.
NORIX_API extern const char16_t EMPTY_STRING_LITERAL[1];
} // namespace Detail

class NORIX_API StringView {
public:
    enum class Trim : int32_t { Start = 0, End = 1, Both = 2 };
    enum class ExplodeMode : int32_t { KeepEmpty = 0, SkipEmpty = 1 };

    StringView() noexcept : m_data(Detail::EMPTY_STRING_LITERAL), m_length(0) {}
    /// Zero-terminated text; null counts as empty.
    StringView(const char16_t* text) noexcept;
    StringView(const char16_t* data, int64_t length) noexcept : m_data(data), m_length(length) {
        if (m_data == nullptr || m_length <= 0) {
            m_data = Detail::EMPTY_STRING_LITERAL;
            m_length = 0;
        }
    }

    const char16_t* data() const noexcept { return m_data; }
    int64_t length() const noexcept { return m_length; }
    int32_t size() const noexcept { return static_cast<int32_t>(m_length); }
    bool isEmpty() const noexcept { return m_length == 0; }
    char16_t operator[](int64_t index) const noexcept { return m_data[index]; }
    const char16_t* begin() const noexcept { return m_data; }
    const char16_t* end() const noexcept { return m_data + m_length; }

    // Comparison
    static std::weak_ordering compareCi(StringView a, StringView b) noexcept;
    static bool equalsCi(StringView a, StringView b) noexcept;

    // Searching
    Optional<int> find(StringView needle, int start = 0, Optional<int> end = NONE) const noexcept;
    Optional<int> reverseFind(StringView needle, Optional<int> end = NONE, int start = 0) const noexcept;
    bool contains(StringView needle) const noexcept;
    bool startsWith(StringView needle) const noexcept;
    bool endsWith(StringView needle) const noexcept;
    int countOccurrences(StringView needle) const noexcept;
    Optional<int> findFirstOf(StringView set, int start = 0) const noexcept;
    Optional<int> findFirstOf(char16_t unit, int start = 0) const noexcept;
    Optional<int> findFirstNotOf(StringView set, int start = 0) const noexcept;
    Optional<int> findFirstNotOf(char16_t unit, int start = 0) const noexcept;
    Optional<int> findLastOf(StringView set, Optional<int> from = NONE) const noexcept;
    Optional<int> findLastOf(char16_t unit, Optional<int> from = NONE) const noexcept;
    Optional<int> findLastNotOf(StringView set, Optional<int> from = NONE) const noexcept;
    Optional<int> findLastNotOf(char16_t unit, Optional<int> from = NONE) const noexcept;

    // Slicing and splitting
    StringView getSubstr(int start, Optional<int> count = NONE) const noexcept;
    /// The units before `index` and after it; the unit at `index` belongs to neither.
    std::pair<StringView, StringView> splitAt(int index) const noexcept;
    StringView getTrimmed(Trim sides = Trim::Both) const noexcept;
    /// Parts between occurrences of a non-empty separator, as views of this text.
    Stack<StringView> explode(StringView separator, ExplodeMode mode = ExplodeMode::KeepEmpty) const;
    Stack<String> explodeCopy(StringView separator, ExplodeMode mode = ExplodeMode::KeepEmpty) const;
    Optional<char16_t> maybeGet(int index) const noexcept;

    // Making Strings
    String getLowerCase() const;
    String getUpperCase() const;
    /// A double quote, the text, a double quote (inner quotes are not escaped).
    String quoted() const;

private:
    const char16_t* m_data;
    int64_t m_length;
};

/// Ordinal equality and order: code units compared as unsigned 16-bit values.
NORIX_API bool operator==(StringView a, StringView b) noexcept;
NORIX_API std::strong_ordering operator<=>(StringView a, StringView b) noexcept;

/// View of narrow ASCII text; appended to Strings byte by byte.
class NarrowStringView {
public:
    constexpr NarrowStringView() noexcept = default;
    constexpr NarrowStringView(const char* text) noexcept : m_data(text), m_length(measure(text)) {}
    constexpr NarrowStringView(const char* data, int64_t length) noexcept : m_data(data), m_length(length) {}

    constexpr const char* data() const noexcept { return m_data; }
    constexpr int64_t length() const noexcept { return m_length; }
    constexpr bool isEmpty() const noexcept { return m_length <= 0; }

private:
    static constexpr int64_t measure(const char* text) noexcept {
        int64_t n = 0;
        if (text != nullptr) {
            while (text[n] != 0) {
                ++n;
            }
        }
        return n;
    }
    const char* m_data = "";
    int64_t m_length = 0;
};

} // namespace Norix

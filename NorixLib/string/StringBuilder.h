#pragma once
// Collects text as a list of parts and joins them into one String with a
// single allocation. A part is a view of outside text (literals: must outlive
// the builder), an owned copy, or one unit held in place. Numbers are
// formatted here in a fixed, locale-independent form ("." decimal point, no
// grouping), which the text serializer relies on.

#include <concepts>
#include <cstdint>
#include <type_traits>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/string/String.h"

namespace Norix {

class NORIX_API StringBuilder {
public:
    class NORIX_API Storage {
    public:
        Storage() noexcept { m_text.pointer = nullptr; }
        Storage(Storage&& other) noexcept : m_text(other.m_text), m_length(other.m_length), m_owned(other.m_owned) {
            other.m_owned = false;
            other.m_length = 0;
        }
        Storage& operator=(Storage&& other) noexcept {
            if (this != &other) {
                release();
                m_text = other.m_text;
                m_length = other.m_length;
                m_owned = other.m_owned;
                other.m_owned = false;
                other.m_length = 0;
            }
            return *this;
        }
        Storage(const Storage&) = delete;
        Storage& operator=(const Storage&) = delete;
        ~Storage() { release(); }

        /// Writes the part's units and returns their count.
        uint64_t copyTo(char16_t* destination) const noexcept;
        uint64_t length() const noexcept { return m_length; }
        bool isOwned() const noexcept { return m_owned; }
        bool isInPlace() const noexcept { return m_length == 1; }

    private:
        friend class StringBuilder;
        void release() noexcept {
            if (m_owned) {
                Detail::norixFreeNonNull(const_cast<char16_t*>(m_text.pointer));
            }
        }
        void initializeAsView(const char16_t* text, uint64_t length) noexcept;
        void initializeCopy(const char16_t* text, uint64_t length);
        void initializeCopyFromAscii(const char* text, uint64_t length);
        void initializeCopyFromUtf8(const char* text, uint64_t length);

        union {
            const char16_t* pointer;
            char16_t unit;
        } m_text;
        uint64_t m_length = 0;
        bool m_owned = false;
    };

    StringBuilder() noexcept = default;
    StringBuilder(const StringBuilder&) = delete;
    StringBuilder& operator=(const StringBuilder&) = delete;

    /// A wide literal: a view part, nothing copied.
    template <int N>
    StringBuilder& append(const char16_t (&literal)[N]) {
        Storage part;
        part.initializeAsView(literal, uint64_t(N - 1));
        return addPart(std::move(part));
    }
    StringBuilder& append(const String& text) { return append(text.view()); }
    StringBuilder& append(StringView text);
    /// Zero-terminated wide text given by pointer: measured and copied.
    template <class P>
        requires std::same_as<P, const char16_t*> || std::same_as<P, char16_t*>
    StringBuilder& append(P text) {
        return appendZeroTerminated(text);
    }
    StringBuilder& append(char16_t unit);
    /// Narrow ASCII text, each byte widened as a signed 8-bit value.
    StringBuilder& append(NarrowStringView text);
    StringBuilder& appendUtf8(const char* text, uint64_t length);
    template <class I>
        requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char16_t> &&
                 !std::is_same_v<I, char> && !std::is_same_v<I, char8_t> && !std::is_same_v<I, char32_t> &&
                 !std::is_same_v<I, wchar_t>)
    StringBuilder& append(I value) {
        if constexpr (std::is_signed_v<I>) {
            return addPart(numberToString(int64_t(value)));
        } else {
            return addPart(numberToString(uint64_t(value)));
        }
    }
    /// %.9g form, "." separator, "inf", "-inf", "nan", negative zero "-0".
    StringBuilder& append(float value);
    /// %.17g form, as for float.
    StringBuilder& append(double value);
    /// "0x" and 16 lowercase hexadecimal digits.
    StringBuilder& append(const void* pointer);

    template <class T>
    StringBuilder& operator<<(T&& value) {
        return append(std::forward<T>(value));
    }

    /// The concatenation of all parts; leaves the builder unchanged.
    String str() const;

    uint64_t totalLength() const noexcept { return m_totalLength; }
    int32_t partCount() const noexcept { return m_parts.size(); }
    int32_t partCapacity() const noexcept { return m_parts.capacity(); }
    /// True while the part list lives in the room inside the builder.
    bool partsInline() const noexcept;
    const Storage& part(int32_t index) const noexcept { return m_parts[index]; }

private:
    StringBuilder& addPart(Storage&& part);
    StringBuilder& appendZeroTerminated(const char16_t* text);
    static Storage numberToString(int64_t value);
    static Storage numberToString(uint64_t value);
    static uint64_t stringSize(const char16_t* text) noexcept;

    Stack<Storage, HybridAllocator<Storage, 5>> m_parts;
    uint64_t m_totalLength = 0;
};

} // namespace Norix

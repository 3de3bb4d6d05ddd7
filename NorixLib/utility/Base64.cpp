/*
 * Converts bytes to padded Base64 text and back, three bytes to four characters at a time through
 * a 24-bit group. Encoding sizes its output first with encodedLength, then writes whole groups and
 * a shorter last one. Decoding counts the padding, derives the exact byte count from what remains,
 * and looks each character up in a table built at compile time from the same alphabet that
 * encoding indexes.
 */
#include "NorixLib/utility/Base64.h"

#include <array>
#include <limits>
#include <string>

#include "NorixLib/common/Exception.h"

namespace Norix::Base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int8_t kInvalid = -1;

// Character (below 128) to its six bits, kInvalid outside the alphabet.
constexpr std::array<int8_t, 128> kValues = [] {
    std::array<int8_t, 128> values{};
    values.fill(kInvalid);
    for (int8_t i = 0; i < 64; ++i) {
        values[size_t(kAlphabet[i])] = i;
    }
    return values;
}();

int32_t valueOf(char16_t c) noexcept { return c < 128 ? kValues[c] : kInvalid; }

} // namespace

bool encodedLength(int64_t size, int32_t& length) noexcept {
    // The bound keeps the result within int32_t: the largest accepted size, 1610612733, gives
    // 536870911 groups and 2147483644 characters. Checking it first also keeps size + 2 from
    // overflowing.
    if (size < 0 || size > int64_t(std::numeric_limits<int32_t>::max()) / 4 * 3) {
        return false;
    }
    length = int32_t((size + 2) / 3 * 4);
    return true;
}

String encode(const std::byte* bytes, int64_t size) {
    int32_t length = 0;
    if (!encodedLength(size, length)) {
        throw Exception(String(u"The data is too large for Base64 text."));
    }
    // The text starts as all "=", so a short last group only overwrites its leading characters and
    // the padding is already in place.
    std::u16string text(size_t(length), u'=');
    char16_t* out = text.data();
    const auto at = [&](int64_t i) { return uint32_t(bytes[i]); };
    int64_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const uint32_t group = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        *out++ = char16_t(kAlphabet[group >> 18]);
        *out++ = char16_t(kAlphabet[(group >> 12) & 63]);
        *out++ = char16_t(kAlphabet[(group >> 6) & 63]);
        *out++ = char16_t(kAlphabet[group & 63]);
    }
    if (const int64_t rest = size - i; rest > 0) {
        // Missing bytes count as zero bits: the single byte 0x4D gives the group 0x4D0000, the
        // values 19 and 16, and so "TQ==".
        const uint32_t group = at(i) << 16 | (rest > 1 ? at(i + 1) << 8 : 0u);
        *out++ = char16_t(kAlphabet[group >> 18]);
        *out++ = char16_t(kAlphabet[(group >> 12) & 63]);
        if (rest > 1) {
            *out = char16_t(kAlphabet[(group >> 6) & 63]);
        }
    }
    return String(text.data(), length);
}

bool decode(StringView text, Array<std::byte>& bytes) {
    const int64_t length = text.length();
    if (length % 4 != 0 || length / 4 * 3 > std::numeric_limits<int32_t>::max()) {
        return false;
    }
    int64_t padding = 0;
    // Only trailing "=" are counted; one further forward reaches valueOf and fails there as
    // outside the alphabet.
    while (padding < length && text[length - 1 - padding] == u'=') {
        ++padding;
    }
    if (padding > 3) {
        return false;
    }
    // A final group of k characters (1 to 3) carries k - 1 bytes.
    const int64_t characters = length - padding;
    const int64_t rest = characters % 4;
    // "TWE=" has three characters before its padding, so rest is 3 and two bytes are allocated.
    Array<std::byte> decoded(int32_t(characters / 4 * 3 + (rest > 0 ? rest - 1 : 0)));
    std::byte* out = decoded.data();
    uint32_t group = 0;
    for (int64_t i = 0; i < characters; ++i) {
        const int32_t value = valueOf(text[i]);
        if (value == kInvalid) {
            return false;
        }
        group = group << 6 | uint32_t(value);
        if (i % 4 == 3) {
            *out++ = std::byte(group >> 16);
            *out++ = std::byte(group >> 8);
            *out++ = std::byte(group);
            group = 0;
        }
    }
    // Two characters hold 12 bits and three hold 18; the shifts drop the lowest 4 or 2, which
    // belong to no whole byte.
    if (rest == 2) {
        *out++ = std::byte(group >> 4);
    } else if (rest == 3) {
        *out++ = std::byte(group >> 10);
        *out++ = std::byte(group >> 2);
    }
    bytes = std::move(decoded);
    return true;
}

} // namespace Norix::Base64

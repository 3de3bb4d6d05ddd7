#pragma once
// Reading code units from a binary stream: one unit, a line up to a
// delimiter, a whitespace-separated span. Units are not decoded.

#include <cstdint>
#include <type_traits>

#include "NorixLib/base/Flags.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/io/BinaryStream.h"

namespace Norix::Io {

enum class ReadChar : uint32_t { TranslateLineEnds = 1, BigEndian = 2 };
NORIX_DECLARE_FLAGS_OPERATORS(ReadChar)

namespace Detail {
/// One raw unit; `got` is the count of bytes delivered.
template <class Unit>
Unit readUnit(BinaryInputStream& stream, Flags<ReadChar> flags, int64_t& got, unsigned char (&bytes)[2]) {
    got = stream.read(bytes, sizeof(Unit));
    if constexpr (sizeof(Unit) == 1) {
        return Unit(bytes[0]);
    } else {
        if (flags.has(ReadChar::BigEndian)) return Unit((bytes[0] << 8) | bytes[1]);
        return Unit(bytes[0] | (bytes[1] << 8));
    }
}

inline bool isSpaceUnit(uint32_t unit) { return unit == 32 || (unit >= 9 && unit <= 13); }
} // namespace Detail

template <class Unit>
Optional<Unit> readChar(BinaryInputStream& stream, Flags<ReadChar> flags = {}) {
    static_assert(std::is_same_v<Unit, char> || std::is_same_v<Unit, char16_t>);
    if (stream.eof()) return NONE;
    unsigned char bytes[2] = {};
    int64_t got = 0;
    Unit unit = Detail::readUnit<Unit>(stream, flags, got, bytes);
    if (got <= 0) return NONE;
    if (got < int64_t(sizeof(Unit)))
        throw Exception(u"Io::readChar() - Not enough bytes left in the binary input stream to read a character of the width required!");
    if (flags.has(ReadChar::TranslateLineEnds) && unit == Unit(13)) {
        if (!stream.eof()) {
            unsigned char next[2] = {};
            int64_t nextGot = 0;
            Unit following = Detail::readUnit<Unit>(stream, flags, nextGot, next);
            if (!(nextGot == int64_t(sizeof(Unit)) && following == Unit(10)) && nextGot > 0) stream.putBack(next, nextGot);
        }
        return Unit(10);
    }
    return unit;
}

template <class Unit>
Optional<Stack<Unit>> readLine(BinaryInputStream& stream, Unit delimiter, Flags<ReadChar> flags = {}) {
    if (stream.eof()) return NONE;
    Stack<Unit> units;
    bool delimited = false;
    while (Optional<Unit> unit = readChar<Unit>(stream, flags)) {
        if (*unit == delimiter) {
            delimited = true;
            break;
        }
        units.push(*unit);
    }
    // Nothing collected at the end of the data is no line (also when a
    // stream stops delivering without raising its end flag).
    if (units.size() == 0 && !delimited) return NONE;
    if (units.size() == 0 && stream.eof()) return NONE;
    return units;
}

template <class Unit>
Optional<Stack<Unit>> readSpan(BinaryInputStream& stream, Flags<ReadChar> flags = {}) {
    if (stream.eof()) return NONE;
    Stack<Unit> units;
    while (Optional<Unit> unit = readChar<Unit>(stream, flags)) {
        if (Detail::isSpaceUnit(uint32_t(std::make_unsigned_t<Unit>(*unit)))) {
            if (units.size() > 0) break;
            continue;
        }
        units.push(*unit);
    }
    if (units.size() == 0) return NONE;
    return units;
}

/// Every remaining unit, then one zero unit (counted).
template <class Unit>
Stack<Unit> readToEnd(BinaryInputStream& stream, Flags<ReadChar> flags = {}) {
    Stack<Unit> units;
    while (Optional<Unit> unit = readChar<Unit>(stream, flags)) units.push(*unit);
    units.push(Unit(0));
    return units;
}

} // namespace Norix::Io

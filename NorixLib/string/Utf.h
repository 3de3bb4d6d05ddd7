#pragma once
// Outward text conversions. None fails: what cannot be converted becomes the
// replacement character, or is dropped when it is 0. UTF-8 decoding (String::
// fromUtf8) replaces encoded surrogates and values above 0x10FFFF; overlong
// forms decode to the value they encode.

#include "NorixLib/base/Export.h"
#include "NorixLib/string/String.h"

namespace Norix::Str {

NORIX_API String::CharBuffer<char> toUtf8(StringView text, char replacement);
NORIX_API String::CharBuffer<char16_t> toUtf16(StringView text, char replacement);
/// Units from 0x80 up become the replacement, also when it is 0 (never dropped).
NORIX_API String::CharBuffer<char> toAscii(StringView text, char replacement);

} // namespace Norix::Str

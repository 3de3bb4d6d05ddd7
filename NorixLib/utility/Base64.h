#pragma once
// Base64 text of bytes (standard alphabet "A"-"Z", "a"-"z", "0"-"9", "+",
// "/"; "=" padding to a multiple of four characters; no line breaks).

#include <cstddef>
#include <cstdint>

#include "NorixLib/base/Array.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/string/String.h"
#include "NorixLib/string/StringView.h"

namespace Norix::Base64 {

/// 4 × ceil(size / 3) characters; false when that exceeds a String's
/// length.
NORIX_API bool encodedLength(int64_t size, int32_t& length) noexcept;
/// The text of the bytes; the empty text for none. Throws Exception for
/// more bytes than a String can hold in Base64.
NORIX_API String encode(const std::byte* bytes, int64_t size);
/// The bytes of a padded text: its length a multiple of four, at most three
/// trailing "=", every other character from the alphabet; a final group of
/// k characters gives k - 1 bytes (a lone character none). False for any
/// other text, and `bytes` is then left as it was.
NORIX_API bool decode(StringView text, Array<std::byte>& bytes);

} // namespace Norix::Base64

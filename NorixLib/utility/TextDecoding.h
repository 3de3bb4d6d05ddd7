#pragma once
// Decoding of text sources whose encoding a byte-order mark tells: UTF-8
// (also without a mark), UTF-16 little- or big-endian. Line ends are
// normalised: CR LF and a lone CR become LF. Invalid input becomes "?".

#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/string/String.h"

namespace Norix::Detail {

NORIX_API String decodeText(const char* bytes, int64_t size);

} // namespace Norix::Detail

#pragma once
// Coded list texts: plain hex, counted hex (':' + count + hex), and zlib
// streams behind "ZIPB" (three-character groups), "ZIPC" and "ZIPD" (Base64)
// headers. Hex digits are '0'-'9' and upper-case 'A'-'F'; 8-digit numbers
// are little-endian (10 is "0A000000").

#include <cstdint>
#include <vector>

#include "znutils/core/ErrorCode.h"

namespace ZnUtils {

struct SourcePosition;

using ByteBuffer = std::vector<unsigned char>;

/// Reads one 8-digit number; false (output untouched) on an invalid digit.
bool parseHexInt32(const char *text, uint32_t &out);

/// Characters of the payload after a 20-character ZIPB (format 1) or ZIPC
/// (format 2) header; false for invalid digits or another format.
bool zipPayloadLength(const char *header, int format, int64_t &length);

/// Decodes plain hex (count null) or counted hex (count given) in place. The
/// buffer keeps its size; the decoded bytes stand at its start.
ErrorCode decodeHexBuffer(ByteBuffer &buffer, int32_t *count);

/// Inflates a ZIPB (1), ZIPC (2) or ZIPD (3) text; on success the buffer
/// holds exactly the decoded bytes. Decoded sizes are bounded by what the
/// compressed bytes can hold, and the output grows as data arrives, so a
/// header that promises more than the stream gives costs no memory.
ErrorCode decodeZipBuffer(ByteBuffer &buffer, int format, int32_t *count);

/// Reads the text at the position and decodes whichever form it has. On
/// success `decoded` is the number of decoded bytes at the buffer's start.
ErrorCode decodeListBuffer(ByteBuffer &buffer, int32_t length, const SourcePosition &source, int32_t *count,
                           int64_t &decoded);

/// Bytes a coded text of `length` characters says it decodes to, from its
/// first `headLength` characters: U of a zip header (0 when unreadable),
/// else half the length. Decoding never yields more.
int64_t declaredDecodedBytes(const char *head, int64_t headLength, int64_t length);

/// Element count of a numeric coded list without decoding it.
int32_t codedElementCount(const SourcePosition &source, int32_t length, int32_t elementSize);
/// Element count of a coded string list (counted forms only), -1 without one.
int32_t codedStringCount(const SourcePosition &source, int32_t length);

} // namespace ZnUtils

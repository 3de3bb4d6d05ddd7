/*
 * Decodes numeric and string lists stored as hex text or as zlib data behind a text header.
 * decodeListBuffer copies the text from its source, picks the form by its first characters and
 * passes it to decodeHexBuffer or decodeZipBuffer, which replace the text in the same buffer with
 * bytes. ZIPB, ZIPC and ZIPD become formats 1, 2 and 3; the first carries three-character groups,
 * the other two Base64. The declared and coded counting functions at the end read only the head of
 * the text, so a size can be learned without decoding.
 */
#include "znutils/znscene/parser/CodedListBuffer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <zlib.h>

#include "znutils/core/Base64.h"
#include "znutils/core/Str2Hex.h"
#include "znutils/znscene/parser/Preprocessor.h"

namespace ZnUtils {

namespace {

constexpr const char *kHexContext = "ZnUtils::decodeHexBuffer";
constexpr const char *kZipContext = "ZnUtils::decodeZipBuffer";
constexpr const char *kDehexContext = "ZnUtils::str2hex";
/// Deflate cannot expand data by more than about 1032:1.
constexpr uint64_t kMaxInflateRatio = 1032;

// Accepts upper-case digits only; 'a' to 'f' give -1 like any other character.
int hexDigit(unsigned char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

/// Three characters per 16-bit value, decoded in place by the utility layer
/// (values stored little-endian, as on this platform).
ErrorCode dehexGroups(unsigned char *text, int64_t length, int64_t &produced) {
  static_assert(std::endian::native == std::endian::little, "three-character groups decode to little-endian");
  // The utility takes 32-bit lengths, so a longer text must be refused before the casts below.
  if (length > INT32_MAX)
    return ErrorCode(kDehexContext, -2, "String length must be a multiple of 3");
  ErrorCode result;
  // Source and destination are the same memory. Each three characters yield two bytes, so 6
  // characters become 4 bytes and the output needs no more room than the text.
  str2hex(result, reinterpret_cast<const char *>(text), static_cast<int32_t>(length),
          reinterpret_cast<uint16_t *>(text), static_cast<int32_t>(length / 3 * 2));
  // An ErrorCode tests true when it holds an error.
  produced = result ? 0 : length / 3 * 2;
  return result;
}

/// Standard Base64 in place: decoded bytes less the '=' padding, -1 when the
/// length is not a multiple of 4.
int64_t base64DecodeBuffer(unsigned char *text, int64_t length) {
  // Keeps the length within the 32-bit range before it is passed on.
  if (length > INT32_MAX)
    return -1;
  return base64DecodeInPlace(reinterpret_cast<char *>(text), length);
}

/// Inflates one zlib stream into exactly `expected` bytes, growing the
/// output as data arrives. Results and messages are those of zlib's
/// one-call `uncompress` with an output of `expected` bytes.
ErrorCode inflateExactly(const unsigned char *input, uint32_t inputBytes, uint32_t expected, ByteBuffer &output) {
  // `expected` must not be 0, since the output would then have no storage to inflate into;
  // decodeZipBuffer refuses that case beforehand.
  constexpr size_t kFirstOutput = 1 << 16;
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK)
    return ErrorCode(kZipContext, -2, "Zlib error: not enough memory to uncompress buffer");
  // Releases zlib's state on every return below, including the error returns. It is declared only
  // after inflateInit has succeeded.
  struct End {
    z_stream &s;
    ~End() { inflateEnd(&s); }
  } end{stream};
  stream.next_in = const_cast<unsigned char *>(input);
  stream.avail_in = inputBytes;
  // The first size is a guess of four times the input, at least 64 KiB and at most `expected`.
  // With 100000 input bytes and 1000000 expected, the output grows from 400000 to 800000 to
  // 1000000 bytes, so a large declared length costs memory only as data really arrives.
  size_t capacity = std::min<size_t>(expected, std::max<size_t>(kFirstOutput, size_t{inputBytes} * 4));
  for (;;) {
    // Grows only when the output is full and still below `expected`. At full size avail_out
    // becomes 0, and a stream with more data then ends in Z_BUF_ERROR.
    if (stream.total_out == output.size() && output.size() < expected) {
      try {
        output.resize(output.empty() ? capacity : std::min<size_t>(expected, output.size() * 2));
      } catch (const std::bad_alloc &) {
        return ErrorCode(kZipContext, -1, "Uncompressed buffer allocation failure. Cannot allocate: %u bytes.",
                         expected);
      }
    }
    // Set anew on each pass because resize() may have moved the storage; total_out is the offset
    // of the first unwritten byte.
    stream.next_out = output.data() + stream.total_out;
    stream.avail_out = static_cast<uInt>(output.size() - stream.total_out);
    int result = inflate(&stream, Z_NO_FLUSH);
    if (result == Z_STREAM_END)
      break;
    // Z_OK means progress was made. Without progress inflate returns Z_BUF_ERROR, so the loop
    // cannot spin forever.
    if (result == Z_OK)
      continue;
    // Must come before the general Z_BUF_ERROR test: with no output space left the stream is
    // longer than expected, whereas with space left the input has run out.
    if (result == Z_BUF_ERROR && stream.avail_out == 0)
      return ErrorCode(kZipContext, -3, "Zlib error: not enough room in output buffer");
    if (result == Z_MEM_ERROR)
      return ErrorCode(kZipContext, -2, "Zlib error: not enough memory to uncompress buffer");
    if (result == Z_BUF_ERROR || result == Z_DATA_ERROR || result == Z_NEED_DICT) // input ended early, or bad data
      return ErrorCode(kZipContext, -4, "Zlib error: data is corrupted");
    return ErrorCode(kZipContext, -5, "Zlib error: generic error");
  }
  // A stream may end properly yet be shorter than the header declared; that is an error too.
  if (stream.total_out != expected)
    return ErrorCode(kZipContext, -5, "Incorrect number of bytes uncompressed (%u, expected %u)",
                     static_cast<unsigned>(stream.total_out), expected);
  return ErrorCode();
}

} // namespace

// Reads eight hex digits as four bytes, lowest byte first: "10270000" gives 0x2710, or 10000. The
// text must have eight readable characters, and `out` is left untouched on failure.
bool parseHexInt32(const char *text, uint32_t &out) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    int hi = hexDigit(static_cast<unsigned char>(text[2 * i]));
    int lo = hexDigit(static_cast<unsigned char>(text[2 * i + 1]));
    if (hi < 0 || lo < 0)
      return false;
    value |= static_cast<uint32_t>(hi * 16 + lo) << (8 * i);
  }
  out = value;
  return true;
}

// Works out how many text characters follow the 20-character header, from the coded byte count at
// offset 12. Five bytes take 3 * 3 = 9 characters in format 1 and 4 * 2 = 8 in format 2; other
// formats return false.
bool zipPayloadLength(const char *header, int format, int64_t &length) {
  uint32_t coded = 0;
  if (!parseHexInt32(header + 12, coded))
    return false;
  // Widened to 64 bits so that rounding up and multiplying cannot wrap.
  uint64_t c = coded;
  if (format == 1)
    length = static_cast<int64_t>(3 * ((c + 1) / 2));
  else if (format == 2)
    length = static_cast<int64_t>(4 * ((c + 2) / 3));
  else
    return false;
  return true;
}

ErrorCode decodeHexBuffer(ByteBuffer &buffer, int32_t *count) {
  int64_t size = static_cast<int64_t>(buffer.size());
  int64_t start = 0;
  // A counted list is ':' plus eight digits of count plus digit pairs, hence an odd size of at
  // least 9; exactly 9 means no data. Without a count the text is digit pairs alone.
  if (count) {
    if (size % 2 == 0)
      return ErrorCode(kHexContext, -1, "Expecting the size to be odd, but it is even %d", static_cast<int>(size));
    if (size < 9)
      return ErrorCode(kHexContext, -2, "Expecting the size of the data to be more than 9, but got %d",
                       static_cast<int>(size));
    if (buffer[0] != ':')
      return ErrorCode(kHexContext, -3, "Expecting a ':', but found '%c'", buffer[0]);
    uint32_t n = 0;
    if (!parseHexInt32(reinterpret_cast<const char *>(buffer.data() + 1), n))
      return ErrorCode(kHexContext, -4, "Cannot parse the number of elements");
    *count = static_cast<int32_t>(n);
    start = 9;
  } else if (size % 2 != 0) {
    return ErrorCode(kHexContext, -1, "Expecting the size to be even, but it is odd %d", static_cast<int>(size));
  }
  // Writing starts at index 0 and stays behind the digits still to be read, so decoding in place
  // is possible. The buffer is not shrunk: its size remains that of the text, and the caller must
  // work out how many leading bytes are valid.
  int64_t out = 0;
  for (int64_t i = start; i + 1 < size; i += 2) {
    int hi = hexDigit(buffer[i]);
    int lo = hexDigit(buffer[i + 1]);
    if (hi < 0 || lo < 0)
      return ErrorCode(kHexContext, -5, "Cannot parse hex value");
    buffer[out++] = static_cast<unsigned char>(hi * 16 + lo);
  }
  return ErrorCode();
}

// The header holds the tag at 0, the decoded length at 4 and the coded length at 12, eight digits
// each. Format 3 adds an element count at 20, which moves its payload to 28. On failure the buffer
// may already be partly decoded, so its content must not be used.
ErrorCode decodeZipBuffer(ByteBuffer &buffer, int format, int32_t *count) {
  int64_t size = static_cast<int64_t>(buffer.size());
  // Must precede the header reads, which reach up to character 19.
  if (size < 20)
    return ErrorCode(kZipContext, -1, "Not enough data in the buffer expecting %d got %d", 20, static_cast<int>(size));
  const char *text = reinterpret_cast<const char *>(buffer.data());
  uint32_t decodedLength = 0, codedLength = 0;
  if (!parseHexInt32(text + 4, decodedLength))
    return ErrorCode(kZipContext, -1, "Cannot parse decoded length");
  if (!parseHexInt32(text + 12, codedLength))
    return ErrorCode(kZipContext, -1, "Cannot parse coded length");
  int64_t available = size - 20;
  int64_t payloadStart = 20;
  if (format == 1 || format == 2) {
    // Only format 3 stores an element count, so asking for one from the other two is an error.
    if (count)
      return ErrorCode(kZipContext, -1, "Expecting ZIPD format, but found %s!", format == 1 ? "ZIPB" : "ZIPC");
    // Together with the payload offset this keeps the range given to inflate inside the buffer.
    if (codedLength > static_cast<uint64_t>(available))
      return ErrorCode(kZipContext, -1, "Specified coded length is larger than given string buffer");
    if (format == 1) {
      int64_t produced = 0;
      ErrorCode inner = dehexGroups(buffer.data() + 20, available, produced);
      if (inner)
        return ErrorCode::chain(inner, kZipContext, -1, "Failed to dehex input buffer");
    } else {
      int64_t produced = base64DecodeBuffer(buffer.data() + 20, available);
      if (produced < 0)
        return ErrorCode(kZipContext, -1, "Buffer decoding error");
    }
  } else if (format == 3) {
    if (size < 28)
      return ErrorCode(kZipContext, -1, "Not enough data in the buffer expecting %d got %d", 28,
                       static_cast<int>(size));
    if (count) {
      uint32_t n = 0;
      if (!parseHexInt32(text + 20, n))
        return ErrorCode(kZipContext, -1, "Cannot parse number of elements");
      *count = static_cast<int32_t>(n);
    }
    available = size - 28;
    payloadStart = 28;
    if (codedLength > static_cast<uint64_t>(available))
      return ErrorCode(kZipContext, -1, "Specified coded length is larger than given string buffer");
    int64_t produced = base64DecodeBuffer(buffer.data() + 28, available);
    if (produced < 0)
      return ErrorCode(kZipContext, -1, "Buffer decoding error");
  } else {
    return ErrorCode(kZipContext, -1, "Unsupported buffer format");
  }
  // The length limits are tested before any output is allocated. Ten coded bytes, for example, may
  // declare at most 10 * 1032 + 64 = 10384 decoded bytes.
  if (decodedLength >= 0x7FFFFFFFu)
    return ErrorCode(kZipContext, 1, "Decoded uncompressed size is too big %u", decodedLength);
  // The decoded length must be within what that many compressed bytes can
  // inflate to.
  if (decodedLength > static_cast<uint64_t>(codedLength) * kMaxInflateRatio + 64)
    return ErrorCode(kZipContext, -1, "Decoded length %u cannot come from %u compressed bytes", decodedLength,
                     codedLength);
  if (decodedLength == 0)
    return ErrorCode(kZipContext, -1, "Uncompressed buffer allocation failure. Cannot allocate: %u bytes.",
                     decodedLength);
  // Inflating needs separate storage because its input still lies in `buffer`. The swap happens
  // only on success, after which the buffer holds exactly the decoded bytes.
  ByteBuffer output;
  if (ErrorCode error = inflateExactly(buffer.data() + payloadStart, codedLength, decodedLength, output))
    return error;
  buffer.swap(output);
  return ErrorCode();
}

// `decoded` tells how many bytes at the front of the buffer are valid, which for hex text is less
// than the buffer's size. A non-positive length succeeds with an empty buffer and leaves `count`
// unset; each error return leaves the buffer empty and `decoded` at 0.
ErrorCode decodeListBuffer(ByteBuffer &buffer, int32_t length, const SourcePosition &source, int32_t *count,
                           int64_t &decoded) {
  decoded = 0;
  buffer.clear();
  if (length <= 0)
    return ErrorCode();
  buffer.resize(static_cast<size_t>(length));
  if (!source.readText(reinterpret_cast<char *>(buffer.data()), length)) {
    buffer.clear();
    return ErrorCode("ZnUtils::decodeListBuffer", -1, "Cannot read %d characters of coded list text", length);
  }
  if (length >= 4 && std::memcmp(buffer.data(), "ZIP", 3) == 0 &&
      (buffer[3] == 'B' || buffer[3] == 'C' || buffer[3] == 'D')) {
    // Maps the tag's last letter to the format number: 'B' to 1, 'C' to 2, 'D' to 3.
    int format = buffer[3] - 'A';
    uint32_t u = 0;
    // The declared length is read now because decodeZipBuffer replaces the header with the output.
    if (length < 12 || !parseHexInt32(reinterpret_cast<const char *>(buffer.data() + 4), u)) {
      buffer.clear();
      return ErrorCode(kZipContext, -1, "Cannot parse decoded length");
    }
    ErrorCode error = decodeZipBuffer(buffer, format, count);
    if (error) {
      buffer.clear();
      return error;
    }
    decoded = u;
    return ErrorCode();
  }
  ErrorCode error = decodeHexBuffer(buffer, count);
  if (error) {
    buffer.clear();
    return error;
  }
  // Leaves out the ':' and the eight count digits: 17 characters with a count hold (17 - 9) / 2 =
  // 4 bytes.
  decoded = count ? (length - 9) / 2 : length / 2;
  return ErrorCode();
}

// Needs only the first 12 characters of compressed text, whose header states the size; an
// unreadable header gives 0. For other text the size follows from the total length at two
// characters per byte.
int64_t declaredDecodedBytes(const char *head, int64_t headLength, int64_t length) {
  if (headLength >= 4 && std::memcmp(head, "ZIP", 3) == 0 && (head[3] == 'B' || head[3] == 'C' || head[3] == 'D')) {
    uint32_t u = 0;
    return headLength >= 12 && parseHexInt32(head + 4, u) ? u : 0;
  }
  return length / 2;
}

// Divides the declared size by the element size and drops any remainder: 96 hex characters with
// 12-byte elements give 48 / 12 = 4. `elementSize` must not be 0, and unreadable text counts as no
// elements.
int32_t codedElementCount(const SourcePosition &source, int32_t length, int32_t elementSize) {
  if (length <= 0)
    return 0;
  char head[20] = {};
  int32_t n = std::min<int32_t>(length, 20);
  if (!source.readText(head, n))
    return 0;
  return static_cast<int32_t>(declaredDecodedBytes(head, n, length) / elementSize);
}

// Returns the count stored in the text, or -1 when there is none or it cannot be read, which keeps
// it distinct from a stored count of 0.
int32_t codedStringCount(const SourcePosition &source, int32_t length) {
  if (length <= 4)
    return -1;
  char head[28] = {};
  int32_t n = std::min<int32_t>(length, 28);
  if (!source.readText(head, n))
    return -1;
  uint32_t count = 0;
  // The count sits at offset 20 after a ZIPD header and at offset 1 after a ':'; the length tests
  // make sure all eight digits were really read.
  if (std::memcmp(head, "ZIPD", 4) == 0)
    return n >= 28 && parseHexInt32(head + 20, count) ? static_cast<int32_t>(count) : -1;
  if (head[0] == ':')
    return n >= 9 && parseHexInt32(head + 1, count) ? static_cast<int32_t>(count) : -1;
  return -1;
}

} // namespace ZnUtils

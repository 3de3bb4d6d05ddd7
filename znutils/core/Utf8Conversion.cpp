/*
 * Converts text between UTF-8 and UTF-16 and opens files by UTF-8 name. utf8ToUtf16() decodes one
 * sequence at a time and hands those it rejects to the sink's escape(); utf16ToUtf8() joins
 * surrogate pairs and turns escape code points back into single bytes. With a null destination
 * both run the same loop and only count, so a caller can size a buffer, add one for the terminator
 * and call again.
 */
#include "znutils/core/Utf8Conversion.h"

#include "znutils/core/platform/FileSystem.h"

namespace ZnUtils {
namespace {

// Code points from here to +0xFF stand for raw bytes: 0xFF becomes 0x1000FF, the pair 0xDBC0
// 0xDCFF.
constexpr uint32_t kEscapeBase = 0x100000;

// Output of 16-bit units with a capacity; a null buffer only counts.
struct Utf16Sink {
  char16_t *out;
  int32_t capacity;
  int32_t count = 0;

  /// Room for n more units, keeping one for the terminator.
  bool room(int32_t n) const { return !out || count + n < capacity; }
  void put(uint32_t unit) {
    if (out) out[count] = static_cast<char16_t>(unit);
    ++count;
  }
  /// Escapes bytes [begin, end); false when they did not all fit.
  bool escape(const uint8_t *begin, const uint8_t *end) {
    for (const uint8_t *p = begin; p < end; ++p) {
      if (!room(2)) return false;
      put(0xDBC0);
      put(0xDC00 + *p);
    }
    return true;
  }
};

// Each limit is the largest value a shorter sequence can hold: C0 80 decodes to 0 with one
// continuation byte, so it is rejected. Leads 0xFE and 0xFF reach the default.
bool overlong(uint32_t value, int continuation) {
  switch (continuation) {
  case 1: return value <= 127;
  case 2: return value <= 2047;
  case 3: return value <= 65535;
  case 4: return value <= 0x1FFFFF;
  case 5: return value <= 0x3FFFFFF;
  default: return true;
  }
}

} // namespace

int32_t utf8ToUtf16(const char *source, char16_t *destination, int32_t capacity) {
  Utf16Sink sink{destination, capacity};
  if (destination && capacity <= 0) return 0;
  if (!source) {
    if (destination) destination[0] = 0;
    return 0;
  }
  const auto *p = reinterpret_cast<const uint8_t *>(source);
  while (*p) {
    const uint8_t lead = *p;
    if (lead < 0x80) {
      if (!sink.room(1)) break;
      sink.put(lead);
      ++p;
      continue;
    }
    int continuation = 0;
    // Counts the set bits after the top one: 0xE2 gives 2, a stray continuation byte such as 0x82
    // gives 0.
    for (uint8_t bit = 0x40; bit && (lead & bit); bit >>= 1) ++continuation;
    if (continuation == 0) {
      if (!sink.escape(p, p + 1)) break;
      ++p;
      continue;
    }
    const uint8_t *start = p;
    // Payload bits of the lead byte: those below its length marker.
    uint32_t value = continuation >= 6 ? 0 : lead & ((1u << (6 - continuation)) - 1);
    ++p;
    int got = 0;
    // The terminating 0 fails this test, so a cut-off sequence ends at the end of the string.
    while (got < continuation && (*p & 0xC0) == 0x80) {
      value = (value << 6) | (*p & 0x3F);
      ++p;
      ++got;
    }
    // Well-formed sequences for the escape code points are rejected too, or they would convert
    // back to one raw byte. In E2 82 41 the first two bytes are escaped and 41 is read afresh.
    const bool rejected = got < continuation || overlong(value, continuation) ||
                          (value >= kEscapeBase && value <= kEscapeBase + 0xFF) || value > 0x10FFFF;
    if (rejected) {
      if (!sink.escape(start, p)) break;
      continue;
    }
    if (value <= 0xFFFF) {
      if (!sink.room(1)) break;
      sink.put(value);
    } else {
      if (!sink.room(2)) break;
      // U+1F600 leaves 0xF600, which splits into 0x3D and 0x200 and gives 0xD83D 0xDE00.
      value -= 0x10000;
      sink.put(0xD800 + (value >> 10));
      sink.put(0xDC00 + (value & 0x3FF));
    }
  }
  if (destination && sink.count < capacity) destination[sink.count] = 0;
  return sink.count;
}

int32_t utf16ToUtf8(const char16_t *source, char *destination, int32_t capacity) {
  if (destination && capacity <= 0) return 0;
  int32_t count = 0;
  if (source) {
    for (const char16_t *p = source; *p;) {
      uint32_t value = *p++;
      if (value >= 0xD800 && value <= 0xDFFF && *p >= 0xDC00 && *p <= 0xDFFF) {
        value = 0x10000 + ((value - 0xD800) << 10) + (*p - 0xDC00);
        ++p;
      }
      uint8_t bytes[6];
      int length = 0;
      if (value >= kEscapeBase && value <= kEscapeBase + 0xFF) {
        bytes[length++] = static_cast<uint8_t>(value - kEscapeBase);
      } else if (value < 0x80) {
        bytes[length++] = static_cast<uint8_t>(value);
      } else {
        // Shortest form: lead byte plus 1 to 5 continuation bytes.
        int continuation = value < 0x800 ? 1 : value < 0x10000 ? 2 : value < 0x200000 ? 3
                         : value < 0x4000000 ? 4 : 5;
        // Fills from the back, six bits at a time: U+20AC gives AC, then 82, and the remaining 2
        // joins the marker 0xE0 as E2.
        for (int i = continuation; i > 0; --i) {
          bytes[i] = static_cast<uint8_t>(0x80 | (value & 0x3F));
          value >>= 6;
        }
        const uint8_t marker = static_cast<uint8_t>(0xFF00 >> (continuation + 1));
        bytes[0] = static_cast<uint8_t>(marker | value);
        length = continuation + 1;
      }
      // A sequence goes in whole or not at all, and one byte stays free for the terminator.
      if (destination && count + length >= capacity) break;
      for (int i = 0; i < length; ++i) {
        if (destination) destination[count] = static_cast<char>(bytes[i]);
        ++count;
      }
    }
  }
  if (destination && count < capacity) destination[count] = '\0';
  return count;
}

FILE *fopenUtf8(const char *name, const char *mode) {
  if (!name || !mode) return nullptr;
  return std::fopen(Platform::systemPath(name).c_str(), mode);
}

} // namespace ZnUtils

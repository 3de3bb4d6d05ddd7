// Radiance RGBE entries of the format table, read through the utility file
// and buffered streams. Decoding problems are also printed on stderr.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "znutils/core/CLocale.h"
#include "znutils/core/PBufferedStream.h"
#include "znutils/core/PFileStream.h"
#include "znutils/core/platform/System.h"
#include "znutils/imageio/ImageLoaders.h"
#include "znutils/imageio/detail/LoaderSupport.h"

namespace ZnUtils {

namespace {

struct RgbeHeaderInfo {
  uint32_t validFields = 0; ///< bit 0 program type, bit 1 gamma, bit 2 exposure
  char programType[16] = {};
  float gamma = 1.0f;
  float exposure = 1.0f;
};

// Scale for each exponent byte: 2^(e - 136), a bias of 128 plus 8 because colour bytes count
// 256ths. Colour 128 with exponent 129 gives 128 * 2^-7 = 1.0. Entry 0 makes pixels with exponent
// 0 black.
struct RgbeExponentTable {
  float entry[256];
  RgbeExponentTable() {
    entry[0] = 0.0f;
    for (int e = 1; e < 256; ++e)
      entry[e] = std::ldexp(1.0f, e - 136);
  }
};
const RgbeExponentTable rgbeExponentTable;

/// A failed read, reported as perror does; a read that failed without a
/// system error (the error is cleared when a load starts) met the end of the data.
void rgbeReadError() {
  if (Platform::lastSystemError() == 0)
    std::fputs("RGBE read error: unexpected end of file\n", stderr);
  else
    std::perror("RGBE read error");
}
int rgbeFormatError(const char *what) {
  std::fprintf(stderr, "RGBE bad file format: %s\n", what);
  return -1;
}

void sendRgbe(ImageSink &sink, int32_t x, int32_t y, const uint8_t *rgbe) {
  const float t = rgbeExponentTable.entry[rgbe[3]];
  const float rgba[4] = {rgbe[0] * t, rgbe[1] * t, rgbe[2] * t, 1.0f};
  sink.setPixelFloat(x, y, rgba);
}

/// One line of at most 126 characters into a 128-byte buffer, or null.
char *readRgbeLine(char *buffer, PStream &stream) {
  int n = 0;
  // Stopping at 126 leaves room for the terminator; a longer line is split, and the next call
  // returns its remainder.
  while (n < 126) {
    char c;
    if (stream.ReadBuffer(&c, 1))
      return nullptr;
    buffer[n++] = c;
    if (c == '\n')
      break;
    if (c == '\r') {
      char next;
      if (!stream.ReadBuffer(&next, 1) && next != '\n')
        stream.SeekOff(-1);
      break;
    }
  }
  buffer[n] = '\0';
  return buffer;
}

// Reads the optional "#?" line, variable lines up to a blank one, then the size line. Returns 0,
// or -1 after printing the reason. A null header skips storing the variables.
int readRgbeHeader(PStream &stream, int32_t &width, int32_t &height, RgbeHeaderInfo *header) {
  if (header)
    *header = RgbeHeaderInfo{};
  char line[128];
  if (!readRgbeLine(line, stream)) {
    rgbeReadError();
    return -1;
  }
  if (line[0] == '#' && line[1] == '?') {
    if (header) {
      header->validFields |= 1;
      int i = 0;
      for (const char *p = line + 2; i < 15 && *p && !std::strchr(" \t\n\v\f\r", *p); ++p)
        header->programType[i++] = *p;
      header->programType[i] = '\0';
    }
    if (!readRgbeLine(line, stream)) {
      rgbeReadError();
      return -1;
    }
  }
  while (line[0] != '\n') {
    if (line[0] == '\0')
      return rgbeFormatError("no FORMAT specifier found");
    float value;
    // %g follows the locale's decimal point: where that is a comma, "GAMMA=2.2" would be read as
    // 2.
    const CLocaleScope c;
    if (header && std::sscanf(line, "GAMMA=%g", &value) == 1) {
      header->validFields |= 2;
      header->gamma = value;
    } else if (header && std::sscanf(line, "EXPOSURE=%g", &value) == 1) {
      header->validFields |= 4;
      header->exposure = value;
    }
    if (!readRgbeLine(line, stream)) {
      rgbeReadError();
      return -1;
    }
  }
  if (!readRgbeLine(line, stream)) {
    rgbeReadError();
    return -1;
  }
  char s1, s2;
  // Both patterns store the first number in height, the count of scan lines, and the second in
  // width: "-Y 480 +X 640" gives height 480 and width 640.
  if (std::sscanf(line, "%cY %d %cX %d", &s1, &height, &s2, &width) != 4 &&
      std::sscanf(line, "%cX %d %cY %d", &s1, &height, &s2, &width) != 4)
    return rgbeFormatError("missing image size specifier");
  return 0;
}

// Reads uncompressed 4-byte pixels from (firstX, firstY) to the end of the image. firstX applies
// to the first row only, so a caller that has already consumed a pixel can resume after it.
int readRgbeFlat(PStream &stream, ImageSink &sink, int32_t firstX, int32_t firstY, int32_t width,
                 int32_t height) {
  for (int32_t y = firstY; y < height; ++y) {
    for (int32_t x = y == firstY ? firstX : 0; x < width; ++x) {
      uint8_t rgbe[4];
      if (stream.ReadBuffer(rgbe, 4)) {
        rgbeReadError();
        return -1;
      }
      sendRgbe(sink, x, y, rgbe);
    }
  }
  return 0;
}

int readRgbePixels(PStream &stream, ImageSink &sink, int32_t width, int32_t height) {
  // Run-length lines store the width in 15 bits, hence the upper limit; widths outside this range
  // are read flat.
  if (width < 8 || width > 32767)
    return readRgbeFlat(stream, sink, 0, 0, width, height);
  std::vector<uint8_t> buffer;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t rgbe[4];
    if (stream.ReadBuffer(rgbe, 4)) {
      rgbeReadError();
      return -1;
    }
    // Without a run-length marker, these four bytes are already the pixel at x = 0. The rest of
    // the image is then read flat from x = 1, with no marker test on later lines.
    if (rgbe[0] != 2 || rgbe[1] != 2 || (rgbe[2] & 0x80)) {
      sendRgbe(sink, 0, y, rgbe);
      return readRgbeFlat(stream, sink, 1, y, width, height);
    }
    // The width is stored high byte first: bytes 2 and 128 mean 2 * 256 + 128 = 640.
    if (rgbe[2] * 256 + rgbe[3] != width)
      return rgbeFormatError("wrong scanline width");
    if (buffer.empty()) {
      try {
        buffer.resize(size_t(width) * 4);
      } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "RGBE error: %s\n", "unable to allocate buffer space");
        return -1;
      }
    }
    // Components arrive one after another, so each fills its own width-sized part of buffer: at
    // width 640 they start at 0, 640, 1280 and 1920.
    for (int k = 0; k < 4; ++k) {
      uint8_t *out = buffer.data() + size_t(k) * size_t(width);
      int32_t done = 0;
      while (done < width) {
        uint8_t pair[2];
        if (stream.ReadBuffer(pair, 2)) {
          rgbeReadError();
          return -1;
        }
        // A count above 128 repeats one value, so 131 and 7 give three 7s; lower counts introduce
        // literal bytes. A zero run would never advance done, and an overlong one would write into
        // the next component or past the buffer.
        const int32_t run = pair[0] > 128 ? pair[0] - 128 : pair[0];
        if (run == 0 || run > width - done)
          return rgbeFormatError("bad scanline data");
        if (pair[0] > 128) {
          std::memset(out + done, pair[1], size_t(run));
        } else {
          out[done] = pair[1];
          if (run > 1 && stream.ReadBuffer(out + done + 1, run - 1)) {
            rgbeReadError();
            return -1;
          }
        }
        done += run;
      }
    }
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t pixel[4] = {buffer[size_t(x)], buffer[size_t(width + x)],
                                buffer[size_t(2 * width + x)], buffer[size_t(3 * width + x)]};
      sendRgbe(sink, x, y, pixel);
    }
  }
  return 0;
}

/// Smallest number of pixel bytes a valid file of this size can hold.
int64_t minimumRgbeBytes(int64_t width, int64_t height) {
  // At width 640 the run-length bound is 6 runs per component, 4 + 8 * 6 = 52 bytes a line. Flat
  // lines of that width take 2560, so the bound holds for them too.
  if (width < 8 || width > 32767)
    return 4 * width * height;
  // Run-length scan lines: a 4-byte marker, per component runs of at most
  // 127 values in 2 bytes each.
  return height * (4 + 4 * 2 * ((width + 126) / 127));
}

// file is declared first so that it is destroyed after buffered, which is initialised with its
// address.
struct HdrStreams {
  PFileStream file;
  PBufferedStream buffered;
};

ErrorCode openHdr(const char *path, const char *context, HdrStreams &s) {
  ErrorCode error = s.file.OpenFile(path, PFileStream::kGenericRead, PFileStream::kShareRead, 0);
  if (error) {
    error.push(context, kImageCannotOpen, "Failed to open file %s", path ? path : "");
    return error;
  }
  s.buffered.init(PBufferedStream::kModeRead, &s.file, 65536);
  return {};
}

void fillHdrInfo(ImageInfo &info, int32_t width, int32_t height) {
  info.width = width;
  info.height = height;
  info.bitsPerPixel = 32;
  info.channels = 4;
  info.bytesPerPixel = 16;
}

} // namespace

ErrorCode LoadHDRFile(const char *path, ImageSink *sink, ImageInfo *info) {
  HdrStreams s;
  if (ErrorCode error = openHdr(path, "LoadHDRFile", s))
    return error;
  return LoadHDRStream(s.buffered, sink, info);
}

// info is optional and is filled before the size checks, so it may hold the dimensions even when
// loading fails; sink is required.
ErrorCode LoadHDRStream(PStream &stream, ImageSink *sink, ImageInfo *info) {
  if (!sink)
    return detail::imageError(kImageNoMemory);
  Platform::setLastSystemError(0);
  int32_t width = 0, height = 0;
  if (readRgbeHeader(stream, width, height, nullptr) < 0)
    return detail::imageError(kImageFormatError);
  if (info)
    fillHdrInfo(*info, width, height);
  if (const int32_t sizeError = detail::checkImageSize(width, height))
    return detail::imageError(sizeError);
  // Checked before the sink is sized, so a short file claiming a huge image is refused early. A
  // negative size or position skips the test.
  const int64_t size = stream.getSize(), position = stream.getPosition();
  // A file too short for its pixels fails as its first short read would.
  if (size >= 0 && position >= 0 && size - position < minimumRgbeBytes(width, height)) {
    Platform::setLastSystemError(0);
    rgbeReadError();
    return detail::imageError(kImageReadError);
  }
  sink->setSize(width, height);
  if (!sink->isValid())
    return detail::imageError(kImageNoMemory);
  if (readRgbePixels(stream, *sink, width, height) < 0)
    return detail::imageError(kImageReadError);
  return detail::imageError(detail::sinkResult(*sink));
}

ErrorCode LoadHDRHeader(const char *path, ImageInfo *info) {
  HdrStreams s;
  if (ErrorCode error = openHdr(path, "LoadHDRHeader", s))
    return error;
  return LoadHDRStreamHeader(s.buffered, info);
}

// Leaves info untouched on failure. A malformed header returns kImageReadError here, where
// LoadHDRStream returns kImageFormatError; the dimensions do not go through checkImageSize.
ErrorCode LoadHDRStreamHeader(PStream &stream, ImageInfo *info) {
  if (!info)
    return detail::imageError(kImageInternalError);
  Platform::setLastSystemError(0);
  int32_t width = 0, height = 0;
  RgbeHeaderInfo header;
  if (readRgbeHeader(stream, width, height, &header) < 0)
    return detail::imageError(kImageReadError);
  fillHdrInfo(*info, width, height);
  return {};
}

} // namespace ZnUtils

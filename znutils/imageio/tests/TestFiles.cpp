/*
 * Builds the fixtures and reference pixels the image loaders are tested against. External programs
 * run through the shell, and their results come back as standard output or as files in one scratch
 * folder. PNG files are made by nesting strings: a deflated stream goes into a chunk, and chunks
 * go behind a signature. Deep OpenEXR files go through the library itself. The pixel readers
 * report failure as an empty vector, which the comparison turns into an infinite difference for a
 * sink that has pixels.
 */
#include "TestFiles.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfDeepFrameBuffer.h>
#include <OpenEXR/ImfDeepScanLineOutputFile.h>
#include <OpenEXR/ImfDeepTiledOutputFile.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfPartType.h>
#include <OpenEXR/ImfStringAttribute.h>
#include <OpenEXR/ImfTileDescription.h>
#include <zlib.h>

#include "znutils/testing/TempDir.h"

namespace ZnUtils::test {

// The function-local static creates the folder on the first call; later calls in the same process
// share it.
const std::string &scratchDir() {
  static const ZnTest::TempDir dir("znimageio");
  return dir.path();
}

std::string scratchPath(const std::string &name) { return scratchDir() + "/" + name; }

std::string truncatedCopy(const std::string &path, size_t n, const std::string &name) {
  return ZnTest::truncatedCopy(path, n, scratchPath(name));
}

bool haveTool(const char *name) {
  return run(std::string("command -v ") + name + " >/dev/null 2>&1");
}

bool run(const std::string &command) { return std::system(command.c_str()) == 0; }

std::string capture(const std::string &command) {
  std::string out;
  // The deleter closes the pipe on every return path. The exit status from pclose is dropped, so a
  // failed command shows only through what it printed.
  std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe)
    return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
    out.append(buffer, n);
  return out;
}

std::vector<uint8_t> magickRgba8(const std::string &path, int32_t &width, int32_t &height,
                                 const std::string &readOptions) {
  // "[0]" selects the first image of a multi-image file. The single quotes keep the shell from
  // expanding the brackets, so the path itself must not contain a single quote.
  const std::string size = capture("convert '" + path + "[0]' -format '%w %h' info:- 2>/dev/null");
  if (std::sscanf(size.c_str(), "%d %d", &width, &height) != 2)
    return {};
  const std::string raw = scratchPath("magick.rgba");
  if (!run("convert '" + path + "[0]' " + readOptions + " -depth 8 rgba:'" + raw + "' 2>/dev/null"))
    return {};
  std::vector<uint8_t> pixels = readFile(raw);
  // Raw RGBA has no header, so the byte count is the only check: a 3 x 2 image must give exactly
  // 24 bytes.
  if (pixels.size() != size_t(width) * size_t(height) * 4)
    return {};
  return pixels;
}

std::vector<uint8_t> readPnm(const std::string &path, int32_t &width, int32_t &height,
                             int32_t &channels) {
  std::vector<uint8_t> bytes = readFile(path);
  int maxValue = 0, consumed = 0;
  char magic[3] = {};
  // %n stores the characters consumed but is not counted in the result, hence 4. A header with a
  // "#" comment line does not match and gives an empty result.
  if (bytes.size() < 16 ||
      std::sscanf(reinterpret_cast<const char *>(bytes.data()), "%2s %d %d %d%n", magic, &width,
                  &height, &maxValue, &consumed) != 4 ||
      maxValue != 255)
    return {};
  channels = std::strcmp(magic, "P6") == 0 ? 3 : std::strcmp(magic, "P5") == 0 ? 1 : 0;
  // One whitespace byte separates the header from the pixels: for "P6\n4 2\n255\n" consumed is 10,
  // so pixels start at 11 and take 4 * 2 * 3 = 24 bytes.
  const size_t start = size_t(consumed) + 1, size = size_t(width) * size_t(height) * size_t(channels);
  if (!channels || bytes.size() < start + size)
    return {};
  return {bytes.begin() + std::ptrdiff_t(start), bytes.begin() + std::ptrdiff_t(start + size)};
}

double maxDifference(const MemoryImageSink &sink, const std::vector<uint8_t> &reference,
                     int32_t channels) {
  // Infinity makes a size mismatch fail whatever tolerance the caller allows.
  if (reference.size() != size_t(sink.width()) * size_t(sink.height()) * size_t(channels))
    return INFINITY;
  double worst = 0.0;
  for (int32_t y = 0; y < sink.height(); ++y)
    for (int32_t x = 0; x < sink.width(); ++x) {
      const uint8_t *r = &reference[(size_t(y) * size_t(sink.width()) + size_t(x)) * size_t(channels)];
      const float *p = sink.pixel(x, y);
      double expected[4];
      if (channels == 1)
        expected[0] = expected[1] = expected[2] = r[0] / 255.0, expected[3] = 1.0;
      else
        for (int c = 0; c < 4; ++c)
          expected[c] = c < channels ? r[c] / 255.0 : 1.0;
      for (int c = 0; c < 4; ++c)
        worst = std::max(worst, std::fabs(double(p[c]) - expected[c]));
    }
  return worst;
}

std::string zlibBytes(const std::string &raw, bool finish) {
  z_stream zs{};
  deflateInit(&zs, 9);
  // deflate is called only once below, so the whole output must fit in this buffer.
  std::string out(deflateBound(&zs, uLong(raw.size())) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(raw.data()));
  zs.avail_in = uInt(raw.size());
  zs.next_out = reinterpret_cast<Bytef *>(out.data());
  zs.avail_out = uInt(out.size());
  // A sync flush emits all the input so far but no final block or checksum, so a decoder gets the
  // rows and then runs out of data.
  deflate(&zs, finish ? Z_FINISH : Z_SYNC_FLUSH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

std::string pngChunk(const char *type, const std::string &data) {
  // The checksum covers type and data, while the length field counts the data alone.
  const std::string typed = std::string(type, 4) + data;
  Bytes chunk;
  chunk.be32(uint32_t(data.size())).raw(typed);
  chunk.be32(uint32_t(crc32(0, reinterpret_cast<const Bytef *>(typed.data()), uInt(typed.size()))));
  return chunk.str();
}

Bytes pngFile(uint32_t width, uint32_t height, uint8_t bits, uint8_t colorType, const std::string &idat,
              size_t pad, bool end, const std::string &chunks, bool interlaced) {
  Bytes png;
  png.raw({0x89, 'P', 'N', 'G', 13, 10, 26, 10});
  Bytes ihdr;
  ihdr.be32(width).be32(height).raw({bits, colorType, 0, 0, uint8_t(interlaced ? 1 : 0)});
  png.raw(pngChunk("IHDR", ihdr.str())).raw(chunks);
  if (!idat.empty())
    png.raw(pngChunk("IDAT", idat));
  // The keyword's terminating zero is added as a counted string because a literal would end there.
  // With the 12 bytes of chunk framing, a pad of 40000 adds 40020 bytes.
  if (pad)
    png.raw(pngChunk("tEXt", "Comment" + std::string(1, '\0') + std::string(pad, 'x')));
  if (end)
    png.raw(pngChunk("IEND", ""));
  return png;
}

std::string describe(const ErrorCode &error) {
  if (!error)
    return "ok";
  return std::to_string(error.getCode()) + "|" + error.getText().c_str();
}

void writeDeepExr(const std::string &path, bool tiled, int width, int height, int compression,
                  uint32_t (*count)(int x, int y), float (*value)(char channel, int k), int mostSamples,
                  const std::map<std::string, std::string> &strings) {
  const char kChannels[] = "ABGRZ";
  Imf::Header header(width, height);
  for (const auto &[name, text] : strings)
    header.insert(name, Imf::StringAttribute(text));
  header.compression() = Imf::Compression(compression);
  for (const char *c = kChannels; *c; ++c)
    header.channels().insert(std::string(1, *c), Imf::Channel(Imf::FLOAT));
  header.setType(tiled ? Imf::DEEPTILE : Imf::DEEPSCANLINE);
  if (tiled)
    header.setTileDescription(Imf::TileDescription(4, 4));
  std::vector<uint32_t> counts(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      counts[size_t(y) * size_t(width) + size_t(x)] = count(x, y);
  // Every pixel's samples of a channel are the same values: one array each.
  std::vector<std::vector<float>> samples;
  // One pointer per pixel, all to the channel's single array, so count(x, y) must not exceed
  // mostSamples. When the outer vectors grow, the inner ones are moved and keep their buffers, so
  // addresses already put in the frame stay valid.
  std::vector<std::vector<float *>> pointers;
  Imf::DeepFrameBuffer frame;
  frame.insertSampleCountSlice(Imf::Slice(Imf::UINT, reinterpret_cast<char *>(counts.data()), sizeof(uint32_t),
                                          sizeof(uint32_t) * size_t(width)));
  for (const char *c = kChannels; *c; ++c) {
    samples.emplace_back(size_t(mostSamples));
    for (int k = 0; k < mostSamples; ++k)
      samples.back()[size_t(k)] = value(*c, k);
    pointers.emplace_back(counts.size(), samples.back().data());
    frame.insert(std::string(1, *c),
                 Imf::DeepSlice(Imf::FLOAT, reinterpret_cast<char *>(pointers.back().data()), sizeof(float *),
                                sizeof(float *) * size_t(width), sizeof(float)));
  }
  if (tiled) {
    Imf::DeepTiledOutputFile out(path.c_str(), header);
    out.setFrameBuffer(frame);
    // Tile ranges are inclusive: a 6 x 5 image has 2 x 2 tiles, written as 0 to 1 each way.
    out.writeTiles(0, out.numXTiles() - 1, 0, out.numYTiles() - 1);
  } else {
    Imf::DeepScanLineOutputFile out(path.c_str(), header);
    out.setFrameBuffer(frame);
    out.writePixels(height);
  }
}

} // namespace ZnUtils::test

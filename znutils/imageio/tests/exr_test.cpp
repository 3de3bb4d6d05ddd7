// OpenEXR loader on files written through the OpenEXR library in the test.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfCompression.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfRgbaFile.h>
#include <OpenEXR/ImfTiledOutputFile.h>
#include <OpenEXR/ImfStringAttribute.h>
#include <OpenEXR/ImfIntAttribute.h>
#include <gtest/gtest.h>

#include "TestFiles.h"
#include "znutils/core/CLocale.h"
#include "znutils/core/PMemoryStream.h"
#include "znutils/imageio/EXRInputStream.h"
#include "znutils/imageio/ExrHashAttributes.h"
#include "znutils/imageio/ImageLoaders.h"
#include "znutils/imageio/detail/ExrRowChunks.h"

using namespace ZnUtils;
using namespace ZnUtils::test;

namespace {

/// Writes a file whose channel c holds value(c, x, y) at data-window pixel
/// (x, y) counted from the window's corner.
std::string writeExr(const std::string &name, const std::vector<std::string> &channels,
                     Imf::PixelType type, float (*value)(int channel, int x, int y),
                     Imath::Box2i dataWindow = Imath::Box2i({0, 0}, {4, 2}),
                     const std::map<std::string, std::string> &strings = {},
                     Imf::Compression compression = Imf::ZIP_COMPRESSION) {
  const std::string path = scratchPath(name);
  const int width = dataWindow.max.x - dataWindow.min.x + 1;
  const int height = dataWindow.max.y - dataWindow.min.y + 1;
  // The display window stays at 10 x 10 from the origin whatever the data window is, so a loader
  // that mixes up the two rectangles shows up in the window test.
  Imf::Header header(Imath::Box2i({0, 0}, {9, 9}), dataWindow);
  header.compression() = compression;
  for (const auto &[key, text] : strings)
    header.insert(key, Imf::StringAttribute(text));
  // Half channels are written from half samples.
  const size_t sampleSize = type == Imf::HALF ? sizeof(Imath::half) : sizeof(float);
  // One plane per channel, all allocated before the loop. The frame buffer holds bare pointers
  // into these planes, so they must neither move nor be freed until writePixels has run.
  std::vector<std::vector<char>> planes(channels.size(),
                                        std::vector<char>(size_t(width * height) * sampleSize));
  Imf::FrameBuffer frame;
  for (size_t c = 0; c < channels.size(); ++c) {
    header.channels().insert(channels[c], Imf::Channel(type));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const float v = value(int(c), x, y);
        char *at = planes[c].data() + size_t(y * width + x) * sampleSize;
        if (type == Imf::HALF) {
          const Imath::half h(v);
          std::memcpy(at, &h, sizeof h);
        } else {
          std::memcpy(at, &v, sizeof v);
        }
      }
    // OpenEXR finds a sample at base + x * xStride + y * yStride with absolute data-window
    // coordinates, so the base has to be moved back by the window's corner. For the window (-3, 7)
    // to (2, 9) with float samples that is (7 * 6 - 3) * 4 = 156 bytes.
    const ptrdiff_t shift = (ptrdiff_t(dataWindow.min.y) * width + dataWindow.min.x) * ptrdiff_t(sampleSize);
    // The shifted base can lie outside the plane, where pointer arithmetic is undefined in C++, so
    // the subtraction is done on an integer.
    char *base = reinterpret_cast<char *>(reinterpret_cast<intptr_t>(planes[c].data()) - shift);
    frame.insert(channels[c], Imf::Slice(type, base, sampleSize, sampleSize * size_t(width)));
  }
  // The output file takes its channel list from the header at construction, so the channels must
  // be inserted before this line. Its destructor finishes the file when the function returns,
  // before the caller opens the path.
  Imf::OutputFile out(path.c_str(), header);
  out.setFrameBuffer(frame);
  out.writePixels(height);
  return path;
}

/// A tiled RGBA half file of `window` in tiles of tileX x tileY, every
/// sample 0.5.
std::string writeTiledExr(const std::string &name, const Imath::Box2i &window, int tileX, int tileY,
                          Imf::Compression compression) {
  const std::string path = scratchPath(name);
  Imf::Header header(window, window);
  header.compression() = compression;
  header.setTileDescription(Imf::TileDescription(tileX, tileY));
  const int width = window.max.x - window.min.x + 1, height = window.max.y - window.min.y + 1;
  // All four channels read this one buffer, which works because every sample has the same value,
  // and 0.5 is exact in half precision. The base is not shifted as in writeExr, so the window has
  // to start at (0, 0).
  std::vector<Imath::half> samples(size_t(width * height), Imath::half(0.5f));
  Imf::FrameBuffer frame;
  for (const char *channel : {"A", "B", "G", "R"}) {
    header.channels().insert(channel, Imf::Channel(Imf::HALF));
    frame.insert(channel, Imf::Slice(Imf::HALF, reinterpret_cast<char *>(samples.data()), sizeof(Imath::half),
                                     sizeof(Imath::half) * size_t(width)));
  }
  Imf::TiledOutputFile out(path.c_str(), header);
  out.setFrameBuffer(frame);
  // Tile ranges are inclusive, hence the - 1. A window of 9 x 7 with tiles of 1024 x 1024 gives
  // one tile, index 0 to 0 in both directions.
  out.writeTiles(0, out.numXTiles() - 1, 0, out.numYTiles() - 1);
  return path;
}

// The results are multiples of 1/8 and small enough to be exact in half as well as in float, so
// tests can compare with EXPECT_EQ after either storage type. At one pixel, neighbouring channels
// differ by 0.25, which exposes swapped channels: ramp(2, 5, 2) = 0.75 + 0.625 - 1 = 0.375.
float ramp(int c, int x, int y) { return 0.25f * float(c + 1) + 0.125f * float(x) - 0.5f * float(y); }

} // namespace

TEST(ExrLoader, ChannelSetsChooseColourOrLuminanceMode) {
  struct Row {
    const char *name;
    std::vector<std::string> channels;
    Imf::PixelType type;
    int32_t infoChannels, bits;
    // Which written channel feeds red, green, blue, alpha (-1: the fill).
    int source[4];
  };
  // The source entries are indices into the channel list of the same row: in {"A", "B", "G", "R"}
  // red is number 3, so red, green, blue, alpha read {3, 2, 1, 0}. "rg.exr" reports three channels
  // and 3 * 16 = 48 bits although it stores two, and a lone R spreads over all colours like Y.
  // Lower-case names are accepted as three channels but feed nothing, so their pixels are 0, 0, 0,
  // 1.
  const Row rows[] = {
      {"rgba-half.exr", {"A", "B", "G", "R"}, Imf::HALF, 4, 64, {3, 2, 1, 0}},
      {"rgba-float.exr", {"A", "B", "G", "R"}, Imf::FLOAT, 4, 128, {3, 2, 1, 0}},
      {"rgb.exr", {"B", "G", "R"}, Imf::FLOAT, 3, 96, {2, 1, 0, -1}},
      {"rg.exr", {"G", "R"}, Imf::HALF, 3, 48, {1, 0, -1, -1}},
      {"y.exr", {"Y"}, Imf::HALF, 1, 16, {0, 0, 0, -1}},
      {"ya.exr", {"A", "Y"}, Imf::FLOAT, 2, 64, {1, 1, 1, 0}},
      {"r-only.exr", {"R"}, Imf::FLOAT, 1, 32, {0, 0, 0, -1}},
      {"lower.exr", {"b", "g", "r"}, Imf::HALF, 3, 48, {-1, -1, -1, -1}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = writeExr(row.name, row.channels, row.type, ramp);
    MemoryImageSink sink;
    ImageInfo info;
    ASSERT_EQ(describe(LoadEXRFile(path.c_str(), &sink, &info)), "ok");
    EXPECT_EQ(info.channels, row.infoChannels);
    EXPECT_EQ(info.bitsPerPixel, row.bits);
    // The default data window (0, 0) to (4, 2) is inclusive, so it holds 5 x 3 = 15 pixels, and
    // each must be written once.
    EXPECT_EQ(sink.floatWrites(), 15);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x)
        for (int c = 0; c < 4; ++c) {
          // A missing colour is filled with 0 and a missing alpha with 1, so an image without
          // alpha comes out opaque.
          const float expected = row.source[c] < 0 ? (c == 3 ? 1.0f : 0.0f) : ramp(row.source[c], x, y);
          EXPECT_EQ(sink.pixel(x, y)[c], expected) << x << "," << y << " channel " << c;
        }
    // The header reader has to report the same channel count as the full load, so a caller can
    // rely on it before decoding any pixels.
    ImageInfo header;
    ASSERT_FALSE(LoadEXRHeader(path.c_str(), &header));
    EXPECT_EQ(header.channels, row.infoChannels);
    EXPECT_EQ(header.reserved, 0);
  }
}

TEST(ExrLoader, FilesWithoutAChannelItReadsAreRefusedNamingTheirChannels) {
  struct Row {
    const char *name;
    std::vector<std::string> channels;
    const char *message;
  } rows[] = {
      {"layer.exr", {"Layer 1.B", "Layer 1.G", "Layer 1.R"},
       "OpenEXR error: no channel named R, G, B, A or Y (the file has \"Layer 1.B\", \"Layer 1.G\", \"Layer 1.R\")"},
      {"many.exr", {"a.R", "b.R", "c.R", "d.R", "e.R", "f.R"},
       "(the file has \"a.R\", \"b.R\", \"c.R\", \"d.R\", ...)"},
  };
  // The second row has six channels but its message quotes four names and then "...", so the list
  // in the error stays bounded however many channels a file has.
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = writeExr(row.name, row.channels, Imf::HALF, ramp);
    MemoryImageSink sink;
    ImageInfo info;
    const ErrorCode error = LoadEXRFile(path.c_str(), &sink, &info);
    ASSERT_TRUE(error);
    EXPECT_EQ(error.getCode(), 2);
    // The text is searched for rather than compared whole, because the row for "many.exr" gives
    // just the end of the message.
    EXPECT_NE(describe(error).find(row.message), std::string::npos) << describe(error);
    // The info is filled even though the load fails: 5 is the width of the default data window, so
    // the size must be stored before the channels are refused.
    EXPECT_EQ(info.width, 5);
  }
  // One channel of a role, alpha alone included, is enough.
  const std::string alpha = writeExr("alpha-and-layer.exr", {"A", "Layer 1.R"}, Imf::HALF, ramp);
  MemoryImageSink sink;
  EXPECT_EQ(describe(LoadEXRFile(alpha.c_str(), &sink, nullptr)), "ok");
}

TEST(ExrLoader, DataWindowOriginMapsToSinkCornerAndStaysInInfo) {
  // Both corners are inclusive: x from -3 to 2 is 6 columns and y from 7 to 9 is 3 rows. A
  // negative x and a positive y catch a sign error on either axis.
  const Imath::Box2i window({-3, 7}, {2, 9});
  const std::string path = writeExr("window.exr", {"B", "G", "R"}, Imf::FLOAT, ramp, window);
  MemoryImageSink sink;
  ImageInfo info;
  ASSERT_EQ(describe(LoadEXRFile(path.c_str(), &sink, &info)), "ok");
  EXPECT_EQ(sink.width(), 6);
  EXPECT_EQ(sink.height(), 3);
  EXPECT_EQ(info.dataX, -3);
  EXPECT_EQ(info.dataY, 7);
  EXPECT_EQ(info.dataWidth, 6);
  EXPECT_EQ(info.dataHeight, 3);
  EXPECT_EQ(info.displayX, 0);
  EXPECT_EQ(info.displayWidth, 10);
  EXPECT_EQ(info.displayHeight, 10);
  // The channels were written as B, G, R, so red is ramp channel 2 and blue channel 0. ramp counts
  // from the window's corner, as the sink does, so file pixel (-3, 7) is (0, 0) on both sides. The
  // last corner's blue is 0.25 + 0.625 - 1 = -0.125, so negative values must pass unclamped.
  EXPECT_EQ(sink.pixel(0, 0)[0], ramp(2, 0, 0));
  EXPECT_EQ(sink.pixel(5, 2)[2], ramp(0, 5, 2));
}

TEST(ExrLoader, PixelsHoldingNanArriveAsTransparentBlack) {
  // x = 1: a NaN; x = 3: infinities of both signs, whose sum is NaN too;
  // x = 4: one infinity, which stays.
  const std::string path = writeExr("nan.exr", {"A", "B", "G", "R"}, Imf::FLOAT, [](int c, int x, int) {
    // c follows the channel list: 0 is A, 1 is B, 2 is G, 3 is R. Column 1 thus has a NaN in blue,
    // column 3 an infinite alpha with a negative infinite green, and column 4 an infinite alpha
    // alone.
    if (x == 1 && c == 1)
      return NAN;
    if ((x == 3 || x == 4) && c == 0)
      return INFINITY;
    return x == 3 && c == 2 ? -INFINITY : 0.5f;
  });
  MemoryImageSink sink;
  ASSERT_FALSE(LoadEXRFile(path.c_str(), &sink, nullptr));
  // Column 2 lies between two cleared pixels and must keep its 0.5, which shows that the clearing
  // works on single pixels and does not spread along the row.
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(sink.pixel(1, 0)[c], 0.0f);
    EXPECT_EQ(sink.pixel(2, 0)[c], 0.5f);
    EXPECT_EQ(sink.pixel(3, 0)[c], 0.0f);
  }
  int infinities = 0;
  for (int c = 0; c < 4; ++c)
    infinities += std::isinf(sink.pixel(4, 0)[c]) ? 1 : 0;
  EXPECT_EQ(infinities, 1);
}

TEST(ExrLoader, AttributeReaderLooksAtCommentsThenTheKnownNames) {
  const std::vector<std::string> rgb = {"B", "G", "R"};
  struct Row {
    const char *name;
    std::map<std::string, std::string> strings;
    int32_t found;
    const char *text;
  };
  // When "comments" holds several hashes the last one wins, hence "bbb". A "comments" attribute
  // without a hash ends the search, so "ccc" is not found although its attribute name is a known
  // one. A hash under an unknown name is ignored.
  const Row rows[] = {
      {"c.exr", {{"comments", "x SHA-1=aaa SHA-1=bbb"}}, 1, "bbb"},
      {"c-nohash.exr", {{"comments", "no hash"}, {"oiio:SHA-1", "ccc"}}, 0, ""},
      {"o.exr", {{"oiio:SHA-1", "ddd"}}, 1, "ddd"},
      {"none.exr", {{"other", "SHA-1=eee"}}, 0, ""},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = writeExr(row.name, rgb, Imf::HALF, ramp, Imath::Box2i({0, 0}, {1, 1}), row.strings);
    // 48 bytes hold the 40 hex digits of a SHA-1 and the terminating NUL.
    char text[48] = {};
    EXPECT_EQ(LoadEXRAttributes(path.c_str(), text, sizeof text), row.found);
    if (row.found) {
      EXPECT_STREQ(text, row.text);
    }
  }
}

TEST(ExrLoader, HashAttributeListDropsEmptyPieces) {
  const Table<CharString> names = parseExrHashAttributeList(";;first;;second;");
  // This is an ASSERT so that a wrong count ends the test before names[0] and names[1] are
  // indexed.
  ASSERT_EQ(names.count, 2);
  EXPECT_STREQ(names[0].c_str(), "first");
  EXPECT_STREQ(names[1].c_str(), "second");
  EXPECT_EQ(parseExrHashAttributeList(nullptr).count, 0);
  EXPECT_EQ(parseExrHashAttributeList("").count, 0);
}

TEST(ExrLoader, DamagedFilesGiveError2WithTheLibraryText) {
  const std::string path = writeExr("whole.exr", {"B", "G", "R"}, Imf::FLOAT, ramp,
                                    Imath::Box2i({0, 0}, {63, 63}));
  const size_t size = readFile(path).size();
  struct Row {
    size_t keep;
    const char *name;
  };
  // The three cuts fail at different stages: 100 bytes off the end leave the header whole and
  // damage the pixel data, 40 bytes end inside the header, and 3 bytes are less than the four-byte
  // magic number.
  for (const Row &row : {Row{size - 100, "tail.exr"}, Row{40, "head.exr"}, Row{3, "magic.exr"}}) {
    SCOPED_TRACE(row.name);
    MemoryImageSink sink;
    const std::string cut = truncatedCopy(path, row.keep, row.name);
    const std::string text = describe(LoadEXRFile(cut.c_str(), &sink, nullptr));
    // rfind with position 0 can match at the start alone, so this is a starts-with test. The rest
    // of the message comes from the OpenEXR library and is left open.
    EXPECT_EQ(text.rfind("2|[LoadEXRFile] 2: OpenEXR error: ", 0), 0u) << text;
    if (row.keep > 1000)
      continue; // the header reader needs only the header
    // The header entries name themselves, by path and by stream.
    ImageInfo info;
    const std::string header = describe(LoadEXRHeader(cut.c_str(), &info));
    EXPECT_EQ(header.rfind("2|[LoadEXRHeader] 2: OpenEXR error: ", 0), 0u) << header;
    const std::vector<uint8_t> bytes = readFile(cut);
    PMemoryStream stream(bytes.data(), bytes.size());
    const std::string fromStream = describe(LoadEXRStreamHeader(stream, &info));
    EXPECT_EQ(fromStream.rfind("2|[LoadEXRHeader] 2: OpenEXR error: ", 0), 0u) << fromStream;
  }
  const std::string notExr = scratchPath("text.exr");
  writeFile(notExr, Bytes().text("plain text, not an image").data);
  ImageInfo info;
  EXPECT_EQ(LoadEXRHeader(notExr.c_str(), &info).getCode(), 2);
  // The file is undamaged here, so the failure comes from a sink that cannot hold 64 x 64 pixels.
  // It must give code 4, not the 2 of a damaged file.
  MemoryImageSink tiny(8);
  EXPECT_EQ(describe(LoadEXRFile(path.c_str(), &tiny, nullptr)), "4|4: cannot allocate memory");
}

namespace {

/// A memory sink that notes how far its stream had been read when the
/// first row arrived.
class FirstRowPositionSink final : public ImageSink {
public:
  // The stream is held by reference and must outlive the sink. It has to be the same stream the
  // loader reads, or the noted position means nothing.
  explicit FirstRowPositionSink(PStream &stream) : stream_(stream) {}
  MemoryImageSink pixels;
  // -1 stands for "no row yet". It cannot clash with a real position, since those start at 0.
  int64_t firstRowAt = -1;

  void setSize(int32_t width, int32_t height) override { pixels.setSize(width, height); }
  int32_t isValid() override { return pixels.isValid(); }
  void discard() override { pixels.discard(); }
  // The position is noted before the pixel is passed on. All three write methods do this, so the
  // result does not depend on which of them the loader calls first.
  void setPixel(int32_t x, int32_t y, uint32_t argb) override { note(), pixels.setPixel(x, y, argb); }
  void setPixelFloat(int32_t x, int32_t y, const float *rgba) override { note(), pixels.setPixelFloat(x, y, rgba); }
  void setRowFloat(int32_t y, const float *rgba, int32_t count) override {
    note();
    pixels.setRowFloat(y, rgba, count);
  }

private:
  void note() {
    if (firstRowAt < 0)
      firstRowAt = stream_.getPosition();
  }
  PStream &stream_;
};

// Lowers the chunk size for one scope. The setting is shared by the whole program, and the
// destructor resets it even when a failed ASSERT leaves the test early; otherwise later tests
// would run with the small chunk. It sets 0 rather than the earlier value, so scopes must not be
// nested.
struct RowChunkBytes {
  explicit RowChunkBytes(int64_t bytes) { detail::setExrRowChunkBytes(bytes); }
  ~RowChunkBytes() { detail::setExrRowChunkBytes(0); }
};

} // namespace

// Rows are decoded a chunk at a time into one buffer, the slices moved to
// each chunk's first row. With the chunk lowered to three rows, a 6 x 8 data
// window off the origin, one scan line a block, reads in three chunks: every
// pixel lands where it belongs, and the first rows reach the sink before the
// library has read the last ones. Colour, luminance and luminance-chroma
// files each have their own chunk loop.
TEST(ExrLoader, ReadBufferAndRowChunkSizes) {
  EXPECT_EQ(EXRInputFile::kBufferSize, 0x80000u); // 512 KiB
  EXPECT_EQ(detail::kExrRowChunkBytes, 209715200); // 200 MiB
  // This holds while no RowChunkBytes object is alive, so it also fails if another test left its
  // lowered size behind.
  EXPECT_EQ(detail::exrRowChunkBytes(), detail::kExrRowChunkBytes);
}

TEST(ExrLoader, RowsAreDecodedInChunksOfBoundedBytes) {
  const Imath::Box2i window({-2, 4}, {3, 11});
  const int width = 6, height = 8;
  // These values are not exact in binary, but they are stored as FLOAT and the expected side calls
  // the same function, so exact comparison still works. With HALF channels the rounding would
  // break it.
  auto value = [](int c, int x, int y) { return 0.25f * float(c) + 0.01f * float(x) + 0.1f * float(y); };
  const std::string yc = scratchPath("chunks-yc.exr");
  std::vector<Imf::Rgba> written(size_t(width * height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      written[size_t(y * width + x)] = Imf::Rgba(0.6f + 0.05f * float(x), 0.6f, 1.7f - 0.1f * float(y), 0.75f);
  {
    Imf::Header header(window, window);
    // Without compression a block is one scan line. ZIP would pack 16 lines into a block, so all 8
    // rows would be read before the first one could be delivered.
    header.compression() = Imf::NO_COMPRESSION;
    Imf::RgbaOutputFile out(yc.c_str(), header, Imf::WRITE_YCA);
    // The RGBA interface counts its strides and this shift in pixels, not bytes: 4 * 6 - 2 = 22
    // pixels back from the start of the buffer.
    const ptrdiff_t shift = ptrdiff_t(window.min.y) * width + window.min.x;
    out.setFrameBuffer(written.data() - shift, 1, size_t(width));
    out.writePixels(height);
  }
  // The expected pixels are read back through the library instead of taken from `written`, because
  // storing chroma at reduced resolution loses detail. The scope above has closed the output file
  // by then, so it is complete.
  std::vector<Imf::Rgba> ycExpected(size_t(width * height));
  {
    Imf::RgbaInputFile in(yc.c_str());
    const ptrdiff_t shift = ptrdiff_t(window.min.y) * width + window.min.x;
    in.setFrameBuffer(ycExpected.data() - shift, 1, size_t(width));
    in.readPixels(window.min.y, window.max.y);
  }
  struct Row {
    const char *name;
    std::string path;
    // Bytes one pixel takes in the chunk buffer: four floats are 16, luminance with alpha in
    // floats 8, and an Imf::Rgba of four halves 8.
    int64_t bufferedPixelBytes;
  };
  const Row rows[] = {
      {"colour", writeExr("chunks-rgba.exr", {"A", "B", "G", "R"}, Imf::FLOAT, value, window, {}, Imf::NO_COMPRESSION),
       16},
      {"luminance", writeExr("chunks-ya.exr", {"A", "Y"}, Imf::FLOAT, value, window, {}, Imf::NO_COMPRESSION), 8},
      {"luminance-chroma", yc, int64_t(sizeof(Imf::Rgba))},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<uint8_t> bytes = readFile(row.path);
    PMemoryStream stream(bytes.data(), bytes.size());
    FirstRowPositionSink sink(stream);
    {
      // Three rows' worth of bytes: 3 * 6 * 16 = 288 for colour and 3 * 6 * 8 = 144 for the other
      // two, so the 8 rows split into 3, 3 and 2. The scope around the load restores the setting
      // before the checks.
      const RowChunkBytes chunk(3 * width * row.bufferedPixelBytes);
      ASSERT_EQ(describe(LoadEXRStream(stream, &sink, nullptr)), "ok");
    }
    EXPECT_LT(sink.firstRowAt, int64_t(bytes.size())) << "the first rows arrive before the last are read";
    ASSERT_EQ(sink.pixels.width(), width);
    ASSERT_EQ(sink.pixels.height(), height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        float want[4];
        // The path has to be tested first, because the luminance-chroma and luminance rows both
        // buffer 8 bytes a pixel and the size cannot tell them apart.
        if (row.path == yc) {
          const Imf::Rgba &e = ycExpected[size_t(y * width + x)];
          want[0] = e.r, want[1] = e.g, want[2] = e.b, want[3] = e.a;
        } else if (row.bufferedPixelBytes == 16) {
          want[0] = value(3, x, y), want[1] = value(2, x, y), want[2] = value(1, x, y), want[3] = value(0, x, y);
        } else {
          want[0] = want[1] = want[2] = value(1, x, y), want[3] = value(0, x, y);
        }
        for (int c = 0; c < 4; ++c)
          EXPECT_EQ(sink.pixels.pixel(x, y)[c], want[c]) << x << "," << y << " channel " << c;
      }
  }
}

TEST(ExrLoader, AgreesWithOiiotoolsDecodingOfItsFiles) {
  ZN_REQUIRE_TOOL("oiiotool");
  ZN_REQUIRE_TOOL("convert");
  const std::string png = scratchPath("source.png");
  ASSERT_TRUE(run("convert -size 21x13 plasma:fractal -seed 7 -alpha set -channel A -fx 'i/w' +channel "
                  "-depth 8 PNG32:'" + png + "'"));
  // Lossy choices such as dwaa are fine here: the loader is compared with oiiotool's decoding of
  // the same EXR file, not with the PNG source. The last option drops alpha, and one case is
  // tiled.
  for (const char *options : {"-d half", "-d float --tile 16 16", "-d half --compression piz",
                              "-d half --compression dwaa:45", "--ch R,G,B -d float"}) {
    SCOPED_TRACE(options);
    const std::string exr = scratchPath("oiio.exr");
    ASSERT_TRUE(run("oiiotool '" + png + "' " + options + " -o '" + exr + "' 2>/dev/null"));
    MemoryImageSink sink;
    ASSERT_EQ(describe(LoadEXRFile(exr.c_str(), &sink, nullptr)), "ok");
    const std::string dump = capture("oiiotool --dumpdata '" + exr + "'");
    // sscanf's %f follows the locale's decimal separator, so this scope must be open before the
    // first number is parsed. With a comma locale, "0.5" would stop at the point.
    const CLocaleScope c; // oiiotool prints its numbers with a "."
    int compared = 0;
    for (size_t at = dump.find("Pixel ("); at != std::string::npos; at = dump.find("Pixel (", at + 1)) {
      int x, y;
      // Alpha starts at 1 because a dump line of the R, G, B file has three values, leaves v[3]
      // untouched, and the loader fills missing alpha with 1.
      float v[4] = {0, 0, 0, 1};
      const int n = std::sscanf(dump.c_str() + at, "Pixel (%d, %d): %f %f %f %f", &x, &y, &v[0], &v[1], &v[2], &v[3]);
      // Two coordinates and three colours are the minimum; a file with alpha gives 6.
      ASSERT_GE(n, 5);
      for (int c = 0; c < 4; ++c)
        ASSERT_NEAR(sink.pixel(x, y)[c], v[c], 1e-6) << x << "," << y << " channel " << c;
      ++compared;
    }
    // Without this count, a dump in which no "Pixel (" line was found would pass with nothing
    // compared.
    EXPECT_EQ(compared, 21 * 13);
  }
}

// A tile taller than its image by millions of rows would make the library
// take a buffer for a whole row of such tiles: refused before any pixel.
TEST(ExrLoader, TilesFarLargerThanTheImageAreRefused) {
  const std::string path = scratchPath("tiled.exr");
  {
    const Imath::Box2i window({0, 0}, {8, 6});
    Imf::Header header(window, window);
    header.channels().insert("Y", Imf::Channel(Imf::FLOAT));
    header.setTileDescription(Imf::TileDescription(16, 16));
    std::vector<float> pixels(9 * 7, 0.5f);
    Imf::TiledOutputFile out(path.c_str(), header);
    Imf::FrameBuffer frame;
    frame.insert("Y", Imf::Slice(Imf::FLOAT, reinterpret_cast<char *>(pixels.data()), sizeof(float), 9 * sizeof(float)));
    out.setFrameBuffer(frame);
    out.writeTiles(0, out.numXTiles() - 1, 0, out.numYTiles() - 1);
  }
  MemoryImageSink sink;
  // Loading the untouched file first shows that the later refusal comes from the changed tile
  // height alone. Its 16 x 16 tile is already larger than the 9 x 7 image, which is allowed.
  EXPECT_EQ(LoadEXRFile(path.c_str(), &sink, nullptr).getCode(), 0) << "the file as written reads";
  std::vector<uint8_t> bytes = readFile(path);
  const std::string tag = "tiledesc";
  const auto at = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end());
  ASSERT_NE(at, bytes.end());
  // "tiledesc" is the attribute's type name. After its 8 characters come a NUL, the 4-byte value
  // length and the 4-byte xSize, so ySize starts 17 bytes after the match.
  const size_t ySize = size_t(at - bytes.begin()) + tag.size() + 1 + 4 + 4; // NUL, length, xSize
  const uint32_t rows = 2206747;
  // EXR integers are little-endian, so the low byte goes first: 2206747 is 0x21AC1B and is written
  // as 1B AC 21 00.
  for (int i = 0; i < 4; ++i)
    bytes[ySize + size_t(i)] = uint8_t(rows >> (8 * i));
  const std::string tall = scratchPath("tall-tiles.exr");
  writeFile(tall, bytes);
  MemoryImageSink refused;
  // Even at one float a pixel, 9 columns of 2206747 rows need 79442892 bytes, above the 67108864
  // of 64 MiB.
  EXPECT_EQ(LoadEXRFile(tall.c_str(), &refused, nullptr).getCode(), 3);
}

// Small images are often written in tiles or line blocks far larger than
// their pixels, whose few stored bytes could never decode to the whole
// chunk: chunks up to 64 MiB load whatever the file's length, a larger one
// only when the bytes after the header could fill it; tiles taller than the
// image load while the library's row of them stays within 64 MiB.
TEST(ExrLoader, ChunksFarLargerThanTheirPixelsLoadUpTo64MiB) {
  const Imath::Box2i small({0, 0}, {8, 6});
  struct Row {
    const char *name;
    std::string path;
    int width, height;
    const char *refusal; ///< start of the error, null when the file loads
  };
  // Each limit is tested on both sides, one tile row apart. Tiles of 4096 x 2048 pixels at 8 bytes
  // are exactly 67108864 bytes and load, while 2049 rows make 67141632 and are refused. The two
  // limits give different codes: 2 for a chunk the file could not fill, 3 for a row of tiles that
  // is too large.
  const Row rows[] = {
      {"1024-tiles", writeTiledExr("1024-tiles.exr", small, 1024, 1024, Imf::ZIP_COMPRESSION), 9, 7, nullptr},
      // 8 bytes a pixel: exactly 64 MiB a tile.
      {"64MiB-tiles", writeTiledExr("64MiB-tiles.exr", small, 4096, 2048, Imf::PIZ_COMPRESSION), 9, 7, nullptr},
      {"past-64MiB-tiles", writeTiledExr("past-tiles.exr", small, 4096, 2049, Imf::ZIP_COMPRESSION), 9, 7,
       "2|2: error reading file: tiles of 4096 x 2049 pixels need 67141632 bytes each, which the "},
      // The library's row of tiles: 4096 x 1024 pixels of four floats, 64 MiB.
      {"tall-row", writeTiledExr("tall-row.exr", Imath::Box2i({0, 0}, {4095, 6}), 64, 1024, Imf::ZIP_COMPRESSION),
       4096, 7, nullptr},
      {"past-64MiB-row", writeTiledExr("past-row.exr", Imath::Box2i({0, 0}, {4095, 6}), 64, 1025,
                                       Imf::ZIP_COMPRESSION),
       4096, 7, "3|3: error in file format"},
      // 16 rows of 1 MiB in the block of one row.
      {"wide-row", writeExr("wide-row.exr", {"A", "B", "G", "R"}, Imf::FLOAT, [](int, int, int) { return 0.5f; },
                            Imath::Box2i({0, 0}, {65535, 0})),
       65536, 1, nullptr},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    MemoryImageSink sink;
    const std::string result = describe(LoadEXRFile(row.path.c_str(), &sink, nullptr));
    if (row.refusal) {
      // The expected text is a prefix, so the rest of the message stays open; a file that loaded
      // would give "ok" and fail here.
      EXPECT_EQ(result.rfind(row.refusal, 0), 0u) << result;
      continue;
    }
    ASSERT_EQ(result, "ok");
    ASSERT_EQ(sink.width(), row.width);
    ASSERT_EQ(sink.height(), row.height);
    // The last pixel is checked because it is the farthest from the origin: a wrong stride or a
    // load that stops early shows up there first.
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(sink.pixel(row.width - 1, row.height - 1)[c], 0.5f);
  }
}

// The library's messages quote names and values from the file: a channel
// name holding a line feed and a terminal sequence arrives as escapes, on
// one line, while a printable UTF-8 name stays as it is.
TEST(ExrLoader, LibraryMessagesShowUnprintableBytesAsEscapes) {
  // The header is put together byte by byte, since it must hold an x sampling of 0 and a channel
  // name with control characters.
  const auto withChannel = [](const std::string &channel) {
    Bytes b;
    b.raw({0x76, 0x2F, 0x31, 0x01}).le32(2);
    // Writes what precedes an attribute's value: name, NUL, type, NUL, length. It returns the
    // buffer so that the caller appends the value, which must be exactly `size` bytes long or the
    // reader loses its place in the header.
    auto attribute = [&](const char *name, const char *type, uint32_t size) -> Bytes & {
      return b.text(name).u8(0).text(type).u8(0).le32(size);
    };
    // An x sampling of 0, which the library names the channel for.
    attribute("channels", "chlist", uint32_t(channel.size() + 18));
    // One channel entry is the name, its NUL and 16 bytes: pixel type 1 (half), the linear flag
    // with its padding, x sampling 0 and y sampling 1. A final NUL ends the list, so the value is
    // the name's length + 1 + 16 + 1, the 18 added above.
    b.text(channel).u8(0).le32(1).le32(0).le32(0).le32(1).u8(0);
    attribute("compression", "compression", 1).u8(0);
    for (const char *window : {"dataWindow", "displayWindow"})
      attribute(window, "box2i", 16).le32(0).le32(0).le32(3).le32(3);
    attribute("lineOrder", "lineOrder", 1).u8(0);
    attribute("pixelAspectRatio", "float", 4).f32(1);
    attribute("screenWindowCenter", "v2f", 8).f32(0).f32(0);
    attribute("screenWindowWidth", "float", 4).f32(1);
    // The zero byte ends the attribute list. The bad sampling is found while the header is
    // checked, so no pixel data is needed.
    return b.u8(0).fill(8, 0);
  };
  struct Row {
    std::string channel, quoted;
  };
  // The first name holds an escape byte, a line feed and a backslash; the backslash is doubled so
  // that it cannot be mistaken for the start of an escape. In the second, C3 A9 is a complete
  // UTF-8 character and stays, while the C3 at the end has no second byte and becomes \xc3.
  const Row rows[] = {
      {"\x1b[2J\nR\\", "\"\\x1b[2J\\x0aR\\\\\""},
      {"\xc3\xa9t\xc3", "\"\xc3\xa9t\\xc3\""},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.quoted);
    const Bytes file = withChannel(row.channel);
    const std::string path = scratchPath("escapes.exr");
    writeFile(path, file.data);
    MemoryImageSink sink;
    const std::string text = describe(LoadEXRFile(path.c_str(), &sink, nullptr));
    EXPECT_EQ(text, "2|[LoadEXRFile] 2: OpenEXR error: Cannot read image file \"" + path +
                        "\". The x subsampling factor for the " + row.quoted + " channel is invalid.");
  }
}

// Luminance-chroma files (Y, RY, BY) read through the library's RGBA
// interface, which turns them back into colour: the same pixels as that
// interface gives, not the luminance alone.
TEST(ExrLoader, LuminanceChromaImagesLoadInColour) {
  const std::string path = scratchPath("yc.exr");
  const int width = 8, height = 6;
  std::vector<Imf::Rgba> written(size_t(width * height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      written[size_t(y * width + x)] = Imf::Rgba(0.6f + 0.01f * float(x), 0.6f, 1.7f - 0.1f * float(y), 0.75f);
  {
    // The file is complete only once this object is destroyed, so it lives in a scope of its own
    // that ends before the file is read.
    Imf::RgbaOutputFile out(path.c_str(), Imf::Header(width, height), Imf::WRITE_YCA);
    out.setFrameBuffer(written.data(), 1, size_t(width));
    out.writePixels(height);
  }
  std::vector<Imf::Rgba> expected(size_t(width * height));
  {
    Imf::RgbaInputFile in(path.c_str());
    // Makes sure the file really holds chroma channels. If it held plain RGB, the comparison below
    // would pass without testing the conversion.
    ASSERT_TRUE(in.header().channels().findChannel("RY"));
    in.setFrameBuffer(expected.data(), 1, size_t(width));
    in.readPixels(0, height - 1);
  }
  MemoryImageSink sink;
  ImageInfo info;
  ASSERT_EQ(describe(LoadEXRFile(path.c_str(), &sink, &info)), "ok");
  EXPECT_EQ(info.channels, 4);
  EXPECT_EQ(info.bitsPerPixel, 64);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Imf::Rgba &e = expected[size_t(y * width + x)];
      const float want[4] = {e.r, e.g, e.b, e.a};
      for (int c = 0; c < 4; ++c)
        EXPECT_EQ(sink.pixel(x, y)[c], want[c]) << x << "," << y << " channel " << c;
    }
  // Guards against both sides going wrong together: pixel (0, 0) was written with blue 1.7 and red
  // 0.6, a gap of about 1.1, whereas luminance alone would make them equal.
  EXPECT_GT(sink.pixel(0, 0)[2], sink.pixel(0, 0)[0] + 0.5f) << "blue stays blue";
  ImageInfo header;
  ASSERT_FALSE(LoadEXRHeader(path.c_str(), &header));
  EXPECT_EQ(header.channels, 4);
  // The same through a stream.
  const std::vector<uint8_t> bytes = readFile(path);
  PMemoryStream stream(bytes.data(), bytes.size());
  MemoryImageSink fromStream;
  ASSERT_EQ(describe(LoadEXRStream(stream, &fromStream, nullptr)), "ok");
  EXPECT_EQ(fromStream.floats(), sink.floats());
}

namespace {

// Samples front to back (Z ascending), alpha 0.5 each: n samples lay over
// each other into red 0.1, 0.2, ... weighted 1, 0.5, 0.25, ...
float deepValue(char channel, int k) {
  switch (channel) {
  case 'A': return 0.5f;
  case 'R': return 0.1f * float(k + 1);
  case 'G': return 0.25f;
  case 'B': return 0.5f - 0.125f * float(k);
  default: return float(k + 1); // Z
  }
}
// Gives 0 to 3 samples a pixel, so empty pixels lie beside full ones: row 0 holds 0, 1, 2, 3, 0,
// 1, 2. The 3 passed to writeDeepExr is this maximum.
uint32_t deepCount(int x, int y) { return uint32_t((x + 2 * y) % 4); }

} // namespace

// Deep files load composited (as the library composites deep scan lines),
// deep tiles alike: the same samples give the same pixels either way.
TEST(ExrLoader, DeepScanLinesAndDeepTilesLoadComposited) {
  const int width = 7, height = 5;
  const std::string lines = scratchPath("deep-lines.exr"), tiles = scratchPath("deep-tiles.exr");
  writeDeepExr(lines, false, width, height, Imf::ZIPS_COMPRESSION, deepCount, deepValue, 3);
  writeDeepExr(tiles, true, width, height, Imf::ZIPS_COMPRESSION, deepCount, deepValue, 3);
  MemoryImageSink fromLines, fromTiles;
  ImageInfo linesInfo, tilesInfo;
  ASSERT_EQ(describe(LoadEXRFile(lines.c_str(), &fromLines, &linesInfo)), "ok");
  ASSERT_EQ(describe(LoadEXRFile(tiles.c_str(), &fromTiles, &tilesInfo)), "ok");
  EXPECT_EQ(tilesInfo.channels, 4);
  EXPECT_EQ(linesInfo.channels, 4);
  ASSERT_EQ(fromTiles.width(), width);
  ASSERT_EQ(fromTiles.height(), height);
  // (0, 0): no sample; (2, 0): two; (3, 0): three.
  const float none[4] = {0, 0, 0, 0};
  // Colours count as already multiplied by alpha, so a sample is weighted only by what the ones in
  // front let through. Red is 0.1 + 0.5 * 0.2 = 0.2, and alpha is 1 - 0.5 * 0.5 = 0.75.
  const float two[4] = {0.1f + 0.5f * 0.2f, 0.25f + 0.5f * 0.25f, 0.5f + 0.5f * 0.375f, 0.75f};
  // The third sample lies behind two half-transparent ones and gets the weight 0.5 * 0.5 = 0.25,
  // so red becomes 0.2 + 0.25 * 0.3 = 0.275.
  const float three[4] = {two[0] + 0.25f * 0.3f, two[1] + 0.25f * 0.25f, two[2] + 0.25f * 0.25f, 0.875f};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(fromLines.pixel(0, 0)[c], none[c]);
    EXPECT_NEAR(fromLines.pixel(2, 0)[c], two[c], 1e-6) << c;
    EXPECT_NEAR(fromLines.pixel(3, 0)[c], three[c], 1e-6) << c;
  }
  // Tiles are compared with scan lines exactly and over the whole image, which also covers the
  // pixels not worked out by hand above.
  EXPECT_EQ(fromTiles.floats(), fromLines.floats());
  ImageInfo header;
  ASSERT_EQ(describe(LoadEXRHeader(tiles.c_str(), &header)), "ok");
  EXPECT_EQ(header.width, width);
  EXPECT_EQ(header.channels, 4);
}

namespace {

uint32_t samples9000(int, int) { return 9000; }
// The smallest count that passes the limit in a 4 x 4 tile: 546134 * 16 samples * 24 bytes =
// 209715456, just above 209715200, while 546133 would give 209715072 and fit.
uint32_t samples546k(int, int) { return 546134; }
// Z rises with the sample number, so the samples are in depth order. The other channels are 0 and
// compress to little, which keeps files with millions of samples small.
float flatSample(char channel, int k) { return channel == 'Z' ? float(k + 1) : 0.0f; }

} // namespace

// The attribute reader finds the hash in deep files' headers, tiled or not.
TEST(ExrLoader, AttributeReaderReadsDeepScanLinesAndDeepTiles) {
  struct Row {
    const char *name;
    bool tiled;
    std::map<std::string, std::string> strings;
    int32_t found;
    const char *text;
  };
  const Row rows[] = {
      {"deep-lines-hash.exr", false, {{"oiio:SHA-1", "lines"}}, 1, "lines"},
      {"deep-tiles-hash.exr", true, {{"oiio:SHA-1", "tiles"}}, 1, "tiles"},
      {"deep-tiles-comments.exr", true, {{"comments", "SHA-1=fromcomments"}, {"oiio:SHA-1", "x"}}, 1, "fromcomments"},
      {"deep-tiles-nohash.exr", true, {{"comments", "none"}, {"oiio:SHA-1", "x"}}, 0, ""},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = scratchPath(row.name);
    writeDeepExr(path, row.tiled, 5, 3, Imf::ZIPS_COMPRESSION, deepCount, deepValue, 3, row.strings);
    char text[48] = {};
    EXPECT_EQ(LoadEXRAttributes(path.c_str(), text, sizeof text), row.found);
    // The text is compared for the row without a hash too, so the reader must leave the zeroed
    // buffer as an empty string when it finds nothing.
    EXPECT_STREQ(text, row.text);
  }
}

// A scan line or a tile whose samples alone pass 200 MiB as the library
// holds them (a float of each of six channels a sample) is refused before it
// is read.
TEST(ExrLoader, DeepRowsAndTilesBeyond200MiBOfSamplesAreRefused) {
  const std::string line = scratchPath("deep-line.exr"), tile = scratchPath("deep-tile.exr");
  // 1024 pixels * 9000 samples are 9216000 samples, and at 24 bytes each they need 221184000
  // bytes, above the limit of 209715200.
  writeDeepExr(line, false, 1024, 1, Imf::ZIPS_COMPRESSION, samples9000, flatSample, 9000);
  writeDeepExr(tile, true, 4, 4, Imf::ZIPS_COMPRESSION, samples546k, flatSample, 546134);
  MemoryImageSink lineSink, tileSink;
  EXPECT_EQ(describe(LoadEXRFile(line.c_str(), &lineSink, nullptr)),
            "2|2: error reading file: deep scan line 0 holds 9216000 samples, more than 209715200 bytes of them "
            "can be decoded at a time");
  EXPECT_EQ(describe(LoadEXRFile(tile.c_str(), &tileSink, nullptr)),
            "2|2: error reading file: deep tile 0, 0 holds 8738144 samples, more than 209715200 bytes of them can "
            "be decoded at a time");
}

// The format table, the open retry, the hash text and the shared failure
// behaviour of every entry.

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfOutputFile.h>
#include <gtest/gtest.h>
#include <tiffio.h>

#include "TestFiles.h"
#include "znutils/imageio/HashText.h"
#include "znutils/imageio/ImageFileOpen.h"
#include "znutils/core/ImageErrors.h"
#include "znutils/imageio/ImageFormatDesc.h"
#include "znutils/imageio/ImageInfo.h"
#include "znutils/imageio/ImageSink.h"

using namespace ZnUtils;
using namespace ZnUtils::test;

// Tests for the image format table, the error texts, the record and sink layouts, the hash text,
// the open retry and the loaders. Layout tests pin field offsets and vtable slots, so reordering
// members fails here. The retry tests drive openImageFile through FakeOpen, whose static state has
// to be reset before a scenario starts. The loader tests go through kImageFormats by index, so the
// row numbers, twoPixelFile and the expected records all depend on the table order. They write
// small scratch files, run the entries on them and compare error codes, sink counters and the
// filled record.
TEST(ImageFormatTable, EntriesInTableOrderWithTheirIdsAndEntryKinds) {
  struct Row {
    const char *extensions;
    uint64_t id;
    bool file, attributes;
  };
  const Row rows[] = {
      {".PNG", 5, true, false},          {".TGA", 7, true, false},
      {".JPG|.JPEG|.JPE", 3, true, false}, {".BMP", 0, true, false},
      {".EXR", 1, true, true},           {".HDR", 2, true, false},
      {".SGI|.RGB|.RGBA", 6, true, false}, {".PIC", 4, true, false},
      {".TIF|.TIFF", 8, true, true},     {".PSD", 9, false, false},
      {".DDS", 10, true, false},
  };
  // The loop below indexes `rows` up to kImageFormatCount, so a differing count has to end the
  // test here; a larger one would read past the eleven rows.
  ASSERT_EQ(kImageFormatCount, 11);
  // The entry's fields in their order; the stream entries follow them.
  EXPECT_EQ(offsetof(ImageFormatDesc, extensions), 0u);
  // The extension text is stored inside the entry as a 32-byte array, not as a pointer. With
  // 8-byte pointers the three functions then sit at 32, 40 and 48, and the id at 56.
  EXPECT_EQ(sizeof(ImageFormatDesc::extensions), 32u);
  EXPECT_EQ(offsetof(ImageFormatDesc, loadFile), 32u);
  EXPECT_EQ(offsetof(ImageFormatDesc, loadHeader), 40u);
  EXPECT_EQ(offsetof(ImageFormatDesc, loadAttributes), 48u);
  EXPECT_EQ(offsetof(ImageFormatDesc, formatId), 56u);
  EXPECT_GT(offsetof(ImageFormatDesc, loadStream), offsetof(ImageFormatDesc, formatId));
  for (int i = 0; i < kImageFormatCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(kImageFormats[i].extensions, rows[i].extensions);
    EXPECT_EQ(kImageFormats[i].formatId, rows[i].id);
    // Only the presence of a function is compared. PSD is the one row without a file loader, so
    // code that walks the table must check loadFile before calling it.
    EXPECT_EQ(kImageFormats[i].loadFile != nullptr, rows[i].file);
    EXPECT_NE(kImageFormats[i].loadHeader, nullptr);
    EXPECT_EQ(kImageFormats[i].loadAttributes != nullptr, rows[i].attributes);
  }
}

TEST(ImageErrors, NumbersAndTheirStandardTexts) {
  struct Row {
    int32_t number;
    const char *text;
  };
  // Numbers outside 0 to 7 share one text, tested on both sides with 8 and -1.
  const Row rows[] = {{0, "no error"},
                      {1, "cannot open file"},
                      {2, "error reading file"},
                      {3, "error in file format"},
                      {4, "cannot allocate memory"},
                      {5, "format is not supported"},
                      {6, "internal error"},
                      {7, "error writing file"},
                      {8, "unknown error"},
                      {-1, "unknown error"}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.number);
    EXPECT_STREQ(imageErrorText(row.number), row.text);
    ErrorCode error;
    // The number is kept even when its text is the generic one: 8 gives "8|8: unknown error",
    // while 3 gives "3|3: error in file format".
    imageErrorToErrorCode(error, row.number);
    // Success is the empty record; the others carry no context.
    EXPECT_EQ(describe(error), row.number == 0 ? std::string("ok")
                                               : std::to_string(row.number) + "|" + std::to_string(row.number) +
                                                     ": " + row.text);
  }
}

TEST(ImageInfo, FifteenIntegersInTheirOrder) {
  struct Row {
    size_t offset;
    // A pointer to member lets one loop both measure a field's offset and read its value.
    int32_t ImageInfo::*field;
    const char *name;
  };
  const Row rows[] = {
      {0, &ImageInfo::width, "width"},           {4, &ImageInfo::height, "height"},
      {8, &ImageInfo::bitsPerPixel, "bitsPerPixel"}, {12, &ImageInfo::channels, "channels"},
      {16, &ImageInfo::bytesPerPixel, "bytesPerPixel"}, {20, &ImageInfo::dataX, "dataX"},
      {24, &ImageInfo::dataY, "dataY"},          {28, &ImageInfo::dataWidth, "dataWidth"},
      {32, &ImageInfo::dataHeight, "dataHeight"}, {36, &ImageInfo::displayX, "displayX"},
      {40, &ImageInfo::displayY, "displayY"},    {44, &ImageInfo::displayWidth, "displayWidth"},
      {48, &ImageInfo::displayHeight, "displayHeight"}, {52, &ImageInfo::reserved, "reserved"},
      {56, &ImageInfo::sampleFormat, "sampleFormat"},
  };
  // Fifteen 4-byte integers make 60 bytes, so there is no padding and a field's offset is four
  // times its position.
  ASSERT_EQ(sizeof(ImageInfo), 60u);
  // `own` keeps what default construction gives it, while `cleared` goes through clear(); the two
  // differ only in `reserved`, at offset 52.
  const ImageInfo own;
  ImageInfo cleared;
  cleared.clear();
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    // The byte distance from the start of the record is the offset; for example, the sixth field,
    // dataX, has to lie 5 * 4 = 20 bytes in.
    EXPECT_EQ(size_t(reinterpret_cast<const char *>(&(own.*row.field)) - reinterpret_cast<const char *>(&own)),
              row.offset);
    // A record a loader starts itself: all 0 but `reserved`, 1; cleared: all 0.
    EXPECT_EQ(own.*row.field, row.offset == 52 ? 1 : 0);
    EXPECT_EQ(cleared.*row.field, 0);
  }
}

#if defined(__GNUC__) && !defined(_WIN32)
namespace {

/// Byte offset in the vtable of a virtual member, as the Itanium C++ ABI
/// stores it in a pointer to member (offset + 1).
template <class F>
ptrdiff_t vtableOffset(F member) {
  // Mirrors the two words of a pointer to member function: the function address or vtable offset,
  // then the adjustment of `this`.
  struct {
    uintptr_t ptr;
    ptrdiff_t adjust;
  } raw;
  // The copy below reads sizeof raw bytes from `member`, so both sizes must agree.
  static_assert(sizeof(member) == sizeof(raw));
  // Copying the bytes avoids reading the pointer to member through an unrelated type, which the
  // language does not allow.
  std::memcpy(&raw, &member, sizeof raw);
  // A set low bit marks a virtual member. With 8-byte slots, slot 2 is stored as 17 and comes back
  // as 16; a value with the bit clear is a plain function address and gives -1, which matches no
  // slot.
  return raw.ptr & 1 ? ptrdiff_t(raw.ptr - 1) : -1;
}

} // namespace

TEST(ImageSink, VirtualSlotsInTheirOrder) {
  // The destructor takes the first two slots (complete and deleting); the
  // sink's row operations follow the six the loaders share.
  constexpr ptrdiff_t slot = sizeof(void *);
  // A virtual function inserted before or between these six shifts the later ones and breaks
  // callers that rely on the slot positions.
  EXPECT_EQ(vtableOffset(&ImageSink::setSize), 2 * slot);
  EXPECT_EQ(vtableOffset(&ImageSink::isValid), 3 * slot);
  EXPECT_EQ(vtableOffset(&ImageSink::discard), 4 * slot);
  EXPECT_EQ(vtableOffset(&ImageSink::setPixel), 5 * slot);
  EXPECT_EQ(vtableOffset(&ImageSink::setPixelFloat), 6 * slot);
  EXPECT_EQ(vtableOffset(&ImageSink::setRow), 7 * slot);
}
#endif

TEST(ImageFormatTable, FindsFormatsByExtensionIgnoringCase) {
  // The last cases fix the edges: the whole extension must match, so neither "pn" nor "pngx" finds
  // PNG, a dot in a directory name does not count, and a bare trailing dot finds nothing.
  const std::pair<const char *, int64_t> cases[] = {
      {"a.png", 5},   {"dir/b.JPEG", 3}, {"c.Jpe", 3},   {"x.rgba", 6}, {"x.RGB", 6},
      {"t.tiff", 8},  {"t.TIF", 8},      {"p.psd", 9},   {"s.dds", 10}, {"noext", -1},
      {"a.pn", -1},   {"a.pngx", -1},    {"dir.png/file", -1}, {"a.", -1},
  };
  for (const auto &[path, id] : cases) {
    const ImageFormatDesc *desc = findImageFormat(path);
    // A missing entry is mapped to -1 because 0 is a real id, that of BMP. The cast gives both
    // branches a signed type.
    EXPECT_EQ(desc ? int64_t(desc->formatId) : -1, id) << path;
  }
  EXPECT_EQ(findImageFormat(nullptr), nullptr);
}

TEST(HashText, CopiesWhatFollowsTheLastKeyUpToFortyCharacters) {
  const std::string forty(40, 'a');
  const std::pair<const char *, const char *> cases[] = {
      {"SHA-1=abc", "abc"},
      {"x SHA-1=first SHA-1=second", "second"},
      {"SHA-1=", ""},
  };
  for (const auto &[source, expected] : cases) {
    // Forty characters and the terminating zero need 41 bytes.
    char out[41];
    // Filling the buffer with 'Z' first makes a missing terminator visible, above all for
    // "SHA-1=", where the key counts as found although the text after it is empty.
    std::memset(out, 'Z', sizeof out);
    EXPECT_EQ(extractHashText(source, out), 1) << source;
    EXPECT_STREQ(out, expected);
  }
  char out[41];
  // The four characters of "tail" lie beyond the limit, so they must be cut off while the call
  // still reports success.
  const std::string longer = "SHA-1=" + forty + "tail";
  EXPECT_EQ(extractHashText(longer.c_str(), out), 1);
  EXPECT_EQ(std::string(out), forty);
  // The key is matched with its case, unlike the file extensions; a missing key and a null source
  // both give 0.
  EXPECT_EQ(extractHashText("sha-1=lower", out), 0);
  EXPECT_EQ(extractHashText(nullptr, out), 0);
}

namespace {

// Scripted attempts for the retry loop.
struct FakeOpen {
  // These members are static because the operations are plain function pointers and carry no
  // object with them.
  static inline std::vector<int> failures; // error number per attempt; 0 = succeed
  static inline int attempts = 0;
  static inline std::vector<uint32_t> sleeps;
  static FILE *open(const char *, const char *) {
    // Attempts past the end of the script succeed, so an empty script means an immediate success.
    const int err = attempts < int(failures.size()) ? failures[size_t(attempts)] : 0;
    ++attempts;
    if (err) {
      // The error has to be set before returning null, since that is where the retry loop finds
      // the reason for the failure.
      ZnUtils::Platform::setLastSystemError(err);
      return nullptr;
    }
    // A temporary file gives the caller a real stream without needing a file at the path passed
    // in.
    return std::tmpfile();
  }
  // A fixed value distinct from the errno values used here, so the message shows which number came
  // from which source: the errno first, then 77 in parentheses.
  static int32_t lastError() { return 77; }
  // Only EBUSY counts as worth another attempt; the second argument plays no part.
  static bool transient(int32_t e, int32_t) { return e == EBUSY; }
  // A constant tick makes the delay predictable, so the test can compute the same value itself.
  static uint32_t tick() { return 123456; }
  // The delay is recorded instead of waited for, which keeps ten attempts fast.
  static void sleep(uint32_t ms) { sleeps.push_back(ms); }
  static ImageOpenOps ops() { return {open, lastError, transient, tick, sleep}; }
  // Clears the counters as well as setting the script; without it a scenario would start in the
  // middle of the previous one's attempts.
  static void reset(std::vector<int> f) {
    failures = std::move(f);
    attempts = 0;
    sleeps.clear();
  }
};

} // namespace

TEST(ImageOpenRetry, TransientFailuresAreRetriedAtMostTenTimes) {
  // Twenty failures are more than the loop may use, so it is the limit of ten that ends it and not
  // the script.
  FakeOpen::reset(std::vector<int>(20, EBUSY));
  ImageFile file;
  ErrorCode error = openImageFile("x", "LoadBMPFile", file, FakeOpen::ops());
  EXPECT_EQ(FakeOpen::attempts, 10);
  // Ten attempts have nine pauses between them; no delay follows the last failure.
  EXPECT_EQ(FakeOpen::sleeps.size(), 9u);
  EXPECT_EQ(FakeOpen::sleeps[0], imageOpenRetryDelay(123456));
  EXPECT_EQ(describe(error), "1|[LoadBMPFile] 1: Failed to open file: " + std::to_string(EBUSY) + " (77)");
  EXPECT_FALSE(file);

  // Two busy results and then a success: the third attempt opens the file, and the same ImageFile
  // object can be used after the earlier failure.
  FakeOpen::reset({EBUSY, EBUSY, 0});
  // An ErrorCode tests true when it holds an error, so EXPECT_FALSE means the open succeeded.
  EXPECT_FALSE(openImageFile("x", "LoadBMPFile", file, FakeOpen::ops()));
  EXPECT_EQ(FakeOpen::attempts, 3);
  EXPECT_TRUE(file);
}

TEST(ImageOpenRetry, FailuresNoRetryMendsEndAtOnce) {
  for (int err : {ENOENT, EINVAL, EACCES}) {
    // The second attempt would succeed, so a wrong retry shows up both as a missing error and as a
    // count of 2.
    FakeOpen::reset({err, 0});
    ImageFile file;
    EXPECT_TRUE(openImageFile("x", "LoadTGAFile", file, FakeOpen::ops()));
    EXPECT_EQ(FakeOpen::attempts, 1) << err;
    EXPECT_TRUE(FakeOpen::sleeps.empty());
  }
}

TEST(ImageOpenRetry, DelayStaysBetween304And5000Milliseconds) {
  // The four values fit a linear fall over the tick modulo 1000, 4.7 ms a step: at 500 it is 5000
  // - 2350 = 2650, and at 999 it is 5000 - 4695.3, cut to 304. 1999 repeats 999.
  EXPECT_EQ(imageOpenRetryDelay(0), 5000u);
  EXPECT_EQ(imageOpenRetryDelay(999), 304u);
  EXPECT_EQ(imageOpenRetryDelay(1999), 304u);
  EXPECT_EQ(imageOpenRetryDelay(500), 2650u);
}

TEST(ImageLoaders, MissingFileIsReportedWithTheEntryNameAfterOneAttempt) {
  const std::string missing = scratchPath("does-not-exist");
  const std::string expected = "Failed to open file: " + std::to_string(ENOENT);
  struct Row {
    int format;
    const char *fileContext, *headerContext;
  };
  // Entries 4, 5 and 9 are left out because their messages have another form; they are checked
  // after the loop.
  const Row rows[] = {
      {0, "LoadPNGFile", "LoadPNGHeader"}, {1, "LoadTGAFile", "LoadTGAHeader"},
      {2, "LoadJPGFile", "LoadJPGHeader"}, {3, "LoadBMPFile", "LoadBMPHeader"},
      {6, "LoadSGIFile", "LoadSGIHeader"}, {7, "LoadPICFile", "LoadPICHeader"},
      {8, "LoadTIFFile", "LoadTIFHeader"}, {10, "LoadDDSFile", "LoadDDSHeader"},
  };
  for (const Row &row : rows) {
    const ImageFormatDesc &desc = kImageFormats[row.format];
    MemoryImageSink sink;
    ImageInfo info;
    ErrorCode file = desc.loadFile(missing.c_str(), &sink, &info);
    ErrorCode header = desc.loadHeader(missing.c_str(), &info);
    EXPECT_EQ(describe(file), "1|[" + std::string(row.fileContext) + "] 1: " + expected + " (" +
                                  std::to_string(ENOENT) + ")");
    EXPECT_EQ(describe(header), "1|[" + std::string(row.headerContext) + "] 1: " + expected + " (" +
                                    std::to_string(ENOENT) + ")");
    // A failed open must not reach the sink, so the caller's image keeps its size.
    EXPECT_EQ(sink.setSizeCalls(), 0);
  }
  ImageInfo info;
  // The PSD header reader adds no context name and gives the standard text for code 1.
  EXPECT_EQ(describe(kImageFormats[9].loadHeader(missing.c_str(), &info)), "1|1: cannot open file");
  const std::string hdr = describe(kImageFormats[5].loadHeader(missing.c_str(), &info));
  // rfind with position 0 tests for a prefix; whatever follows the path is left unchecked.
  EXPECT_EQ(hdr.rfind("1|[LoadHDRHeader] 1: Failed to open file " + missing, 0), 0u) << hdr;
  // A missing file is code 2 for the OpenEXR entry, not 1 as for the others, so callers cannot
  // recognise it by one code alone.
  const std::string exr = describe(kImageFormats[4].loadHeader(missing.c_str(), &info));
  EXPECT_EQ(exr.rfind("2|[LoadEXRHeader] 2: OpenEXR error: Failed to open EXR file (", 0), 0u) << exr;
}

TEST(ImageLoaders, AttributeReadersRefuseSmallBuffersAndNullArguments) {
  const std::string missing = scratchPath("nothing.tif");
  char text[64];
  for (auto reader : {kImageFormats[4].loadAttributes, kImageFormats[8].loadAttributes}) {
    // 40 bytes are one short of a forty-character text with its terminator.
    EXPECT_EQ(reader(missing.c_str(), text, 40), 0);
    EXPECT_EQ(reader(nullptr, text, 64), 0);
    EXPECT_EQ(reader(missing.c_str(), nullptr, 64), 0);
    // The arguments are in order here, so the 0 comes from the missing file.
    EXPECT_EQ(reader(missing.c_str(), text, 64), 0);
  }
}

TEST(ImageLoaders, FilesOfAnotherFormatAreRefusedWithTheFormatsCode) {
  // A small valid BMP handed to every other loader.
  const std::string path = scratchPath("wrong.bin");
  Bytes bmp;
  // The pixel data starts at 54: 14 bytes of file header and 40 of info header.
  bmp.text("BM").le32(62).le32(0).le32(54).le32(40).le32(1).le32(1).le16(1).le16(24);
  // One 24-bit pixel takes three bytes, and the fourth pads the row to a multiple of four.
  bmp.le32(0).le32(4).le32(0).le32(0).le32(0).le32(0).raw({1, 2, 3, 0});
  writeFile(path, bmp.data);
  struct Row {
    int format;
    int32_t code;
  };
  // BMP is left out because it would accept the file, and PSD because it has no file loader. Most
  // entries answer 3, a format error; OpenEXR gives 2 and TIFF 1.
  const Row rows[] = {{0, 3}, {1, 3}, {2, 3}, {4, 2}, {5, 3}, {6, 3}, {7, 3}, {8, 1}, {10, 3}};
  for (const Row &row : rows) {
    MemoryImageSink sink;
    // The record is optional for these loaders: they get null here and must still return their
    // code.
    ErrorCode error = kImageFormats[row.format].loadFile(path.c_str(), &sink, nullptr);
    EXPECT_EQ(error.getCode(), row.code) << kImageFormats[row.format].extensions << " "
                                         << describe(error);
    // The file has to be refused before any pixel is written, in either the float or the packed
    // form.
    EXPECT_EQ(sink.floatWrites() + sink.packedWrites(), 0);
  }
}

namespace {

/// A 2 x 1 image of three 8-bit channels (16-bit halves for OpenEXR) in
/// the format of entry `index` of the table.
std::string twoPixelFile(int index) {
  const std::string path = scratchPath("info" + std::to_string(index));
  Bytes b;
  switch (index) {
  case 0: // PNG
    // The row is a filter byte 0 and six sample bytes. The length 7 must be given, because the
    // text starts with a zero byte and would otherwise be taken as empty.
    b = pngFile(2, 1, 8, 2, zlibBytes(std::string("\0\1\2\3\4\5\6", 7)));
    break;
  case 1: // TGA
    // An 18-byte header, then two pixels of three bytes.
    b.u8(0).u8(0).u8(2).le16(0).le16(0).u8(0).le16(0).le16(0).le16(2).le16(1).u8(24).u8(0x20).fill(6, 9);
    break;
  case 2: // JPEG
    if (!haveTool("convert") || !run("convert -size 2x1 xc:red 'jpg:" + path + "'"))
      return "";
    return path;
  case 3: // BMP
    // Two pixels take 6 bytes, padded to a row of 8, so the file is 54 + 8 = 62 bytes long, the
    // size stated in its header.
    b.text("BM").le32(62).le32(0).le32(54).le32(40).le32(2).le32(1).le16(1).le16(24).fill(24, 0).fill(8, 9);
    break;
  case 4: { // OpenEXR
    Imf::Header header(2, 1);
    for (const char *name : {"B", "G", "R"})
      header.channels().insert(name, Imf::Channel(Imf::HALF));
    // All three channels read the same two samples: the slices step 2 bytes per pixel and 4 per
    // row.
    std::vector<Imath::half> samples(2, Imath::half(0.5f));
    Imf::FrameBuffer frame;
    for (const char *name : {"B", "G", "R"})
      frame.insert(name, Imf::Slice(Imf::HALF, reinterpret_cast<char *>(samples.data()), sizeof(Imath::half),
                                    2 * sizeof(Imath::half)));
    Imf::OutputFile out(path.c_str(), header);
    out.setFrameBuffer(frame);
    // Writes the single scan line; the file is completed when `out` is destroyed on return, before
    // the caller opens the path.
    out.writePixels(1);
    return path;
  }
  case 5: // HDR
    // The size line gives the height first. Each pixel is three mantissas and a shared exponent,
    // so two pixels take eight bytes.
    b.text("#?RADIANCE\n\n-Y 1 +X 2\n").raw({1, 2, 3, 136, 4, 5, 6, 136});
    break;
  case 6: { // SGI
    Bytes h(true);
    // The 12 bytes of fields and 500 of fill make the 512-byte header; the six bytes after it are
    // three planes of two samples.
    h.be16(474).u8(0).u8(1).be16(3).be16(2).be16(1).be16(3).fill(500, 0).fill(6, 9);
    b = h;
    break;
  }
  case 7: { // PIC
    Bytes h(true);
    // 104 bytes of header with width before height, a four-byte channel record, then six bytes of
    // pixels.
    h.be32(0x5380F634).fill(84, 0).text("PICT").be16(2).be16(1).fill(8, 0).raw({0, 8, 0, 0xE0}).fill(6, 9);
    b = h;
    break;
  }
  case 8: { // TIFF
    TIFF *tif = TIFFOpen(path.c_str(), "w");
    // TIFFSetField takes variable arguments, so nothing converts them to the tag's type; the width
    // and height are passed as unsigned values for that reason.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 2u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    uint8_t line[6] = {1, 2, 3, 4, 5, 6};
    TIFFWriteScanline(tif, line, 0, 0);
    // Closing writes the directory, without which the file could not be read back.
    TIFFClose(tif);
    return path;
  }
  case 9: { // PSD
    Bytes h(true);
    // Only the 26-byte header is written, height before width, since the PSD entry has no file
    // loader to read pixels.
    h.text("8BPS").be16(1).fill(6, 0).be16(3).be32(1).be32(2).be16(8).be16(3);
    b = h;
    break;
  }
  default: // DDS: RGB of 32 bits a pixel
    // "DDS " and the 124-byte header come to 128 bytes, height before width; the colour masks
    // follow on the next line, and two 4-byte pixels end the file.
    b.text("DDS ").le32(124).le32(0).le32(1).le32(2).fill(56, 0).le32(32).le32(0x40).le32(0).le32(32);
    b.le32(0xFF0000).le32(0xFF00).le32(0xFF).le32(0).fill(20, 0).fill(8, 9);
    break;
  }
  writeFile(path, b.data);
  return path;
}

} // namespace

// What each entry writes into the caller's record, every field of it: the
// fields a format fills, and the others left as the caller had them (77),
// set to 0 by the loaders that clear the record first (BMP and SGI, and
// the OpenEXR header reader), or 0 with `reserved` 1 where a loader builds
// its own record (PIC, TIFF and OpenEXR file loaders).
TEST(ImageInfo, WhatEachEntryFillsFieldByField) {
  // Stands for a field the loader did not touch; the sentinel record below must use the same
  // number.
  constexpr int32_t S = 77;
  struct Row {
    const char *format;
    // The values follow the column order given below. For OpenEXR, 48 bits are three 16-bit
    // halves. The PSD row leaves this array empty, which is never compared because that entry has
    // no file loader.
    int32_t file[15];
    // This can differ from the file result: the TIFF header reader sets sampleFormat to 0 but
    // leaves the fields from dataX to reserved alone, and the OpenEXR one leaves `reserved` at 0
    // where the file loader gives 1.
    int32_t header[15];
  };
  // width height bits channels bytes dataX dataY dataW dataH dispX dispY dispW dispH reserved sampleFormat
  const Row rows[] = {
      {"PNG", {2, 1, 24, 3, 3, S, S, S, S, S, S, S, S, S, S}, {2, 1, 24, 3, 3, S, S, S, S, S, S, S, S, S, S}},
      {"TGA", {2, 1, 24, 3, 3, S, S, S, S, S, S, S, S, S, S}, {2, 1, 24, 3, 3, S, S, S, S, S, S, S, S, S, S}},
      {"JPG", {2, 1, 24, 3, 3, S, S, S, S, S, S, S, S, S, S}, {2, 1, 24, 3, 3, S, S, S, S, S, S, S, S, S, S}},
      {"BMP", {2, 1, 24, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {2, 1, 24, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"EXR", {2, 1, 48, 3, 0, 0, 0, 2, 1, 0, 0, 2, 1, 1, 0}, {2, 1, 48, 3, 0, 0, 0, 2, 1, 0, 0, 2, 1, 0, 0}},
      {"HDR", {2, 1, 32, 4, 16, S, S, S, S, S, S, S, S, S, S}, {2, 1, 32, 4, 16, S, S, S, S, S, S, S, S, S, S}},
      {"SGI", {2, 1, 24, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {2, 1, 24, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"PIC", {2, 1, 24, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}, {2, 1, 24, 3, 3, S, S, S, S, S, S, S, S, S, S}},
      {"TIF", {2, 1, 24, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}, {2, 1, 24, 3, 3, S, S, S, S, S, S, S, S, S, 0}},
      {"PSD", {}, {2, 1, 32, 4, 4, S, S, S, S, S, S, S, S, S, S}},
      {"DDS", {2, 1, 32, 3, 10, S, S, S, S, S, S, S, S, S, S}, {2, 1, 32, 3, 10, S, S, S, S, S, S, S, S, S, S}},
  };
  // Flattens the record in the same order as the expected arrays, so a failure prints all fifteen
  // values side by side.
  auto fields = [](const ImageInfo &info) {
    return std::vector<int32_t>{info.width,      info.height,     info.bitsPerPixel, info.channels,
                                info.bytesPerPixel, info.dataX,   info.dataY,        info.dataWidth,
                                info.dataHeight, info.displayX,   info.displayY,     info.displayWidth,
                                info.displayHeight, info.reserved, info.sampleFormat};
  };
  // Sets each field to 77, overriding the defaults, so that a 0 or 1 found afterwards was written
  // by the loader.
  auto sentinel = [] {
    ImageInfo info;
    for (int32_t ImageInfo::*field :
         {&ImageInfo::width, &ImageInfo::height, &ImageInfo::bitsPerPixel, &ImageInfo::channels,
          &ImageInfo::bytesPerPixel, &ImageInfo::dataX, &ImageInfo::dataY, &ImageInfo::dataWidth,
          &ImageInfo::dataHeight, &ImageInfo::displayX, &ImageInfo::displayY, &ImageInfo::displayWidth,
          &ImageInfo::displayHeight, &ImageInfo::reserved, &ImageInfo::sampleFormat})
      info.*field = 77;
    return info;
  };
  for (int i = 0; i < kImageFormatCount; ++i) {
    // The expected row, the table entry and the case in twoPixelFile share the index, so a new
    // format has to be added at the same position in all three.
    const Row &row = rows[i];
    SCOPED_TRACE(row.format);
    const std::string path = twoPixelFile(i);
    if (path.empty())
      continue; // no tool to write the file with
    if (kImageFormats[i].loadFile) {
      MemoryImageSink sink;
      // Each call gets a fresh sentinel record; reusing one would let the file loader's values
      // pass for the header reader's.
      ImageInfo info = sentinel();
      // A failed load ends the test, since comparing a partly filled record would only add
      // misleading failures.
      ASSERT_FALSE(kImageFormats[i].loadFile(path.c_str(), &sink, &info));
      EXPECT_EQ(fields(info), std::vector<int32_t>(row.file, row.file + 15));
    }
    ImageInfo info = sentinel();
    ASSERT_FALSE(kImageFormats[i].loadHeader(path.c_str(), &info));
    EXPECT_EQ(fields(info), std::vector<int32_t>(row.header, row.header + 15));
  }
}

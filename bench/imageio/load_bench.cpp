// Whole-file loads of 4096 x 4096 images (PNG, JPEG, EXR, TIFF) into a
// memory sink, beside the plain decoder library reading the same file into
// a buffer of its own output format (decoder/*). The files are made once in
// $TMPDIR: PNG, JPEG and TIFF with ImageMagick, EXR (half RGBA) through the
// OpenEXR library; a format whose file could not be made is skipped.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfRgbaFile.h>
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <vector>

#include "znutils/imageio/ImageLoaders.h"
#include "znutils/imageio/MemoryImageSink.h"

namespace {

// Times two routes from the same image file to pixels in memory. The bodies loadFile and decoder
// both take their path from benchFile, where an empty string means the file could not be made.
// Each then runs its operation once untimed, as a check, before repeating it in the timed loop.
// The operation comes in as a function pointer, so one body serves four formats. Both count 4096 x
// 4096 items per iteration, so the rates read as pixels per second and compare across rows.
std::string benchFile(const char *extension) {
  const char *dir = std::getenv("TMPDIR");
  const std::string base = std::string(dir ? dir : "/tmp") + "/znimageio-bench-4096";
  const std::string path = base + extension;
  const std::string png = base + ".png";
  // "test -s" holds only for an existing file that is not empty, so convert runs just when the PNG
  // is absent. This step runs for each extension, since the PNG is the source of the JPEG and TIFF
  // files.
  if (std::system(("test -s '" + png + "' || convert -size 4096x4096 plasma:fractal -seed 1 -depth 8 '" +
                   png + "' 2>/dev/null").c_str()) != 0)
    return {};
  if (std::string(extension) == ".exr") {
    if (std::system(("test -s '" + path + "'").c_str()) != 0) {
      std::vector<Imf::Rgba> pixels(size_t(4096) * 4096);
      // The index splits into column i % 4096 and row i / 4096: pixel 4097 is column 1 of row 1,
      // so red and green are both 1/4096.
      for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = Imf::Rgba(float(i % 4096) / 4096.0f, float(i / 4096) / 4096.0f, 0.5f, 1.0f);
      Imf::RgbaOutputFile out(path.c_str(), 4096, 4096, Imf::WRITE_RGBA);
      // The strides count pixels, not bytes: 1 to the next column, 4096 to the next row.
      out.setFrameBuffer(pixels.data(), 1, 4096);
      out.writePixels(4096);
    }
  } else if (std::system(("test -s '" + path + "' || convert '" + png + "' '" + path + "' 2>/dev/null").c_str()) != 0) {
    return {};
  }
  return path;
}

using LoadFn = ZnUtils::ErrorCode (*)(const char *, ZnUtils::ImageSink *, ZnUtils::ImageInfo *);

void loadFile(benchmark::State &state, LoadFn Load, const char *extension) {
  const std::string path = benchFile(extension);
  ZnUtils::MemoryImageSink probe;
  // A nonzero ErrorCode counts as failure here. The probe load runs before the timing starts and
  // also shows that the file is readable.
  if (path.empty() || Load(path.c_str(), &probe, nullptr)) {
    state.SkipWithError("fixture could not be made or loaded");
    return;
  }
  for (auto _ : state) {
    // A new sink per iteration lets each load start from an empty one; building and destroying it
    // is part of the time.
    ZnUtils::MemoryImageSink sink;
    benchmark::DoNotOptimize(Load(path.c_str(), &sink, nullptr));
  }
  state.SetItemsProcessed(state.iterations() * 4096 * 4096);
}

// ---- the plain decoders -------------------------------------------------

bool decodePng(const std::string &path) {
  FILE *file = std::fopen(path.c_str(), "rb");
  if (!file)
    return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // The read struct was made without error callbacks, so libpng reports a failure by jumping back
  // to this point. It has to be set before the first read call that can fail.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  // No transformations are requested, so this is the row size of the file's own format: 8-bit RGB
  // at 4096 columns gives 12288 bytes.
  const size_t rowBytes = png_get_rowbytes(png, info);
  std::vector<png_byte> pixels(rowBytes * height);
  for (png_uint_32 y = 0; y < height; ++y)
    png_read_row(png, pixels.data() + rowBytes * y, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  benchmark::DoNotOptimize(pixels.data());
  return true;
}

bool decodeJpeg(const std::string &path) {
  FILE *file = std::fopen(path.c_str(), "rb");
  if (!file)
    return false;
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  // The error manager must be in place before jpeg_create_decompress, which can already report
  // through it.
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  // The output dimensions are valid only after jpeg_start_decompress; three components at width
  // 4096 make 12288 bytes per row.
  const size_t rowBytes = size_t(cinfo.output_width) * size_t(cinfo.output_components);
  std::vector<JSAMPLE> pixels(rowBytes * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    // jpeg_read_scanlines advances output_scanline, so the row address is worked out anew each
    // time and the loop needs no counter.
    JSAMPROW row = pixels.data() + rowBytes * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(file);
  benchmark::DoNotOptimize(pixels.data());
  return true;
}

bool decodeTiff(const std::string &path) {
  TIFF *tif = TIFFOpen(path.c_str(), "r");
  if (!tif)
    return false;
  const tmsize_t stripSize = TIFFStripSize(tif);
  const uint32_t strips = TIFFNumberOfStrips(tif);
  // Each strip gets a slot of full strip size. The last strip may hold fewer rows, and the rest of
  // its slot then stays zero.
  std::vector<uint8_t> pixels(size_t(stripSize) * strips);
  bool ok = true;
  for (uint32_t s = 0; s < strips && ok; ++s)
    ok = TIFFReadEncodedStrip(tif, s, pixels.data() + size_t(stripSize) * s, stripSize) >= 0;
  TIFFClose(tif);
  benchmark::DoNotOptimize(pixels.data());
  return ok;
}

bool decodeExr(const std::string &path) {
  Imf::InputFile file(path.c_str());
  const Imath::Box2i window = file.header().dataWindow();
  // Data window bounds are inclusive, hence the + 1: 0 to 4095 is 4096 columns.
  const size_t width = size_t(window.max.x - window.min.x + 1);
  const size_t height = size_t(window.max.y - window.min.y + 1);
  std::vector<float> pixels(width * height * 4);
  Imf::FrameBuffer frame;
  const char *names[] = {"R", "G", "B", "A"};
  // OpenEXR addresses a slice from pixel (0, 0), even if the window starts elsewhere, so the base
  // moves back by the window's origin. With origin (2, 1) and width 10 it moves back 12 pixels,
  // and pixel (2, 1) lands on the first element.
  char *base = reinterpret_cast<char *>(pixels.data()) -
               (size_t(window.min.x) + size_t(window.min.y) * width) * 4 * sizeof(float);
  // The four channels interleave: channel c starts 4 * c bytes in, and pixels are 16 bytes apart.
  // A channel absent from the file is filled with 0, or with 1 for alpha, which makes the image
  // opaque.
  for (int c = 0; c < 4; ++c)
    frame.insert(names[c], Imf::Slice(Imf::FLOAT, base + c * sizeof(float), 4 * sizeof(float),
                                      width * 4 * sizeof(float), 1, 1, c == 3 ? 1.0 : 0.0));
  file.setFrameBuffer(frame);
  file.readPixels(window.min.y, window.max.y);
  benchmark::DoNotOptimize(pixels.data());
  return true;
}

void decoder(benchmark::State &state, bool (*decode)(const std::string &), const char *extension) {
  const std::string path = benchFile(extension);
  // This first decode is untimed, so a failing decoder is reported before the loop begins.
  if (path.empty() || !decode(path)) {
    state.SkipWithError("fixture could not be made or decoded");
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(decode(path));
  state.SetItemsProcessed(state.iterations() * 4096 * 4096);
}

} // namespace

BENCHMARK_CAPTURE(decoder, png, decodePng, ".png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decoder, jpeg, decodeJpeg, ".jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decoder, tiff, decodeTiff, ".tif")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decoder, exr, decodeExr, ".exr")->Unit(benchmark::kMillisecond);
// These use the same extensions as the decoder rows, so both sides read the same files.
BENCHMARK_CAPTURE(loadFile, png, ZnUtils::LoadPNGFile, ".png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(loadFile, jpeg, ZnUtils::LoadJPGFile, ".jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(loadFile, tiff, ZnUtils::LoadTIFFile, ".tif")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(loadFile, exr, ZnUtils::LoadEXRFile, ".exr")->Unit(benchmark::kMillisecond);

// Whole-file loads of 4096 x 4096 images (PNG, JPEG, EXR, TIFF) into a
// memory sink. The files are made once in $TMPDIR: PNG, JPEG and TIFF with
// ImageMagick, EXR (half RGBA) through the OpenEXR library; a format whose
// file could not be made is skipped.

#include <cstdlib>
#include <string>

#include <OpenEXR/ImfRgbaFile.h>
#include <benchmark/benchmark.h>
#include <vector>

#include "znutils/imageio/ImageLoaders.h"
#include "znutils/imageio/MemoryImageSink.h"

namespace {

std::string benchFile(const char *extension) {
  const char *dir = std::getenv("TMPDIR");
  const std::string base = std::string(dir ? dir : "/tmp") + "/znimageio-bench-4096";
  const std::string path = base + extension;
  const std::string png = base + ".png";
  if (std::system(("test -s '" + png + "' || convert -size 4096x4096 plasma:fractal -seed 1 -depth 8 '" +
                   png + "' 2>/dev/null").c_str()) != 0)
    return {};
  if (std::string(extension) == ".exr") {
    if (std::system(("test -s '" + path + "'").c_str()) != 0) {
      std::vector<Imf::Rgba> pixels(size_t(4096) * 4096);
      for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = Imf::Rgba(float(i % 4096) / 4096.0f, float(i / 4096) / 4096.0f, 0.5f, 1.0f);
      Imf::RgbaOutputFile out(path.c_str(), 4096, 4096, Imf::WRITE_RGBA);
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
  if (path.empty() || Load(path.c_str(), &probe, nullptr)) {
    state.SkipWithError("fixture could not be made or loaded");
    return;
  }
  for (auto _ : state) {
    ZnUtils::MemoryImageSink sink;
    benchmark::DoNotOptimize(Load(path.c_str(), &sink, nullptr));
  }
  state.SetItemsProcessed(state.iterations() * 4096 * 4096);
}

} // namespace

BENCHMARK_CAPTURE(loadFile, png, ZnUtils::LoadPNGFile, ".png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(loadFile, jpeg, ZnUtils::LoadJPGFile, ".jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(loadFile, tiff, ZnUtils::LoadTIFFile, ".tif")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(loadFile, exr, ZnUtils::LoadEXRFile, ".exr")->Unit(benchmark::kMillisecond);

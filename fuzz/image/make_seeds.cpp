// Seeds of image_decode_fuzz: small files of every format the tests make,
// and the image loaders' corpus, each behind its format byte.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ImageFiles.h"

namespace {

// Norix::ImageFormat order.
enum : uint8_t { kBmp, kExr, kHdr, kJpeg, kPic, kPng, kSgi, kTga, kTiff, kDds };

// The fuzz target takes the first byte modulo 10 as the format and decodes from the second byte
// on, so the image file must follow unchanged; binary mode prevents newline translation.
void writeSeed(const std::string &dir, const std::string &name, uint8_t format, const ImageFiles::Bytes &bytes) {
  std::ofstream out(dir + "/" + name, std::ios::binary);
  out.put(char(format));
  out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

int formatOfExtension(std::string ext) {
  // tolower is undefined for negative values other than EOF, hence the cast to unsigned char.
  for (char &c : ext)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  const std::pair<const char *, uint8_t> known[] = {
      {".bmp", kBmp}, {".exr", kExr}, {".hdr", kHdr}, {".jpg", kJpeg}, {".pic", kPic},
      {".png", kPng}, {".sgi", kSgi}, {".tga", kTga}, {".tif", kTiff}, {".dds", kDds}};
  for (const auto &[name, format] : known)
    if (ext == name)
      return format;
  // Only the exact spellings above match, so ".jpeg" and ".tiff" also end here. Callers must test
  // for -1 before narrowing: as a uint8_t it becomes 255, and 255 % 10 = 5 would select PNG.
  return -1;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: image_seeds DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::vector<uint16_t> samples(4 * 4 * 4);
  // The values climb to 63 * 37 = 2331, past what 8 bits can hold.
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = uint16_t(i * 37);
  writeSeed(dir, "rgba8.png", kPng, ImageFiles::png(4, 4, 4, 8, std::vector<uint16_t>(samples.size(), 200)));
  writeSeed(dir, "grey16.png", kPng, ImageFiles::png(4, 4, 1, 16, samples));
  writeSeed(dir, "rgb.jpg", kJpeg, ImageFiles::jpeg(8, 8, 3, ImageFiles::Bytes(8 * 8 * 3, 90)));
  // The sample count follows the dimensions: 2 * 2 * 3 = 12 here, 2 * 2 * 4 = 16 for the next one.
  writeSeed(dir, "rgb16.tif", kTiff, ImageFiles::tiff(2, 2, 3, 16, std::vector<double>(12, 1000)));
  writeSeed(dir, "float.tif", kTiff, ImageFiles::tiff(2, 2, 4, 32, std::vector<double>(16, 0.5)));
  writeSeed(dir, "rgba.exr", kExr, ImageFiles::exr(2, 2, 4, std::vector<float>(16, 0.25f)));
  writeSeed(dir, "flat.hdr", kHdr, ImageFiles::hdr(2, 2, ImageFiles::Bytes(16, 130)));
  writeSeed(dir, "grey.tga", kTga, ImageFiles::tga(3, 2, 1, ImageFiles::Bytes(6, 7)));
  writeSeed(dir, "rgb.bmp", kBmp, ImageFiles::bmp(3, 2, ImageFiles::Bytes(18, 60)));
  // PIC, SGI and DDS have no generated seed above, so they come only from this folder.
  for (const auto &entry : std::filesystem::directory_iterator(ZN_IMAGEIO_CORPUS)) {
    const int format = formatOfExtension(entry.path().extension().string());
    if (format < 0)
      continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const ImageFiles::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The prefix keeps a corpus file such as rgb.bmp from overwriting the generated seed of that
    // name.
    writeSeed(dir, "corpus-" + entry.path().filename().string(), uint8_t(format), bytes);
  }
  return 0;
}

#include "znutils/imageio/ImageFormatDesc.h"

#include <cctype>
#include <cstring>

#include "znutils/imageio/ImageLoaders.h"

namespace ZnUtils {

const ImageFormatDesc kImageFormats[kImageFormatCount] = {
    {".PNG", LoadPNGFile, LoadPNGHeader, nullptr, kImageFormatPNG},
    {".TGA", LoadTGAFile, LoadTGAHeader, nullptr, kImageFormatTGA},
    {".JPG|.JPEG|.JPE", LoadJPGFile, LoadJPGHeader, nullptr, kImageFormatJPG},
    {".BMP", LoadBMPFile, LoadBMPHeader, nullptr, kImageFormatBMP},
    {".EXR", LoadEXRFile, LoadEXRHeader, LoadEXRAttributes, kImageFormatEXR},
    {".HDR", LoadHDRFile, LoadHDRHeader, nullptr, kImageFormatHDR},
    {".SGI|.RGB|.RGBA", LoadSGIFile, LoadSGIHeader, nullptr, kImageFormatSGI},
    {".PIC", LoadPICFile, LoadPICHeader, nullptr, kImageFormatPIC},
    {".TIF|.TIFF", LoadTIFFile, LoadTIFHeader, LoadTIFAttributes, kImageFormatTIF},
    {".PSD", nullptr, LoadPSDHeader, nullptr, kImageFormatPSD},
    {".DDS", LoadDDSFile, LoadDDSHeader, nullptr, kImageFormatDDS},
};

namespace {

bool sameIgnoringCase(const char *a, const char *b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

} // namespace

const ImageFormatDesc *findImageFormat(const char *path) {
  if (!path)
    return nullptr;
  const char *dot = std::strrchr(path, '.');
  if (!dot || std::strpbrk(dot, "/\\"))
    return nullptr;
  const size_t length = std::strlen(dot);
  for (const ImageFormatDesc &desc : kImageFormats) {
    const char *p = desc.extensions;
    while (*p) {
      const char *bar = std::strchr(p, '|');
      const size_t n = bar ? static_cast<size_t>(bar - p) : std::strlen(p);
      if (n == length && sameIgnoringCase(p, dot, n))
        return &desc;
      p += n + (bar ? 1 : 0);
    }
  }
  return nullptr;
}

} // namespace ZnUtils

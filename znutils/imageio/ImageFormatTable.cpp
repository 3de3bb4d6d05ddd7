/*
 * Defines the format table and the lookup that picks an entry from a path's extension.
 * findImageFormat isolates the text from the last dot, then walks each entry's list of extensions
 * separated by bars until one matches in full. The result points into the constant table, so
 * callers don't free it.
 */
#include "znutils/imageio/ImageFormatDesc.h"

#include <cctype>
#include <cstring>

#include "znutils/imageio/ImageLoaders.h"

namespace ZnUtils {

// Rows aren't in formatId order (PNG, id 5, comes first), so an id can't be used as an index. Null
// pointers mark operations a format lacks: PSD has header functions only, so test a pointer before
// calling it.
const ImageFormatDesc kImageFormats[kImageFormatCount] = {
    {".PNG", LoadPNGFile, LoadPNGHeader, nullptr, kImageFormatPNG, LoadPNGStream, LoadPNGStreamHeader},
    {".TGA", LoadTGAFile, LoadTGAHeader, nullptr, kImageFormatTGA, LoadTGAStream, LoadTGAStreamHeader},
    {".JPG|.JPEG|.JPE", LoadJPGFile, LoadJPGHeader, nullptr, kImageFormatJPG, LoadJPGStream, LoadJPGStreamHeader},
    {".BMP", LoadBMPFile, LoadBMPHeader, nullptr, kImageFormatBMP, LoadBMPStream, LoadBMPStreamHeader},
    {".EXR", LoadEXRFile, LoadEXRHeader, LoadEXRAttributes, kImageFormatEXR, LoadEXRStream, LoadEXRStreamHeader},
    {".HDR", LoadHDRFile, LoadHDRHeader, nullptr, kImageFormatHDR, LoadHDRStream, LoadHDRStreamHeader},
    {".SGI|.RGB|.RGBA", LoadSGIFile, LoadSGIHeader, nullptr, kImageFormatSGI, LoadSGIStream, LoadSGIStreamHeader},
    {".PIC", LoadPICFile, LoadPICHeader, nullptr, kImageFormatPIC, LoadPICStream, LoadPICStreamHeader},
    {".TIF|.TIFF", LoadTIFFile, LoadTIFHeader, LoadTIFAttributes, kImageFormatTIF, LoadTIFStream, LoadTIFStreamHeader},
    {".PSD", nullptr, LoadPSDHeader, nullptr, kImageFormatPSD, nullptr, LoadPSDStreamHeader},
    {".DDS", LoadDDSFile, LoadDDSHeader, nullptr, kImageFormatDDS, LoadDDSStream, LoadDDSStreamHeader},
};

namespace {

// The casts matter because toupper is undefined for negative char values other than EOF.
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
  // A separator after the last dot means the dot belongs to a directory, as in "v1.2/image", and
  // the file has no extension.
  if (!dot || std::strpbrk(dot, "/\\"))
    return nullptr;
  const size_t length = std::strlen(dot);
  for (const ImageFormatDesc &desc : kImageFormats) {
    const char *p = desc.extensions;
    while (*p) {
      const char *bar = std::strchr(p, '|');
      const size_t n = bar ? static_cast<size_t>(bar - p) : std::strlen(p);
      // Lengths must agree first, so ".RGB" doesn't match a ".RGBA" file.
      if (n == length && sameIgnoringCase(p, dot, n))
        return &desc;
      // Steps over the extension and its bar: in ".TIF|.TIFF" the first step is 4 + 1, landing on
      // the second dot. Without a bar it lands on the terminator and ends the loop.
      p += n + (bar ? 1 : 0);
    }
  }
  return nullptr;
}

} // namespace ZnUtils

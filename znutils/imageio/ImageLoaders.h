#pragma once
// Entry functions of the format table. Paths are UTF-8. Every entry returns
// an empty ErrorCode on success and never throws; codes are ImageError
// numbers (znutils/core/ImageErrors.h).

#include <cstdint>

#include "znutils/core/ErrorCode.h"
#include "znutils/imageio/ImageInfo.h"
#include "znutils/imageio/ImageSink.h"

namespace ZnUtils {

ErrorCode LoadPNGFile(const char *path, ImageSink *sink, ImageInfo *info);
ErrorCode LoadPNGHeader(const char *path, ImageInfo *info);
ErrorCode LoadTGAFile(const char *path, ImageSink *sink, ImageInfo *info);
ErrorCode LoadTGAHeader(const char *path, ImageInfo *info);
ErrorCode LoadJPGFile(const char *path, ImageSink *sink, ImageInfo *info);
ErrorCode LoadJPGHeader(const char *path, ImageInfo *info);
ErrorCode LoadBMPFile(const char *path, ImageSink *sink, ImageInfo *info);
ErrorCode LoadBMPHeader(const char *path, ImageInfo *info);
ErrorCode LoadEXRFile(const char *path, ImageSink *sink, ImageInfo *info);
ErrorCode LoadEXRHeader(const char *path, ImageInfo *info);
int32_t LoadEXRAttributes(const char *path, char *text, int32_t size);
ErrorCode LoadHDRFile(const char *path, ImageSink *sink, ImageInfo *info);
ErrorCode LoadHDRHeader(const char *path, ImageInfo *info);
ErrorCode LoadSGIFile(const char *path, ImageSink *sink, ImageInfo *info);
ErrorCode LoadSGIHeader(const char *path, ImageInfo *info);
ErrorCode LoadPICFile(const char *path, ImageSink *sink, ImageInfo *info);
ErrorCode LoadPICHeader(const char *path, ImageInfo *info);
ErrorCode LoadTIFFile(const char *path, ImageSink *sink, ImageInfo *info);
ErrorCode LoadTIFHeader(const char *path, ImageInfo *info);
int32_t LoadTIFAttributes(const char *path, char *text, int32_t size);
ErrorCode LoadPSDHeader(const char *path, ImageInfo *info);
ErrorCode LoadDDSFile(const char *path, ImageSink *sink, ImageInfo *info);
ErrorCode LoadDDSHeader(const char *path, ImageInfo *info);

} // namespace ZnUtils

/*
 * Declares the functions that the format table stores as pointers, one group for each image
 * format. A caller normally finds a table entry by extension and calls through it, choosing the
 * path or stream form and either a full decode into an ImageSink or a header read into an
 * ImageInfo. The two attribute functions stand apart: they return a number instead of an
 * ErrorCode.
 */
#pragma once
// Entry functions of the format table. The stream entries read from the
// stream's position (a file or bytes in memory); the path entries open the
// file (UTF-8 name, with retry) and call them. Every entry returns an empty
// ErrorCode on success and never throws; codes are ImageError numbers
// (znutils/core/ImageErrors.h).

#include <cstdint>

#include "znutils/core/ErrorCode.h"
#include "znutils/imageio/ImageInfo.h"
#include "znutils/imageio/ImageSink.h"

namespace ZnUtils {

// A forward declaration is enough because streams are passed by reference here; code that calls
// their methods needs PStream.h.
class PStream;

// The signatures have to keep matching the function pointer types in ImageFormatDesc.h, or the
// table's initialisers stop compiling.
ErrorCode LoadPNGFile(const char *path, ImageSink *sink, ImageInfo *info);
ErrorCode LoadPNGStream(PStream &stream, ImageSink *sink, ImageInfo *info);
ErrorCode LoadPNGHeader(const char *path, ImageInfo *info);
ErrorCode LoadPNGStreamHeader(PStream &stream, ImageInfo *info);
ErrorCode LoadTGAFile(const char *path, ImageSink *sink, ImageInfo *info);
ErrorCode LoadTGAStream(PStream &stream, ImageSink *sink, ImageInfo *info);
ErrorCode LoadTGAHeader(const char *path, ImageInfo *info);
ErrorCode LoadTGAStreamHeader(PStream &stream, ImageInfo *info);
// When the file can't be opened, the error carries this function's name as context and the sink is
// never touched. The file is closed before the call returns.
ErrorCode LoadJPGFile(const char *path, ImageSink *sink, ImageInfo *info);
// A null sink fails before the stream is read, and the image size is checked before the sink hears
// of it. A fatal error during decoding can leave the sink with its size set and some rows stored,
// while info is written only on success.
ErrorCode LoadJPGStream(PStream &stream, ImageSink *sink, ImageInfo *info);
ErrorCode LoadJPGHeader(const char *path, ImageInfo *info);
// Fills width, height, bitsPerPixel, channels and bytesPerPixel and leaves the other fields as
// they were; a null info is an error. Data is read in blocks of up to 65536 bytes, so the stream
// ends up past the header: seek back before decoding from it.
ErrorCode LoadJPGStreamHeader(PStream &stream, ImageInfo *info);
ErrorCode LoadBMPFile(const char *path, ImageSink *sink, ImageInfo *info);
ErrorCode LoadBMPStream(PStream &stream, ImageSink *sink, ImageInfo *info);
ErrorCode LoadBMPHeader(const char *path, ImageInfo *info);
ErrorCode LoadBMPStreamHeader(PStream &stream, ImageInfo *info);
ErrorCode LoadEXRFile(const char *path, ImageSink *sink, ImageInfo *info);
ErrorCode LoadEXRStream(PStream &stream, ImageSink *sink, ImageInfo *info);
ErrorCode LoadEXRHeader(const char *path, ImageInfo *info);
ErrorCode LoadEXRStreamHeader(PStream &stream, ImageInfo *info);
/// As the stream entries, with the name of the file the stream reads, which
/// the library's messages quote (null: "stream").
ErrorCode LoadEXRNamedStream(PStream &stream, const char *name, ImageSink *sink, ImageInfo *info);
// The extra name parameter keeps this from fitting ImageLoadStreamHeaderFn, so the table holds
// LoadEXRStreamHeader instead.
ErrorCode LoadEXRNamedStreamHeader(PStream &stream, const char *name, ImageInfo *info);
// Non-zero means success here, the opposite of an ErrorCode, which tests true on failure.
int32_t LoadEXRAttributes(const char *path, char *text, int32_t size);
ErrorCode LoadHDRFile(const char *path, ImageSink *sink, ImageInfo *info);
ErrorCode LoadHDRStream(PStream &stream, ImageSink *sink, ImageInfo *info);
ErrorCode LoadHDRHeader(const char *path, ImageInfo *info);
ErrorCode LoadHDRStreamHeader(PStream &stream, ImageInfo *info);
// The table sends .RGB and .RGBA files here as well as .SGI.
ErrorCode LoadSGIFile(const char *path, ImageSink *sink, ImageInfo *info);
ErrorCode LoadSGIStream(PStream &stream, ImageSink *sink, ImageInfo *info);
ErrorCode LoadSGIHeader(const char *path, ImageInfo *info);
ErrorCode LoadSGIStreamHeader(PStream &stream, ImageInfo *info);
ErrorCode LoadPICFile(const char *path, ImageSink *sink, ImageInfo *info);
ErrorCode LoadPICStream(PStream &stream, ImageSink *sink, ImageInfo *info);
ErrorCode LoadPICHeader(const char *path, ImageInfo *info);
ErrorCode LoadPICStreamHeader(PStream &stream, ImageInfo *info);
ErrorCode LoadTIFFile(const char *path, ImageSink *sink, ImageInfo *info);
ErrorCode LoadTIFStream(PStream &stream, ImageSink *sink, ImageInfo *info);
ErrorCode LoadTIFStream(PStream &stream, ImageSink *sink, ImageInfo *info);
ErrorCode LoadTIFHeader(const char *path, ImageInfo *info);
ErrorCode LoadTIFStreamHeader(PStream &stream, ImageInfo *info);
ErrorCode LoadTIFStreamHeader(PStream &stream, ImageInfo *info);
// Only this and LoadEXRAttributes fill the table's loadAttributes; the other rows hold null there.
int32_t LoadTIFAttributes(const char *path, char *text, int32_t size);
// PSD offers header reading alone, so its table row has null for both loadFile and loadStream.
ErrorCode LoadPSDHeader(const char *path, ImageInfo *info);
ErrorCode LoadPSDStreamHeader(PStream &stream, ImageInfo *info);
ErrorCode LoadPSDStreamHeader(PStream &stream, ImageInfo *info);
// DDS is the table's last row, so findImageFormat gets to it after the other extensions have
// failed to match.
ErrorCode LoadDDSFile(const char *path, ImageSink *sink, ImageInfo *info);
ErrorCode LoadDDSStream(PStream &stream, ImageSink *sink, ImageInfo *info);
ErrorCode LoadDDSStream(PStream &stream, ImageSink *sink, ImageInfo *info);
ErrorCode LoadDDSHeader(const char *path, ImageInfo *info);
ErrorCode LoadDDSStreamHeader(PStream &stream, ImageInfo *info);
ErrorCode LoadDDSStreamHeader(PStream &stream, ImageInfo *info);

} // namespace ZnUtils

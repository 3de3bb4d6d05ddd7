/*
 * Builds whole image files in memory so that the decoders can be checked against known pixels. PNG
 * and JPEG are encoded straight into a growing buffer, TIFF and EXR are written to a scratch path
 * and read back once the writer has closed, and the simpler formats are put together byte by byte.
 * Each builder stands alone and shares only the small helpers for little-endian numbers, scratch
 * files and PNG output. Sample counts are not checked against the dimensions, so a caller must
 * pass enough values for the size it names.
 */
#include "ImageFiles.h"

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfOutputFile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace ImageFiles {

namespace {

// Low byte first whatever the host's order, as TGA and BMP headers require: 20000 (0x4E20) becomes
// 20 4E. Bits above the lowest 16 are dropped.
void put16(Bytes& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
// The low half goes first, so 54 becomes 36 00 00 00.
void put32(Bytes& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

/// A scratch file removed when the object goes.
struct ScratchFile {
    std::string dir;
    std::string path;
    explicit ScratchFile(const char* name) {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char pattern[] = "/tmp/norix_image_test_XXXXXX";
        if (!mkdtemp(pattern))
            throw std::runtime_error("mkdtemp failed");
        dir = pattern;
        path = dir + "/" + name;
    }
    ~ScratchFile() {
        // The file goes before its directory, because rmdir removes only an empty one.
        std::remove(path.c_str());
        rmdir(dir.c_str());
    }
    // Call this only after the writer has closed the file, or buffered data may still be absent
    // from it.
    Bytes read() const {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

// libpng calls this for each piece of output; the pointer registered with png_set_write_fn is the
// Bytes to append to.
void pngWrite(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

} // namespace

Bytes png(int width, int height, int channels, int bitDepth, const std::vector<uint16_t>& samples) {
    // Indexed by channel count, 1 to 4; entry 0 only fills the slot that no image uses.
    static constexpr int kTypes[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                     PNG_COLOR_TYPE_RGBA};
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, pngWrite, nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bitDepth, kTypes[channels],
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const size_t rowSamples = size_t(width * channels);
    std::vector<png_byte> row(rowSamples * size_t(bitDepth / 8));
    for (int y = 0; y < height; ++y) {
        for (size_t i = 0; i < rowSamples; ++i) {
            const uint16_t v = samples[size_t(y) * rowSamples + i];
            if (bitDepth == 16) {
                // PNG stores 16-bit samples high byte first: 12345 (0x3039) is written as 30 39 on
                // any host.
                row[2 * i] = png_byte(v >> 8);
                row[2 * i + 1] = png_byte(v);
            } else {
                row[i] = png_byte(v);
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes jpeg(int width, int height, int components, const Bytes& samples) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    // Starting from null and 0 makes libjpeg allocate the output itself and leave its release to
    // the caller.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    // Set before jpeg_set_defaults, which derives the file's own colour space from this value.
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline, which therefore serves as both loop counter and
    // row index.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + size_t(cinfo.next_scanline) * size_t(width * components));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // buffer and size are final only after jpeg_finish_compress, so the copy has to wait until
    // here.
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    // jpeg_destroy_compress does not release the memory destination's buffer.
    std::free(buffer);
    return out;
}

Bytes tiff(int width, int height, int channels, int bitDepth, const std::vector<double>& samples) {
    ScratchFile file("image.tif");
    TIFF* tif = TIFFOpen(file.path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(channels));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(bitDepth));
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, uint16_t(bitDepth == 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(channels >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(height));
    // The photometric tag accounts for one or three samples, so a second or fourth must be
    // declared as an extra one, here alpha not multiplied into the colour.
    if (channels == 4 || channels == 2) {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), &extra);
    }
    const size_t rowSamples = size_t(width * channels);
    std::vector<uint8_t> row(rowSamples * size_t(bitDepth / 8));
    for (int y = 0; y < height; ++y) {
        for (size_t i = 0; i < rowSamples; ++i) {
            const double v = samples[size_t(y) * rowSamples + i];
            if (bitDepth == 8) {
                row[i] = uint8_t(v);
            } else if (bitDepth == 16) {
                const uint16_t s = uint16_t(v);
                // Host byte order is right here, since libtiff by default writes a new file in the
                // host's order and records that in its header.
                std::memcpy(&row[2 * i], &s, 2);
            } else {
                const float f = float(v);
                std::memcpy(&row[4 * i], &f, 4);
            }
        }
        TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
    }
    // Closing writes out the remaining data and the directory, so it must come before the read.
    TIFFClose(tif);
    return file.read();
}

Bytes exr(int width, int height, int channels, const std::vector<float>& samples) {
    ScratchFile file("image.exr");
    {
        // The inner scope destroys the OutputFile, which completes the file, before it is read
        // back.
        Imf::Header header(width, height);
        const char* names[] = {"R", "G", "B", "A"};
        for (int c = 0; c < channels; ++c) {
            header.channels().insert(names[c], Imf::Channel(Imf::FLOAT));
        }
        Imf::OutputFile out(file.path.c_str(), header);
        Imf::FrameBuffer frame;
        const size_t pixelStride = sizeof(float) * size_t(channels);
        for (int c = 0; c < channels; ++c) {
            // Each slice starts at its channel's first sample and steps over the others: with 3
            // channels and width 2, the pixel stride is 12 bytes and the row stride 24.
            frame.insert(names[c], Imf::Slice(Imf::FLOAT, (char*)(samples.data() + c), pixelStride,
                                              pixelStride * size_t(width)));
        }
        out.setFrameBuffer(frame);
        out.writePixels(height);
    }
    return file.read();
}

Bytes hdr(int width, int height, const Bytes& rgbe) {
    const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) + " +X " +
                               std::to_string(width) + "\n";
    Bytes out(header.begin(), header.end());
    out.insert(out.end(), rgbe.begin(), rgbe.end());
    return out;
}

Bytes tga(int width, int height, int channels, const Bytes& samples) {
    // The third byte is the image type, 3 for uncompressed grey and 2 for uncompressed true
    // colour; width and height follow these twelve bytes.
    Bytes out = {0, 0, uint8_t(channels == 1 ? 3 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    put16(out, uint32_t(width));
    put16(out, uint32_t(height));
    out.push_back(uint8_t(channels * 8));
    out.push_back(0x20); // origin at the top left
    for (size_t i = 0; i < samples.size(); i += size_t(channels)) {
        if (channels == 3) {
            out.insert(out.end(), {samples[i + 2], samples[i + 1], samples[i]});
        } else {
            out.push_back(samples[i]);
        }
    }
    return out;
}

Bytes bmp(int width, int height, const Bytes& rgb) {
    // Rounds up to a multiple of four: width 2 gives (6 + 3) & ~3 = 8 bytes.
    const uint32_t rowBytes = (uint32_t(width) * 3 + 3) & ~3u;
    Bytes out = {'B', 'M'};
    // 54 is the 14-byte file header plus the 40-byte info header, and so also the offset of the
    // pixels written below.
    put32(out, 54 + rowBytes * uint32_t(height));
    put32(out, 0);
    put32(out, 54);
    put32(out, 40);
    put32(out, uint32_t(width));
    put32(out, uint32_t(height));
    put16(out, 1);
    put16(out, 24);
    // Compression, image size, two resolutions and two colour counts; zero means uncompressed with
    // no palette.
    for (int i = 0; i < 6; ++i) {
        put32(out, 0);
    }
    // A positive height in the header means the bottom row comes first.
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &rgb[size_t(y * width + x) * 3];
            out.insert(out.end(), {p[2], p[1], p[0]});
        }
        // resize appends zeros, two of them for width 2.
        out.resize(out.size() + (rowBytes - uint32_t(width) * 3));
    }
    return out;
}

} // namespace ImageFiles

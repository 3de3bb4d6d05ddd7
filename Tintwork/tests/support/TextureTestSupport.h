#pragma once
// Texture tests: a private temporary folder that also holds the library's
// temporary and application-data folders (so the offload folder and the
// statistics file stay inside it), images made in memory, and small TGA
// files written by hand.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "NorixLib/base/SharedPtr.h"
#include "NorixLibImage/Image.h"
#include "Tintwork/Startup.h"
#include "Tintwork/TextureMap/TextureSource.h"

namespace TextureTest {

using Bytes = std::vector<uint8_t>;

inline std::filesystem::path makeTemporaryFolder(const char* name) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + "_XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    return pattern;
}

inline Norix::Io::Path toPath(const std::filesystem::path& path) {
    return Norix::Io::Path(Norix::String::fromUtf8(path.string().c_str(), '?'));
}

/// Starts the library with TMPDIR and XDG_DATA_HOME inside one folder of
/// the program's own, removed at the end.
class LibraryInFolder : public ::testing::Environment {
public:
    void SetUp() override {
        root = makeTemporaryFolder("tintwork_textures");
        std::filesystem::create_directories(root / "tmp");
        std::filesystem::create_directories(root / "data");
        ::setenv("TMPDIR", (root / "tmp").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        Norix::Tintwork::startup();
    }
    void TearDown() override {
        Norix::Tintwork::shutdown();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    static inline std::filesystem::path root;
};

/// width x height pixels of `format` from the given bytes.
inline Norix::Image makeImage(int32_t width, int32_t height, Norix::Image::PixelFormat format, const Bytes& bytes) {
    Norix::Image::Descriptor descriptor;
    descriptor.size = {width, height};
    descriptor.pixelFormat = format;
    Norix::ImageBuffer buffer(int64_t(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), buffer.data());
    return Norix::Image(descriptor, std::move(buffer));
}

inline Bytes levelBytes(const Norix::ImageBuffer& data) { return Bytes(data.begin(), data.end()); }

/// Uncompressed 24-bit TGA, top row first; `rgb` holds r, g, b per pixel.
inline Bytes tgaRgb(int width, int height, const Bytes& rgb) {
    Bytes out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(width), uint8_t(width >> 8), uint8_t(height),
                 uint8_t(height >> 8), 24, 0x20};
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        out.insert(out.end(), {rgb[i + 2], rgb[i + 1], rgb[i]});
    }
    return out;
}

inline void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

/// A TGA of width x height pixels whose colours differ per pixel.
inline Bytes rampTga(int width, int height) {
    Bytes rgb;
    for (int i = 0; i < width * height; ++i) {
        rgb.insert(rgb.end(), {uint8_t(i * 7), uint8_t(i * 3 + 1), uint8_t(255 - i)});
    }
    return tgaRgb(width, height, rgb);
}

inline Norix::TextureSourceHolder fileSource(const std::filesystem::path& path) {
    return Norix::makeSharedPtr<Norix::FileTextureSource>(toPath(path));
}

} // namespace TextureTest

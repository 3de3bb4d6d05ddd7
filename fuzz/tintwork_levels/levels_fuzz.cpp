// Level files read back whatever they hold: a texture of a small TGA goes
// out of core, the input's first byte picks the level file to replace (and
// whether the source image is replaced by the same bytes), the rest is the
// file's new content. Reading back must end with every level in memory at
// its own size, no file or budget left over once the texture is gone, and
// no read beyond the texture's own sizes.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "NorixLib/common/Lib.h"
#include "Tintwork/TextureMap/ImageTexture.h"
#include "Tintwork/TextureMap/MipMapManager.h"

namespace {

namespace fs = std::filesystem;
namespace Manager = Norix::MipMapManager;

fs::path g_root;

void writeFile(const fs::path& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

void writeRampTga() {
    uint8_t file[18 + 8 * 4 * 3] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 4, 0, 24, 0x20};
    for (int i = 18; i < int(sizeof file); ++i) file[i] = uint8_t(i * 37);
    writeFile(g_root / "ramp.tga", file, sizeof file);
}

Norix::Io::Path path(const fs::path& p) { return Norix::Io::Path(Norix::String::fromUtf8(p.c_str(), '?')); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (fs::temp_directory_path() / "tintwork_levels_fuzz_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    g_root = pattern;
    ::setenv("TMPDIR", g_root.c_str(), 1);
    Norix::Lib::startup();
    if (!Manager::updateCache(true, Norix::NONE, Norix::NONE, path(g_root / "offload")).hasValue()) std::abort();
    std::atexit([] { fs::remove_all(g_root); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int level = data[0] & 3;
    const bool replaceSource = (data[0] & 4) != 0;
    writeRampTga();
    const Norix::TextureSourceHolder source = Norix::makeSharedPtr<Norix::FileTextureSource>(path(g_root / "ramp.tga"));
    {
        Norix::ImageTexture texture(source, Norix::ColorSpaceId(Norix::String(u"raw")));
        if (texture.offloadedLevelCount() != 4) std::abort();
        const fs::path folder = g_root / "offload" /
                                ("Irrin_Out_Of_Core_Texture_" + std::to_string(::getpid()) + "_" +
                                 texture.offloadId().toStdString());
        writeFile(folder / ("Irrin_Mip_Map_" + std::to_string(level) + ".data"), data + 1, size - 1);
        if (replaceSource) writeFile(g_root / "ramp.tga", data + 1, size - 1);
        {
            Norix::Mutex::Guard guard(texture.mutex());
            Manager::reloadLevels(texture, data[0] & 8 ? 2 : 0);
            Manager::reloadLevels(texture, 0);
        }
        if (texture.offloadedLevelCount() != 0) std::abort();
        for (const Norix::ImageTexture::MipMap& m : texture.levels()) {
            if (m.data.size() != m.byteSize) std::abort();
        }
    }
    if (Manager::getOffloadedBytes() != 0) std::abort();
    if (!fs::is_empty(g_root / "offload")) std::abort();
    return 0;
}

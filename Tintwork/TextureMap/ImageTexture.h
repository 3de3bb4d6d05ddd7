#pragma once
// One decoded image ready to be sampled: level 0 in one of the image
// module's pixel formats, converted into the shading space, and its mip-map
// chain down to 1 x 1. A texture that fails to load keeps its error text
// and reports itself not valid. The finest levels may be out of core
// (MipMapManager): levels [0, offloadedLevelCount) then live in files.
//
// Thread safety: construction holds the texture's mutex; afterwards the
// levels in memory are read without locks. Every caller of the out-of-core
// operations (offloadLevels, reloadLevels, rebuildFromSource,
// discardOffloadedLevels) holds mutex().

#include <atomic>
#include <cstdint>

#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Object.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/string/String.h"
#include "NorixLib/thread/Mutex.h"
#include "NorixLibImage/Image.h"
#include "Tintwork/Export.h"
#include "Tintwork/TextureMap/TexelDecoding.h"
#include "Tintwork/TextureMap/TextureSource.h"
#include "Tintwork/colorManagement/ColorSpace.h"

namespace Norix {

class Scheduler;

class TINTWORK_API ImageTexture : public Object, public Noncopyable {
public:
    struct Info {
        Pixel size;
        String path;
    };

    /// One level. Pixel (x, y) at byte (y * width + x) * bytes per pixel of
    /// the texture's format. `data` is empty while the level is out of core;
    /// `byteSize` stays set.
    struct TINTWORK_API MipMap {
        ImageBuffer data;
        Pixel size;
        int64_t byteSize = 0;

        /// r, g, b = (byte / 255)^2.2 from the table, alpha = byte * 0.003921569.
        static Rgb useGammaLut(const Image::PixelRgba<unsigned char>& pixel);
    };

    /// Fills the destination rows of one level from the level before (the
    /// 3 x 3 filter of MipLevelFilter.h), for the store codec of one format.
    template <class Codec>
    struct MipLevelGenerationWorker;

    /// Loads from the source on the calling thread. A library exception is
    /// kept as the error text; other exceptions reach the caller.
    ImageTexture(const TextureSourceHolder& source, const ColorSpaceId& colorSpace, bool allowOffload = true);
    /// Takes a decoded image; never goes out of core.
    ImageTexture(Image&& image, const ColorSpaceId& colorSpace, Scheduler& scheduler);
    /// Removes the out-of-core files first.
    ~ImageTexture();

    bool isValid() const;
    Expected<Info, String> getInfo() const;
    /// Bytes of all levels, or of the levels in memory only.
    int64_t getLevelsByteSize(bool all) const;
    int64_t getMemoryUsage() const;
    /// File name, "WxH", loaded and total size, loaded and total levels.
    void getStatsRow(Stack<String>& row) const;

    const String& path() const noexcept { return m_path; }
    const ColorSpaceId& colorSpace() const noexcept { return m_colorSpace; }
    const Image::Descriptor& descriptor() const noexcept { return m_descriptor; }
    const String& error() const noexcept { return m_error; }
    TexelGamma texelGamma() const noexcept { return {m_gamma, m_inverseGamma}; }
    /// Set by the filtered normals cache only.
    void setGamma(float gamma) noexcept {
        m_gamma = gamma;
        m_inverseGamma = 1.0f / gamma;
    }
    const Stack<MipMap>& levels() const noexcept { return m_levels; }
    int32_t levelCount() const noexcept { return m_levels.size(); }
    int32_t offloadedLevelCount() const noexcept { return m_offloadedLevelCount.load(std::memory_order_acquire); }
    Mutex& mutex() const noexcept { return m_mutex; }
    const String& offloadId() const noexcept { return m_offloadId; }
    const TextureSourceHolder& source() const noexcept { return m_source; }

    // Out-of-core bookkeeping (MipMapManager). REQUIRES: mutex() held.
    Stack<MipMap>& mutableLevels() noexcept { return m_levels; }
    void setOffloadedLevelCount(int32_t count) noexcept {
        m_offloadedLevelCount.store(count, std::memory_order_release);
    }
    /// Deletes the folder and gives the bytes of the out-of-core levels
    /// back to the budget; levels and count stay as they are.
    void discardOffloadedLevels();
    /// Recovery when a level file cannot be read back: the out-of-core levels
    /// are decoded again (zero bytes when that fails too); when the source
    /// now decodes to other sizes, the whole texture is built afresh. The
    /// texture never goes out of core again.
    void rebuildFromSource();

private:
    void load(bool allowOffload);
    void buildFromImage(Image&& image, Scheduler& scheduler);
    void selectPixelFormat();
    /// Appends levels 1 .. n-1 (down to 1 x 1) to the levels, which hold
    /// level 0 of the descriptor's size, for the format of Codec; levels
    /// above 10 rows are filtered in parallel on `scheduler`. One instance
    /// per stored format (MipLevelChain.cpp). REQUIRES: the mutex held.
    template <class Codec>
    void generateMipLevels(Scheduler& scheduler);
    void convertToShadingSpace(Scheduler& scheduler);
    void fail(String error);

    String m_path;
    ColorSpaceId m_colorSpace;
    Image::Descriptor m_descriptor;
    String m_error;
    float m_gamma = 1.0f;
    float m_inverseGamma = 1.0f;
    Stack<MipMap> m_levels;
    std::atomic<int32_t> m_offloadedLevelCount{0};
    mutable Mutex m_mutex;
    String m_offloadId;
    TextureSourceHolder m_source;
    /// The source's size when it was decoded (empty when unknown).
    Optional<int64_t> m_sourceSize;
    /// Level lists replaced by a fresh build, kept until destruction so that
    /// samplers still reading them are not left with freed memory.
    Stack<Stack<MipMap>> m_retiredLevels;
};

} // namespace Norix

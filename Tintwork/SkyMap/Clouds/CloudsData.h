#pragma once
// The contents of "PrgCloudsModelData.dat": five textures and a two-level
// noise volume, with their bilinear and trilinear lookups (wrapping). One
// object per process, made on first use; a file that is missing or cannot
// be read whole leaves every texel and value at 0.

#include <cstdint>
#include <vector>

#include "NorixLib/geometry/Float4.h"
#include "NorixLib/io/BinaryStream.h"
#include "Tintwork/Export.h"
#include "Tintwork/SkyMap/SkyDataFiles.h"

namespace Norix {

class TINTWORK_API CloudsData {
public:
    struct Texture {
        std::vector<Float4> texels;  ///< row after row
        int64_t texelCount = 0;
        int32_t width = 0;
        int32_t height = 0;
    };
    struct VolumeLevel {
        std::vector<float> values;  ///< x fastest, then y, then z
        int32_t valueCount = 0;
        int32_t size[3] = {0, 0, 0};
    };

    static SkyDataFileResult locateFile() noexcept;
    /// The process-wide object, loaded on the first call.
    static const CloudsData& instance();

    /// Loads the file; never throws (a failure is logged with the file name).
    explicit CloudsData(const SkyDataFileResult& file) noexcept;
    CloudsData() noexcept : CloudsData(locateFile()) {}
    /// Loads from a stream that holds the file's bytes.
    CloudsData(Io::SeekableBinaryInputStream& stream, const String& name) noexcept;

    bool loaded() const noexcept { return m_loaded; }

    /// Bilinear lookup at (u, v) with wrap-around.
    static Float4 sample(const Texture& texture, float u, float v);
    /// Trilinear lookup of volume level 0 or 1 at q with wrap-around.
    float sampleVolume(int level, float qx, float qy, float qz) const;

    Texture coverage, distortion, cirrus, transmittance, irradiance;
    VolumeLevel volume[2];

private:
    void load(Io::SeekableBinaryInputStream& stream, const String& name);
    void finish(bool loaded) noexcept;
    void clear();
    void buildLevel1();

    bool m_loaded = false;
};

} // namespace Norix

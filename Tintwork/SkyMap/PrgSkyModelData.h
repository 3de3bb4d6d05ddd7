#pragma once
// One interpolation cell of "PrgSkyModelData.dat": per channel the two
// albedo × two visibility × two altitude slices of radiance records (30
// elevations each), and the transmittance coefficients of the two altitude
// and visibility slices. A second slice of a dimension whose first index is
// its last is left unset and never read.

#include <cstdint>

#include "NorixLib/io/BinaryStream.h"
#include "Tintwork/Export.h"
#include "Tintwork/SkyMap/ModelDataCache.h"
#include "Tintwork/SkyMap/PrgDataLayout.h"
#include "Tintwork/SkyMap/SkyDataFiles.h"

namespace Norix {

class TINTWORK_API PrgSkyModelData {
public:
    struct Configuration {
        int32_t albedoIndex[3] = {0, 0, 0};  ///< per channel X, Y, Z: 0 or 1
        int32_t visibilityIndex = 0;         ///< 0..5
        int32_t altitudeIndex = 0;           ///< 0..21
        bool operator==(const Configuration&) const = default;
        size_t hash() const noexcept {
            return (((size_t(albedoIndex[0]) * 2 + size_t(albedoIndex[1])) * 2 + size_t(albedoIndex[2])) * 8 +
                    size_t(visibilityIndex)) * 32 + size_t(altitudeIndex);
        }
    };
    using Cache = ModelDataCache<PrgSkyModelData>;

    static SkyDataFileResult locateFile() noexcept;
    static Cache& cache();

    /// Loads the cell; never throws. After a failure (logged with the file
    /// name) every coefficient is 1 and loaded() is false.
    PrgSkyModelData(const Configuration& configuration, const SkyDataFileResult& file) noexcept;
    explicit PrgSkyModelData(const Configuration& configuration) noexcept
        : PrgSkyModelData(configuration, locateFile()) {}
    /// Loads the cell from a stream that holds the file's bytes.
    PrgSkyModelData(const Configuration& configuration, Io::SeekableBinaryInputStream& stream, const String& name) noexcept;

    const Configuration& configuration() const noexcept { return m_configuration; }
    /// False when the file was missing or could not be read whole; the sky
    /// map then offers "hosek" in place of this model.
    bool loaded() const noexcept { return m_loaded; }

    /// [channel][albedo][visibility][altitude][elevation][record]
    float radianceCoefficients[3][2][2][2][PrgDataLayout::kElevations][PrgDataLayout::kRecordFloats];
    float pathCoefficients[2][PrgDataLayout::kCellsD][PrgDataLayout::kCellsA][PrgDataLayout::kSkyFactors];
    /// [visibility][altitude][channel][factor]
    float channelCoefficients[2][2][3][PrgDataLayout::kSkyFactors];

private:
    void load(Io::SeekableBinaryInputStream& stream, const String& name);
    void fillWithOnes();

    Configuration m_configuration;
    bool m_loaded = false;
};

} // namespace Norix

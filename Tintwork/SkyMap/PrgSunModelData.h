#pragma once
// One interpolation cell of "PrgSunModelData.dat": the two neighbouring
// altitude slices of the path coefficients and the two visibility × two
// altitude slices of the channel coefficients. A second slice of a
// dimension whose first index is its last is left unset and never read.

#include <cstdint>

#include "NorixLib/io/BinaryStream.h"
#include "Tintwork/Export.h"
#include "Tintwork/SkyMap/ModelDataCache.h"
#include "Tintwork/SkyMap/PrgDataLayout.h"
#include "Tintwork/SkyMap/SkyDataFiles.h"

namespace Norix {

class TINTWORK_API PrgSunModelData {
public:
    struct Configuration {
        int32_t visibilityIndex = 0;  ///< 0..5
        int32_t altitudeIndex = 0;    ///< 0..21
        bool operator==(const Configuration&) const = default;
        size_t hash() const noexcept { return size_t(visibilityIndex) * 31u + size_t(altitudeIndex); }
    };
    using Cache = ModelDataCache<PrgSunModelData>;

    static SkyDataFileResult locateFile() noexcept;
    /// The process-wide cache.
    static Cache& cache();

    /// Loads the cell from the located file; never throws. After a failure
    /// (logged with the file name) every coefficient is 1 and loaded() is false.
    PrgSunModelData(const Configuration& configuration, const SkyDataFileResult& file) noexcept;
    explicit PrgSunModelData(const Configuration& configuration) noexcept
        : PrgSunModelData(configuration, locateFile()) {}
    /// Loads the cell from a stream that holds the file's bytes.
    PrgSunModelData(const Configuration& configuration, Io::SeekableBinaryInputStream& stream, const String& name) noexcept;

    const Configuration& configuration() const noexcept { return m_configuration; }
    /// False when the file was missing or could not be read whole; the
    /// sampler then treats the model as unavailable.
    bool loaded() const noexcept { return m_loaded; }

    float pathCoefficients[2][PrgDataLayout::kCellsD][PrgDataLayout::kCellsA][PrgDataLayout::kSunFactors];
    float channelCoefficients[2][2][PrgDataLayout::kSunChannels][PrgDataLayout::kSunFactors];

private:
    void load(Io::SeekableBinaryInputStream& stream, const String& name);
    void fillWithOnes();

    Configuration m_configuration;
    bool m_loaded = false;
};

} // namespace Norix

/*
 * Fills one cell of the sun model's coefficients in a single forward pass over its data file. The
 * constructors run load() inside runSkyDataLoad, so they do not throw, and a failure leaves ones
 * in both arrays. load() reads the path table, ordered by altitude, and then the channel table,
 * ordered by visibility and altitude.
 */
#include "Tintwork/SkyMap/PrgSunModelData.h"

#include <algorithm>

#include "NorixLib/common/Exception.h"
#include "Tintwork/SkyMap/SkyDataReader.h"

namespace Norix {

using namespace PrgDataLayout;

// Replaces the search's general error with one that names this model's data.
SkyDataFileResult PrgSunModelData::locateFile() noexcept {
    SkyDataFileResult found = findSkyDataFile(String(u"PrgSunModelData.dat"));
    if (found.hasValue()) {
        return found;
    }
    return Unexpected(String(u"PRG Sun Model Data file not found in installation nor in resources directory."));
}

PrgSunModelData::Cache& PrgSunModelData::cache() {
    // Built on the first call, which the language makes safe when several threads arrive together.
    static Cache instance;
    return instance;
}

PrgSunModelData::PrgSunModelData(const Configuration& configuration, const SkyDataFileResult& file) noexcept
    : m_configuration(configuration) {
    m_loaded = runSkyDataLoad("Tintwork/SkyMap/PrgSunModelData", "Norix::PrgSunModelData::PrgSunModelData", [&] {
        // Throws for a failed search, so the next line has a path to name.
        Io::FileInputStream stream = openSkyDataFile(file);
        load(stream, file.value().genericStr());
    });
    // Also clears slices that were read before the failure, so real and substitute coefficients
    // are not mixed.
    if (!m_loaded) {
        fillWithOnes();
    }
}

PrgSunModelData::PrgSunModelData(const Configuration& configuration, Io::SeekableBinaryInputStream& stream,
                         const String& name) noexcept
    : m_configuration(configuration) {
    m_loaded = runSkyDataLoad("Tintwork/SkyMap/PrgSunModelData", "Norix::PrgSunModelData::PrgSunModelData", [&] { load(stream, name); });
    if (!m_loaded) {
        fillWithOnes();
    }
}

void PrgSunModelData::fillWithOnes() {
    std::fill_n(&pathCoefficients[0][0][0][0], sizeof pathCoefficients / sizeof(float), 1.0f);
    std::fill_n(&channelCoefficients[0][0][0][0], sizeof channelCoefficients / sizeof(float), 1.0f);
}

void PrgSunModelData::load(Io::SeekableBinaryInputStream& stream, const String& name) {
    // Both indices are checked before the reader looks at the stream.
    const SliceRange altitudes = sliceRange(m_configuration.altitudeIndex, kAltitudes - 1, "altitude");
    const SliceRange visibilities = sliceRange(m_configuration.visibilityIndex, kVisibilities - 1, "visibility");
    SkyDataReader reader(stream, name, kSunFileBytes);

    reader.skip(altitudes.first * kSunPathAltitudeBytes);
    for (int h = 0; h < altitudes.count; ++h) {
        // The floats are read straight into the array, so its slice must match the stored block
        // byte for byte.
        static_assert(sizeof pathCoefficients[0] == kSunPathAltitudeBytes);
        reader.read(pathCoefficients[h], kSunPathAltitudeBytes);
    }
    // Must run to the end of the path table, because the channel table is reached by position
    // alone. For altitudeIndex 21, the last, one slice is read and this skips nothing.
    reader.skip(altitudes.after * kSunPathAltitudeBytes);

    reader.skip(visibilities.first * kSunChannelVisibilityBytes);
    for (int v = 0; v < visibilities.count; ++v) {
        reader.skip(altitudes.first * kSunChannelAltitudeBytes);
        for (int h = 0; h < altitudes.count; ++h) {
            static_assert(sizeof channelCoefficients[0][0] == kSunChannelAltitudeBytes);
            reader.read(channelCoefficients[v][h], kSunChannelAltitudeBytes);
        }
        // Completes the current visibility block, so the next pass starts at the same altitude of
        // the next one.
        reader.skip(altitudes.after * kSunChannelAltitudeBytes);
    }
}

} // namespace Norix

/*
 * Fills one interpolation cell from the sky data file in a single forward pass. A constructor runs
 * load() inside runSkyDataLoad, which turns an exception into false, and fillWithOnes() then
 * replaces whatever was read. load() takes the radiance records, the path coefficients and the
 * channel coefficients in the order they are stored, skipping the slices outside the cell. Each
 * skip and read starts where the previous one ended, so the loops have to follow the file's
 * nesting exactly.
 */
#include "Tintwork/SkyMap/PrgSkyModelData.h"

#include <algorithm>
#include <cstring>

#include "NorixLib/common/Exception.h"
#include "Tintwork/SkyMap/HalfFloat.h"
#include "Tintwork/SkyMap/SkyDataReader.h"

namespace Norix {

using namespace PrgDataLayout;

namespace {

// The index counts halves, not bytes. Joining two bytes, low one first, needs no alignment: 0x00
// 0x3C gives 0x3C00.
uint16_t halfAt(const unsigned char* bytes, int index) {
    return uint16_t(bytes[2 * index] | (bytes[2 * index + 1] << 8));
}

/// One stored record into its in-memory form: the rank terms of a break side by side.
void convertRecord(const unsigned char* bytes, float* record) {
    // A rank is stored whole: its sun terms, a double scale, its zenith terms. Writing to kRanks *
    // b + r turns that into break-major order.
    for (int r = 0; r < kRanks; ++r) {
        for (int b = 0; b < kSunBreaks; ++b) {
            record[kRanks * b + r] = halfToFloat(halfAt(bytes, b));
        }
        bytes += kSunBreaks * 2;
        double scale;
        // The double can fall on an address that is not a multiple of 8, so it is copied out
        // instead of read through a cast pointer.
        std::memcpy(&scale, bytes, sizeof scale);
        bytes += sizeof scale;
        // The product with the reciprocal is formed in double and rounded to float once;
        // skyZenithMarker in the file writer repeats the same steps, so both must change together.
        const double inverse = 1.0 / scale;
        for (int b = 0; b < kZenithBreaks; ++b) {
            record[kZenithStart + kRanks * b + r] = float(double(halfToFloat(halfAt(bytes, b))) * inverse);
        }
        bytes += kZenithBreaks * 2;
    }
    // The emphasis terms are stored once per record, after the last rank, and have no rank index.
    for (int k = 0; k < kEmphasisBreaks; ++k) {
        record[kEmphasisStart + k] = halfToFloat(halfAt(bytes, k));
    }
}

} // namespace

// Replaces the search's general error with one that names this model's data.
SkyDataFileResult PrgSkyModelData::locateFile() noexcept {
    SkyDataFileResult found = findSkyDataFile(String(u"PrgSkyModelData.dat"));
    if (found.hasValue()) {
        return found;
    }
    return Unexpected(String(u"PRG Sky Model Data file not found in installation nor in resources directory."));
}

PrgSkyModelData::Cache& PrgSkyModelData::cache() {
    static Cache instance;
    return instance;
}

PrgSkyModelData::PrgSkyModelData(const Configuration& configuration, const SkyDataFileResult& file) noexcept
    : m_configuration(configuration) {
    // openSkyDataFile throws when the search failed, so a missing file ends like a damaged one,
    // and file.value() is reached only with a path present.
    m_loaded = runSkyDataLoad("Tintwork/SkyMap/PrgSkyModelData", "Norix::PrgSkyModelData::PrgSkyModelData", [&] {
        Io::FileInputStream stream = openSkyDataFile(file);
        load(stream, file.value().genericStr());
    });
    // The failure may come after some slices were filled, and the arrays have no initial values.
    if (!m_loaded) {
        fillWithOnes();
    }
}

PrgSkyModelData::PrgSkyModelData(const Configuration& configuration, Io::SeekableBinaryInputStream& stream,
                         const String& name) noexcept
    : m_configuration(configuration) {
    m_loaded = runSkyDataLoad("Tintwork/SkyMap/PrgSkyModelData", "Norix::PrgSkyModelData::PrgSkyModelData", [&] { load(stream, name); });
    if (!m_loaded) {
        fillWithOnes();
    }
}

void PrgSkyModelData::fillWithOnes() {
    std::fill_n(&radianceCoefficients[0][0][0][0][0][0], sizeof radianceCoefficients / sizeof(float), 1.0f);
    std::fill_n(&pathCoefficients[0][0][0][0], sizeof pathCoefficients / sizeof(float), 1.0f);
    std::fill_n(&channelCoefficients[0][0][0][0], sizeof channelCoefficients / sizeof(float), 1.0f);
}

void PrgSkyModelData::load(Io::SeekableBinaryInputStream& stream, const String& name) {
    SliceRange albedos[3];
    // The three channels may sit in different albedo cells, so each has its own range. All indices
    // are checked before the stream is touched.
    for (int c = 0; c < 3; ++c) {
        albedos[c] = sliceRange(m_configuration.albedoIndex[c], kAlbedos - 1, "albedo");
    }
    const SliceRange visibilities = sliceRange(m_configuration.visibilityIndex, kVisibilities - 1, "visibility");
    const SliceRange altitudes = sliceRange(m_configuration.altitudeIndex, kAltitudes - 1, "altitude");
    SkyDataReader reader(stream, name, kSkyFileBytes);

    unsigned char bytes[kRecordBytes];
    for (int c = 0; c < 3; ++c) {
        reader.skip(albedos[c].first * kRadianceAlbedoBytes);
        for (int al = 0; al < albedos[c].count; ++al) {
            reader.skip(visibilities.first * kRadianceVisibilityBytes);
            for (int v = 0; v < visibilities.count; ++v) {
                // With altitudeIndex 5 and a last index of 21 this skips 5 blocks, the loop reads
                // 2 and the skip after it passes 15, ending at the next visibility.
                reader.skip(altitudes.first * kRadianceAltitudeBytes);
                for (int h = 0; h < altitudes.count; ++h) {
                    for (int e = 0; e < kElevations; ++e) {
                        reader.read(bytes, kRecordBytes);
                        convertRecord(bytes, radianceCoefficients[c][al][v][h][e]);
                    }
                }
                reader.skip(altitudes.after * kRadianceAltitudeBytes);
            }
            reader.skip(visibilities.after * kRadianceVisibilityBytes);
        }
        reader.skip(albedos[c].after * kRadianceAlbedoBytes);
    }

    reader.skip(altitudes.first * kSkyPathAltitudeBytes);
    for (int h = 0; h < altitudes.count; ++h) {
        static_assert(sizeof pathCoefficients[0] == kSkyPathAltitudeBytes);
        reader.read(pathCoefficients[h], kSkyPathAltitudeBytes);
    }
    reader.skip(altitudes.after * kSkyPathAltitudeBytes);

    // Nothing is read after this table, so the visibilities behind the cell need no closing skip.
    reader.skip(visibilities.first * kSkyChannelVisibilityBytes);
    for (int v = 0; v < visibilities.count; ++v) {
        reader.skip(altitudes.first * kSkyChannelAltitudeBytes);
        for (int h = 0; h < altitudes.count; ++h) {
            static_assert(sizeof channelCoefficients[0][0] == kSkyChannelAltitudeBytes);
            reader.read(channelCoefficients[v][h], kSkyChannelAltitudeBytes);
        }
        reader.skip(altitudes.after * kSkyChannelAltitudeBytes);
    }
}

} // namespace Norix

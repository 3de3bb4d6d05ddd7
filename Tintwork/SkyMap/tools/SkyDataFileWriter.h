#pragma once
// Writes sky data files of the exact sizes and layouts of the real ones,
// for tests, fuzzing and benchmarks. A "marked" file holds values that
// encode their own position (a reader that lands on a wrong offset reads a
// wrong marker); a "constant" file holds one value everywhere it is written;
// a "distinct" sky file gives every radiance record values of its own.
// The Prague files are written sparse: only the slices that the given
// configurations read hold data, the rest reads as zeros.

#include <cstdint>
#include <span>
#include <string>

#include "Tintwork/SkyMap/PrgSkyModelData.h"
#include "Tintwork/SkyMap/PrgSunModelData.h"

namespace Norix::SkyDataFileWriter {

struct Fill {
    bool marked = true;
    /// The value of a constant file; for the sky file's half values it must
    /// be exact in half precision (the zenith scales are then 1).
    float constant = 1.0f;
    /// Sun file only: path factors the constant, channel factors
    /// sunBandedChannel of their visibility, altitude and band.
    bool banded = false;
    /// Sky file only: radiance records of skyDistinct* values, the
    /// transmittance sections the constant.
    bool distinct = false;
};

inline constexpr Fill kMarked{true, 0.0f};
inline Fill constant(float value) { return Fill{false, value}; }
inline Fill banded(float pathFactor) { return Fill{false, pathFactor, true}; }
inline Fill distinct(float transmittanceFactor) { return Fill{false, transmittanceFactor, false, true}; }
/// 0.01 (1 + band) + 0.001 altitude index + 0.0001 visibility index: every
/// band, altitude and visibility slice its own positive value.
inline float sunBandedChannel(int v, int h, int channel) {
    return 0.01f * float(1 + channel) + 0.001f * float(h) + 0.0001f * float(v);
}

/// Throws std::runtime_error when the file cannot be written.
void writeSunFile(const std::string& path, Fill fill, std::span<const PrgSunModelData::Configuration> cells);
void writeSkyFile(const std::string& path, Fill fill, std::span<const PrgSkyModelData::Configuration> cells);
void writeCloudsFile(const std::string& path, Fill fill);

// The markers, by absolute file indices.
/// Path factor k of cell (altitude h, d, a): the cell's linear index in the section (exact in float).
float sunPathMarker(int h, int d, int a, int k);
/// Channel factor: minus one more than the linear index.
float sunChannelMarker(int v, int h, int channel, int k);
float skyPathMarker(int h, int d, int a, int k);
float skyChannelMarker(int v, int h, int channel, int k);
/// The radiance record at (channel, albedo, visibility, altitude, elevation), in memory order:
/// sun-angle value of break b, rank r; zenith-angle value; emphasis value k.
float skySunMarker(int b, int r);
float skyZenithMarker(int channel, int albedo, int v, int h, int e, int b, int r);
float skyEmphasisMarker(int k);
/// Distinct sky records: the values of record (channel, albedo, visibility,
/// altitude, elevation) as stored (half values exact in half precision, the
/// zenith scale of rank r a double), neighbouring records and breaks apart.
float skyDistinctSun(int channel, int albedo, int v, int h, int e, int b, int r);
float skyDistinctZenith(int channel, int albedo, int v, int h, int e, int b, int r);
double skyDistinctScale(int channel, int albedo, int v, int h, int e, int r);
float skyDistinctEmphasis(int channel, int albedo, int v, int h, int e, int k);
/// Clouds: the three channels of a 3-byte texel (array 0 coverage, 1 distortion, 2 cirrus) as bytes.
void cloudsTexelBytes(int array, int x, int y, uint8_t& first, uint8_t& second, uint8_t& third);
/// Table texel i, lane l (table 0 transmittance, 1 irradiance).
float cloudsTableMarker(int table, int64_t texel, int lane);
uint8_t cloudsNoiseByte(int x, int y, int z);

/// Float to half for values exact in half precision (normal values and 0).
uint16_t floatToHalf(float value);

} // namespace Norix::SkyDataFileWriter

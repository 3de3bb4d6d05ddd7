/*
 * Derives the strides and offsets of three data files from a few counts, so that a reader can
 * reach a value by arithmetic alone. Each section starts where the one before it ends, so changing
 * a count shifts what follows, and the static_asserts then stop the build until the totals are
 * checked again. The sun and sky files share the altitude, visibility and path cell counts. The
 * in-memory radiance record is laid out separately from the stored one.
 */
#pragma once
// Byte layouts of the sky models' data files: headerless little-endian
// arrays whose every size is fixed.

#include <cstdint>

namespace Norix::PrgDataLayout {

// Altitudes, visibilities and elevations equal the lengths of the PrgGrids tables (22, 6, 30). A
// cell index found there selects a slice here, so both must change together.
inline constexpr int kAltitudes = 22;
inline constexpr int kVisibilities = 6;
inline constexpr int kAlbedos = 2;
inline constexpr int kElevations = 30;
inline constexpr int kCellsD = 202;
inline constexpr int kCellsA = 172;

// "PrgSunModelData.dat"
inline constexpr int kSunFactors = 12;
inline constexpr int kSunChannels = 11;
inline constexpr int64_t kSunCellBytes = kSunFactors * 4;
// 202 · 172 cells of 48 bytes make 1,667,712 bytes per altitude. Path data has no visibility
// dimension; the channel section after it does.
inline constexpr int64_t kSunPathAltitudeBytes = int64_t(kCellsD) * kCellsA * kSunCellBytes;
inline constexpr int64_t kSunChannelAltitudeBytes = kSunChannels * kSunCellBytes;
inline constexpr int64_t kSunChannelVisibilityBytes = kAltitudes * kSunChannelAltitudeBytes;
inline constexpr int64_t kSunChannelOffset = kAltitudes * kSunPathAltitudeBytes;
inline constexpr int64_t kSunFileBytes = kSunChannelOffset + kVisibilities * kSunChannelVisibilityBytes;
static_assert(kSunChannelOffset == 36'689'664 && kSunFileBytes == 36'759'360);

// "PrgSkyModelData.dat"
inline constexpr int kRanks = 9;
inline constexpr int kSunBreaks = 275;
inline constexpr int kZenithBreaks = 205;
inline constexpr int kEmphasisBreaks = 118;
// Values take two bytes in the file: 9 · (550 + 8 + 410) + 236 = 8948. The 8 extra bytes per rank
// have no place in the in-memory record, so a reader has to step over them.
inline constexpr int64_t kRecordBytes = kRanks * (kSunBreaks * 2 + 8 + kZenithBreaks * 2) + kEmphasisBreaks * 2;
inline constexpr int64_t kRadianceAltitudeBytes = kElevations * kRecordBytes;
inline constexpr int64_t kRadianceVisibilityBytes = kAltitudes * kRadianceAltitudeBytes;
inline constexpr int64_t kRadianceAlbedoBytes = kVisibilities * kRadianceVisibilityBytes;
// The strides nest channel, albedo, visibility, altitude, elevation, outermost first. Record (1,
// 1, 2, 3, 4) starts at 70,868,160 + 35,434,080 + 2 · 5,905,680 + 3 · 268,440 + 4 · 8948 =
// 118,954,712.
inline constexpr int64_t kRadianceChannelBytes = kAlbedos * kRadianceAlbedoBytes;
inline constexpr int kSkyFactors = 8;
inline constexpr int64_t kSkyCellBytes = kSkyFactors * 4;
inline constexpr int64_t kSkyPathOffset = 3 * kRadianceChannelBytes;
inline constexpr int64_t kSkyPathAltitudeBytes = int64_t(kCellsD) * kCellsA * kSkyCellBytes;
inline constexpr int64_t kSkyChannelOffset = kSkyPathOffset + kAltitudes * kSkyPathAltitudeBytes;
inline constexpr int64_t kSkyChannelAltitudeBytes = 3 * kSkyCellBytes;
inline constexpr int64_t kSkyChannelVisibilityBytes = kAltitudes * kSkyChannelAltitudeBytes;
inline constexpr int64_t kSkyFileBytes = kSkyChannelOffset + kVisibilities * kSkyChannelVisibilityBytes;
static_assert(kRecordBytes == 8948 && kRadianceChannelBytes == 70'868'160);
static_assert(kSkyPathOffset == 212'604'480 && kSkyChannelOffset == 237'064'256 && kSkyFileBytes == 237'076'928);

/// A radiance record in memory: sun-angle values at 9·b + r, zenith-angle
/// values from kZenithStart, emphasis values from kEmphasisStart.
inline constexpr int kZenithStart = kSunBreaks * kRanks;
// All nine ranks of a break lie side by side, so the next break is nine floats on; the last sun
// value sits at 9 · 274 + 8 = 2474, just before the zenith part.
inline constexpr int kEmphasisStart = kZenithStart + kZenithBreaks * kRanks;
inline constexpr int kRecordFloats = kEmphasisStart + kEmphasisBreaks;
static_assert(kZenithStart == 2475 && kEmphasisStart == 4320 && kRecordFloats == 4438);

// "PrgCloudsModelData.dat"
inline constexpr int kCoverageSize = 512;
inline constexpr int kDistortionSize = 128;
inline constexpr int kCirrusSize = 1024;
inline constexpr int kTransmittanceWidth = 256, kTransmittanceHeight = 64;
inline constexpr int kIrradianceWidth = 64, kIrradianceHeight = 16;
inline constexpr int kNoiseSize = 128;
inline constexpr int64_t kCoverageOffset = 0;
// Three bytes per texel for the first three images, 16 for the next two and one per noise voxel.
inline constexpr int64_t kDistortionOffset = kCoverageOffset + int64_t(kCoverageSize) * kCoverageSize * 3;
inline constexpr int64_t kCirrusOffset = kDistortionOffset + int64_t(kDistortionSize) * kDistortionSize * 3;
inline constexpr int64_t kTransmittanceOffset = kCirrusOffset + int64_t(kCirrusSize) * kCirrusSize * 3;
inline constexpr int64_t kIrradianceOffset = kTransmittanceOffset + int64_t(kTransmittanceWidth) * kTransmittanceHeight * 16;
inline constexpr int64_t kNoiseOffset = kIrradianceOffset + int64_t(kIrradianceWidth) * kIrradianceHeight * 16;
inline constexpr int64_t kCloudsFileBytes = kNoiseOffset + int64_t(kNoiseSize) * kNoiseSize * kNoiseSize;
static_assert(kDistortionOffset == 786'432 && kCirrusOffset == 835'584 && kTransmittanceOffset == 3'981'312);
static_assert(kIrradianceOffset == 4'243'456 && kNoiseOffset == 4'259'840 && kCloudsFileBytes == 6'356'992);

} // namespace Norix::PrgDataLayout

/*
 * Writes synthetic sun, sky and clouds data files whose values are predictable from their
 * position. For the sun and sky files only the slices of the requested cells are written, at
 * absolute offsets in a file already set to its full size. The fill selects position markers, a
 * second pattern or one constant, with markers taking precedence. The marker functions give the
 * values expected at each position, so they must stay in step with the writers and with the
 * loaders' decoding.
 */
#include "Tintwork/SkyMap/tools/SkyDataFileWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "Tintwork/SkyMap/PrgDataLayout.h"

namespace Norix::SkyDataFileWriter {

using namespace PrgDataLayout;

namespace {

// Owns a descriptor to a file that has its final size from the start. Blocks can be written in any
// order, and bytes not written read as zero.
class SparseFile {
public:
    SparseFile(const std::string& path, int64_t size) : m_path(path) {
        m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // SkyDataReader rejects a file of any other size, so the full length is set even when few
        // blocks follow.
        if (m_fd < 0 || ::ftruncate(m_fd, size) != 0) {
            fail();
        }
    }
    ~SparseFile() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    // A copy would close the same descriptor a second time.
    SparseFile(const SparseFile&) = delete;
    SparseFile& operator=(const SparseFile&) = delete;

    void write(int64_t offset, const void* data, size_t bytes) {
        const char* p = static_cast<const char*>(data);
        while (bytes > 0) {
            // pwrite may take fewer bytes than asked, so the loop continues with the rest. A
            // result of 0 counts as failure, since the loop would otherwise make no progress.
            const ssize_t n = ::pwrite(m_fd, p, bytes, offset);
            if (n <= 0) {
                fail();
            }
            p += n;
            offset += n;
            bytes -= size_t(n);
        }
    }

private:
    [[noreturn]] void fail() const { throw std::runtime_error("cannot write " + m_path); }
    std::string m_path;
    int m_fd = -1;
};

// Uses the same rule as sliceRange(), so the neighbour slice that a loader will read is written
// too.
int lastOf(int first, int last) { return first + 1 < last ? first + 1 : last; }

// Low byte first, the order in which halfAt() joins them.
void putHalf(unsigned char* at, uint16_t h) {
    at[0] = uint8_t(h & 0xff);
    at[1] = uint8_t(h >> 8);
}

} // namespace

// Handles zero and the normal range of half precision. For 1.5, frexp gives 0.75 and exponent 1,
// so the biased exponent is 15, the fraction bits are 512 and the result is 0x3E00.
uint16_t floatToHalf(float value) {
    if (value == 0.0f) {
        return std::signbit(value) ? 0x8000 : 0;
    }
    int exponent;
    const float mantissa = std::frexp(std::fabs(value), &exponent);  // [0.5, 1)
    const int biased = exponent - 1 + 15;
    // Magnitudes below 2^-14 or from 65536 upwards have no normal half and are refused rather than
    // flushed or saturated.
    if (biased <= 0 || biased >= 31) {
        throw std::invalid_argument("value not representable as a normal half");
    }
    const int bits = int(std::lround((mantissa * 2.0f - 1.0f) * 1024.0f));
    return uint16_t((value < 0 ? 0x8000 : 0) | (biased << 10) | (bits & 0x3ff));
}

// The value is the float's own index in the path table, counted from 0 with k running fastest.
float sunPathMarker(int h, int d, int a, int k) {
    return float(((int64_t(h) * kCellsD + d) * kCellsA + a) * kSunFactors + k);
}
// Counts from 1 and is negated, so the sign tells a channel coefficient from a path coefficient
// and the first one is -1, not 0.
float sunChannelMarker(int v, int h, int channel, int k) {
    return -float(((int64_t(v) * kAltitudes + h) * kSunChannels + channel) * kSunFactors + k + 1);
}
// Same scheme as the sun's path marker, with the sky's number of factors.
float skyPathMarker(int h, int d, int a, int k) {
    return float(((int64_t(h) * kCellsD + d) * kCellsA + a) * kSkyFactors + k);
}
// Negative from -1 downwards, so it cannot equal a sky path marker.
float skyChannelMarker(int v, int h, int channel, int k) {
    return -float(((int64_t(v) * kAltitudes + h) * 3 + channel) * kSkyFactors + k + 1);
}

namespace {
// The nesting is that of the radiance loops in PrgSkyModelData::load(): channel, albedo,
// visibility, altitude, elevation.
int64_t recordIndex(int channel, int albedo, int v, int h, int e) {
    return (((int64_t(channel) * kAlbedos + albedo) * kVisibilities + v) * kAltitudes + h) * kElevations + e;
}
// Differs for each record and rank, so a scale taken from the wrong place shows in the loaded
// value. It starts at 1, which keeps the loader's reciprocal finite.
double zenithScale(int64_t record, int r) { return double(record * kRanks + r + 1); }
// Break 3 of rank 2 gives 26. With ranks below 8 the largest value is 2047, and half precision
// holds integers up to 2048 exactly. Breaks 256 apart share a value.
uint16_t sunHalf(int b, int r) { return floatToHalf(float(8 * (b % 256) + r)); }
// Runs from 1 to 1024, so it is exact as a half and not zero.
uint16_t zenithHalf(int b) { return floatToHalf(float(1 + b % 1024)); }
uint16_t emphasisHalf(int k) { return floatToHalf(float(k + 1)); }
} // namespace

namespace {
/// A key that moves with every index of a record.
int recordKey(int channel, int albedo, int v, int h, int e) {
    // The key is a sum, so different records can share one; a step of 1 in a single index does
    // change it.
    return 5 * channel + 11 * albedo + 13 * v + 17 * h + 19 * e;
}
} // namespace

// Multiples of 1/64 in [1, 2), [0.5, 1) and [0.25, 0.75): exact in half precision.
float skyDistinctSun(int channel, int albedo, int v, int h, int e, int b, int r) {
    // With b 1, r 1 and a key of 158 the sum is 168, the remainder 40 and the value 1.625.
    return 1.0f + float((7 * b + 3 * r + recordKey(channel, albedo, v, h, e)) % 64) / 64.0f;
}
float skyDistinctZenith(int channel, int albedo, int v, int h, int e, int b, int r) {
    return 0.5f + float((5 * b + 7 * r + 3 * recordKey(channel, albedo, v, h, e)) % 32) / 64.0f;
}
double skyDistinctScale(int channel, int albedo, int v, int h, int e, int r) {
    // Gives 0.5, 0.75, 1.0 or 1.25. Consecutive ranks get different scales, so mixing up their
    // scales changes the loaded zenith terms.
    return 0.5 + 0.25 * double((r + recordKey(channel, albedo, v, h, e)) % 4);
}
float skyDistinctEmphasis(int channel, int albedo, int v, int h, int e, int k) {
    return 0.25f + float((3 * k + 2 * recordKey(channel, albedo, v, h, e)) % 32) / 64.0f;
}

// The value that sunHalf() stores, before its conversion to half.
float skySunMarker(int b, int r) { return float(8 * (b % 256) + r); }
float skyZenithMarker(int channel, int albedo, int v, int h, int e, int b, int r) {
    // Multiplies by the reciprocal in double and rounds at the end, exactly as convertRecord()
    // does; a plain division could differ in the last bit.
    return float(double(1 + b % 1024) * (1.0 / zenithScale(recordIndex(channel, albedo, v, h, e), r)));
}
float skyEmphasisMarker(int k) { return float(k + 1); }

void writeSunFile(const std::string& path, Fill fill, std::span<const PrgSunModelData::Configuration> cells) {
    SparseFile file(path, kSunFileBytes);
    std::vector<float> block(static_cast<size_t>(kSunPathAltitudeBytes / 4));
    // Cells may overlap. A value depends on its absolute indices and the fill, not on the cell, so
    // a second write repeats the same bytes.
    for (const auto& cell : cells) {
        for (int h = cell.altitudeIndex; h <= lastOf(cell.altitudeIndex, kAltitudes - 1); ++h) {
            size_t i = 0;
            for (int d = 0; d < kCellsD; ++d) {
                for (int a = 0; a < kCellsA; ++a) {
                    for (int k = 0; k < kSunFactors; ++k) {
                        // The banded fill affects only the channel coefficients; the path
                        // coefficients take the constant there.
                        block[i++] = fill.marked ? sunPathMarker(h, d, a, k) : fill.constant;
                    }
                }
            }
            // The path table opens the file, so its offset has no base term.
            file.write(h * kSunPathAltitudeBytes, block.data(), size_t(kSunPathAltitudeBytes));
            for (int v = cell.visibilityIndex; v <= lastOf(cell.visibilityIndex, kVisibilities - 1); ++v) {
                float channels[kSunChannels * kSunFactors];
                for (int c = 0; c < kSunChannels; ++c) {
                    for (int k = 0; k < kSunFactors; ++k) {
                        channels[c * kSunFactors + k] = fill.marked   ? sunChannelMarker(v, h, c, k)
                                                        : fill.banded ? sunBandedChannel(v, h, c)
                                                                      : fill.constant;
                    }
                }
                file.write(kSunChannelOffset + v * kSunChannelVisibilityBytes + h * kSunChannelAltitudeBytes, channels,
                           sizeof channels);
            }
        }
    }
}

// The radiance block is written one altitude at a time, with all elevations in one buffer,
// followed by the two transmittance tables. The order of bytes within a record has to match
// convertRecord().
void writeSkyFile(const std::string& path, Fill fill, std::span<const PrgSkyModelData::Configuration> cells) {
    SparseFile file(path, kSkyFileBytes);
    std::vector<unsigned char> records(static_cast<size_t>(kRadianceAltitudeBytes));
    std::vector<float> block(static_cast<size_t>(kSkyPathAltitudeBytes / 4));
    // Converted once for all records. The distinct fill also passes through here, so its constant
    // must be zero or a normal half even though the radiance does not use it.
    const uint16_t constantHalf = fill.marked ? 0 : floatToHalf(fill.constant);
    for (const auto& cell : cells) {
        const int vLast = lastOf(cell.visibilityIndex, kVisibilities - 1);
        const int hLast = lastOf(cell.altitudeIndex, kAltitudes - 1);
        for (int c = 0; c < 3; ++c) {
            // The albedo index belongs to the channel, so each channel may write different albedo
            // slices.
            for (int al = cell.albedoIndex[c]; al <= lastOf(cell.albedoIndex[c], kAlbedos - 1); ++al) {
                for (int v = cell.visibilityIndex; v <= vLast; ++v) {
                    for (int h = cell.altitudeIndex; h <= hLast; ++h) {
                        unsigned char* at = records.data();
                        for (int e = 0; e < kElevations; ++e) {
                            const int64_t record = recordIndex(c, al, v, h, e);
                            for (int r = 0; r < kRanks; ++r) {
                                for (int b = 0; b < kSunBreaks; ++b, at += 2) {
                                    putHalf(at, fill.marked     ? sunHalf(b, r)
                                                : fill.distinct ? floatToHalf(skyDistinctSun(c, al, v, h, e, b, r))
                                                                : constantHalf);
                                }
                                // A constant fill stores a scale of 1, so the zenith terms load as
                                // the constant itself.
                                const double scale = fill.marked     ? zenithScale(record, r)
                                                     : fill.distinct ? skyDistinctScale(c, al, v, h, e, r)
                                                                     : 1.0;
                                std::memcpy(at, &scale, 8);
                                at += 8;
                                for (int b = 0; b < kZenithBreaks; ++b, at += 2) {
                                    putHalf(at, fill.marked     ? zenithHalf(b)
                                                : fill.distinct ? floatToHalf(skyDistinctZenith(c, al, v, h, e, b, r))
                                                                : constantHalf);
                                }
                            }
                            for (int k = 0; k < kEmphasisBreaks; ++k, at += 2) {
                                putHalf(at, fill.marked     ? emphasisHalf(k)
                                            : fill.distinct ? floatToHalf(skyDistinctEmphasis(c, al, v, h, e, k))
                                                            : constantHalf);
                            }
                        }
                        file.write(c * kRadianceChannelBytes + al * kRadianceAlbedoBytes + v * kRadianceVisibilityBytes +
                                       h * kRadianceAltitudeBytes,
                                   records.data(), records.size());
                    }
                }
            }
        }
        for (int h = cell.altitudeIndex; h <= hLast; ++h) {
            size_t i = 0;
            for (int d = 0; d < kCellsD; ++d) {
                for (int a = 0; a < kCellsA; ++a) {
                    for (int k = 0; k < kSkyFactors; ++k) {
                        // Only markers vary here. A distinct fill leaves both transmittance tables
                        // at the constant.
                        block[i++] = fill.marked ? skyPathMarker(h, d, a, k) : fill.constant;
                    }
                }
            }
            file.write(kSkyPathOffset + h * kSkyPathAltitudeBytes, block.data(), size_t(kSkyPathAltitudeBytes));
            for (int v = cell.visibilityIndex; v <= vLast; ++v) {
                float channels[3 * kSkyFactors];
                for (int c = 0; c < 3; ++c) {
                    for (int k = 0; k < kSkyFactors; ++k) {
                        channels[c * kSkyFactors + k] = fill.marked ? skyChannelMarker(v, h, c, k) : fill.constant;
                    }
                }
                file.write(kSkyChannelOffset + v * kSkyChannelVisibilityBytes + h * kSkyChannelAltitudeBytes, channels,
                           sizeof channels);
            }
        }
    }
}

void cloudsTexelBytes(int array, int x, int y, uint8_t& first, uint8_t& second, uint8_t& third) {
    first = uint8_t(x & 255);
    second = uint8_t(y & 255);
    // Packs the bits above the low bytes of x and y with the array number, two bits for each
    // coordinate, which covers values below 1024. For array 1, x 300 and y 513 the three bytes are
    // 44, 1 and 25.
    third = uint8_t((x >> 8) + 4 * (y >> 8) + 16 * array);
}

// Whole numbers belong to table 0, halves to table 1: texel 10, lane 3 of table 1 gives 43.5.
float cloudsTableMarker(int table, int64_t texel, int lane) { return float(texel * 4 + lane) + 0.5f * float(table); }

// The unequal weights make swapped axes visible. At (100, 50, 30) the sum is 290, which wraps to
// 34.
uint8_t cloudsNoiseByte(int x, int y, int z) { return uint8_t((x + 2 * y + 3 * z) & 255); }

void writeCloudsFile(const std::string& path, Fill fill) {
    SparseFile file(path, kCloudsFileBytes);
    // The byte images take the constant limited to 0..1, so 0.5 becomes 128; the float tables
    // below use it unlimited.
    const uint8_t constantByte = uint8_t(std::lround(std::fmin(std::fmax(fill.constant, 0.0f), 1.0f) * 255.0f));
    const int sizes[3] = {kCoverageSize, kDistortionSize, kCirrusSize};
    const int64_t offsets[3] = {kCoverageOffset, kDistortionOffset, kCirrusOffset};
    for (int array = 0; array < 3; ++array) {
        std::vector<uint8_t> bytes(size_t(sizes[array]) * sizes[array] * 3, constantByte);
        if (fill.marked) {
            for (int y = 0; y < sizes[array]; ++y) {
                for (int x = 0; x < sizes[array]; ++x) {
                    uint8_t* t = &bytes[(size_t(y) * sizes[array] + x) * 3];
                    // The arguments run backwards, so the byte with the high bits and the array
                    // number is stored first and the low byte of x last.
                    cloudsTexelBytes(array, x, y, t[2], t[1], t[0]);
                }
            }
        }
        file.write(offsets[array], bytes.data(), bytes.size());
    }
    const int64_t counts[2] = {int64_t(kTransmittanceWidth) * kTransmittanceHeight,
                               int64_t(kIrradianceWidth) * kIrradianceHeight};
    const int64_t tableOffsets[2] = {kTransmittanceOffset, kIrradianceOffset};
    for (int table = 0; table < 2; ++table) {
        // Each texel has four floats, the lanes of cloudsTableMarker().
        std::vector<float> values(size_t(counts[table]) * 4, fill.constant);
        if (fill.marked) {
            for (int64_t i = 0; i < counts[table] * 4; ++i) {
                values[size_t(i)] = cloudsTableMarker(table, i / 4, int(i % 4));
            }
        }
        file.write(tableOffsets[table], values.data(), values.size() * 4);
    }
    std::vector<uint8_t> noise(size_t(kNoiseSize) * kNoiseSize * kNoiseSize, constantByte);
    if (fill.marked) {
        size_t i = 0;
        // x runs fastest and z slowest, which fixes the order of the stored volume.
        for (int z = 0; z < kNoiseSize; ++z) {
            for (int y = 0; y < kNoiseSize; ++y) {
                for (int x = 0; x < kNoiseSize; ++x) {
                    noise[i++] = cloudsNoiseByte(x, y, z);
                }
            }
        }
    }
    file.write(kNoiseOffset, noise.data(), noise.size());
}

} // namespace Norix::SkyDataFileWriter

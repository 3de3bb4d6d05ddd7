/*
 * Fills the cloud textures and the noise volume from a stream, then answers filtered lookups in
 * them. Both constructors run `load` under a wrapper that reports success as a bool, and pass that
 * to `finish`, which zeroes everything after a failure and derives the coarse noise level from the
 * fine one. The lookups place texel centres at half-integer positions and wrap at the edges, so
 * the patterns repeat without a seam.
 */
#include "Tintwork/SkyMap/Clouds/CloudsData.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "Tintwork/SkyMap/PrgDataLayout.h"
#include "Tintwork/SkyMap/SkyDataReader.h"

namespace Norix {

using namespace PrgDataLayout;

namespace {

// Doubles as a reset, since `assign` overwrites old texels with zeros. The readers take their byte
// counts from texelCount, so a texture must be sized here before it is read.
void resize(CloudsData::Texture& texture, int width, int height) {
    texture.width = width;
    texture.height = height;
    texture.texelCount = int64_t(width) * height;
    texture.texels.assign(size_t(texture.texelCount), Float4());
}

/// 3-byte texels stored third, second, first channel.
void convertBgr(const unsigned char* bytes, CloudsData::Texture& texture) {
    for (int64_t i = 0; i < texture.texelCount; ++i, bytes += 3) {
        texture.texels[size_t(i)] = Float4(bytes[2] / 255.0f, bytes[1] / 255.0f, bytes[0] / 255.0f, 0.0f);
    }
}

void readBgr(SkyDataReader& reader, unsigned char* scratch, CloudsData::Texture& texture) {
    reader.read(scratch, texture.texelCount * 3);
    convertBgr(scratch, texture);
}

// Reads straight into the texels: the file holds four floats for each one, in the machine's own
// byte order, and the assertion makes sure that Float4 has no padding to upset the layout.
void readFloats(SkyDataReader& reader, CloudsData::Texture& texture) {
    static_assert(sizeof(Float4) == 16);
    reader.read(texture.texels.data(), texture.texelCount * 16);
}

// The remainder of a negative number is negative or zero in C++, so index −1 with size 8 gives −1
// and is lifted to 7.
int wrap(int index, int size) {
    const int m = index % size;
    return m < 0 ? m + size : m;
}

/// floor as an int, with non-finite and huge values pinned to 0 so that the
/// wrap stays defined.
int floorIndex(float x, float& fraction) {
    const float f = std::floor(x);
    // Negated so that NaN, which fails the comparison, also lands here. The limit also leaves room
    // for the callers to add 1 to the index without overflow.
    if (!(std::fabs(f) < 1.0e9f)) {
        fraction = 0.0f;
        return 0;
    }
    fraction = x - f;
    return int(int64_t(f) % (int64_t(1) << 30));
}

} // namespace

SkyDataFileResult CloudsData::locateFile() noexcept {
    SkyDataFileResult found = findSkyDataFile(String(u"PrgCloudsModelData.dat"));
    if (found.hasValue()) {
        return found;
    }
    return Unexpected(String(u"Clouds data file not found in installation nor in resources directory."));
}

// The constructor is noexcept, so initialisation completes even if the load fails: it is not tried
// again, and later callers get the same object. Threads that arrive during the first call wait for
// it to end.
const CloudsData& CloudsData::instance() {
    static const CloudsData data;
    return data;
}

CloudsData::CloudsData(const SkyDataFileResult& file) noexcept {
    finish(runSkyDataLoad("Tintwork/SkyMap/Clouds/CloudsData", "Norix::CloudsData::CloudsData", [&] {
        Io::FileInputStream stream = openSkyDataFile(file);
        load(stream, file.value().genericStr());
    }));
}

CloudsData::CloudsData(Io::SeekableBinaryInputStream& stream, const String& name) noexcept {
    finish(runSkyDataLoad("Tintwork/SkyMap/Clouds/CloudsData", "Norix::CloudsData::CloudsData",
                          [&] { load(stream, name); }));
}

void CloudsData::finish(bool loaded) noexcept {
    m_loaded = loaded;
    try {
        if (!m_loaded) {
            // A load that stopped partway may have filled some textures already, so all of them go
            // back to zero before level 1 is built.
            clear();
        }
        buildLevel1();
    } catch (...) {
        // Out of memory for the fixed-size arrays: the lookups then see empty levels.
        m_loaded = false;
    }
}

void CloudsData::clear() {
    resize(coverage, kCoverageSize, kCoverageSize);
    resize(distortion, kDistortionSize, kDistortionSize);
    resize(cirrus, kCirrusSize, kCirrusSize);
    resize(transmittance, kTransmittanceWidth, kTransmittanceHeight);
    resize(irradiance, kIrradianceWidth, kIrradianceHeight);
    VolumeLevel& level0 = volume[0];
    level0.size[0] = level0.size[1] = level0.size[2] = kNoiseSize;
    level0.valueCount = kNoiseSize * kNoiseSize * kNoiseSize;
    level0.values.assign(size_t(level0.valueCount), 0.0f);
}

void CloudsData::load(Io::SeekableBinaryInputStream& stream, const String& name) {
    // Gives each texture and level 0 its size, which the reads below depend on. Their order is the
    // order of the file and must not change.
    clear();
    SkyDataReader reader(stream, name, kCloudsFileBytes);
    // Shared by all the byte-wise reads, so none may exceed 3,145,728 bytes: that is a 1024 × 1024
    // texture at 3 bytes a texel.
    const auto scratch = std::make_unique<unsigned char[]>(3 << 20);
    readBgr(reader, scratch.get(), coverage);
    readBgr(reader, scratch.get(), distortion);
    readBgr(reader, scratch.get(), cirrus);
    readFloats(reader, transmittance);
    readFloats(reader, irradiance);
    reader.read(scratch.get(), volume[0].valueCount);
    for (int32_t i = 0; i < volume[0].valueCount; ++i) {
        volume[0].values[size_t(i)] = scratch[size_t(i)] / 255.0f;
    }
}

// Halves each side by averaging blocks of 2 × 2 × 2 values, so level 0 must be complete first. Its
// side has to be even, or the last plane on each axis would be left out.
void CloudsData::buildLevel1() {
    const VolumeLevel& fine = volume[0];
    VolumeLevel& coarse = volume[1];
    const int n = fine.size[0] / 2;
    coarse.size[0] = coarse.size[1] = coarse.size[2] = n;
    coarse.valueCount = n * n * n;
    coarse.values.assign(size_t(coarse.valueCount), 0.0f);
    const int N = fine.size[0];
    for (int z = 0; z < n; ++z) {
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                float sum = 0.0f;
                for (int dz = 0; dz < 2; ++dz) {
                    for (int dy = 0; dy < 2; ++dy) {
                        for (int dx = 0; dx < 2; ++dx) {
                            sum += fine.values[size_t((2 * x + dx) + N * ((2 * y + dy) + N * (2 * z + dz)))];
                        }
                    }
                }
                coarse.values[size_t(x + n * (y + n * z))] = sum * 0.125f;
            }
        }
    }
}

Float4 CloudsData::sample(const Texture& texture, float u, float v) {
    const int W = texture.width, H = texture.height;
    if (W <= 0 || H <= 0) {
        return Float4();
    }
    float fx, fy;
    // Half a texel is taken off because centres lie at (i + 0.5) / W. With W = 4 and u = 0 this is
    // −0.5: index −1, fraction 0.5, an equal blend of texels 3 and 0.
    const int x0 = floorIndex(W * u - 0.5f, fx);
    const int y0 = floorIndex(H * v - 0.5f, fy);
    const int xa = wrap(x0, W), xb = wrap(x0 + 1, W);
    const int ya = wrap(y0, H), yb = wrap(y0 + 1, H);
    const Float4* t = texture.texels.data();
    const Float4 gx(1.0f - fx), hx(fx);
    const Float4 row0 = gx * t[xa + W * ya] + hx * t[xb + W * ya];
    const Float4 row1 = gx * t[xa + W * yb] + hx * t[xb + W * yb];
    return Float4(1.0f - fy) * row0 + Float4(fy) * row1;
}

float CloudsData::sampleVolume(int level, float qx, float qy, float qz) const {
    // Only the lowest bit picks the level, so the index stays within the array for any argument.
    const VolumeLevel& vol = volume[level & 1];
    const int Nx = vol.size[0], Ny = vol.size[1], Nz = vol.size[2];
    if (Nx <= 0 || vol.values.empty()) {
        return 0.0f;
    }
    float fx, fy, fz;
    const int x0 = floorIndex(Nx * qx - 0.5f, fx);
    const int y0 = floorIndex(Ny * qy - 0.5f, fy);
    const int z0 = floorIndex(Nz * qz - 0.5f, fz);
    const int xa = wrap(x0, Nx), xb = wrap(x0 + 1, Nx);
    const int ya = wrap(y0, Ny), yb = wrap(y0 + 1, Ny);
    const float* values = vol.values.data();
    auto slice = [&](int z) {
        // Wraps z here, so the caller can pass z0 + 1 past the last slice and get the first.
        const float* s = values + size_t(Nx) * Ny * size_t(wrap(z, Nz));
        const float row0 = (1.0f - fx) * s[xa + Nx * ya] + fx * s[xb + Nx * ya];
        const float row1 = (1.0f - fx) * s[xa + Nx * yb] + fx * s[xb + Nx * yb];
        return (1.0f - fy) * row0 + fy * row1;
    };
    return (1.0f - fz) * slice(z0) + fz * slice(z0 + 1);
}

} // namespace Norix

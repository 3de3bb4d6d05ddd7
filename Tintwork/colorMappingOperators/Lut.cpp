// Loading, caching and applying LUTs.

#include "Tintwork/colorMappingOperators/Lut.h"

#include <cmath>
#include <cstring>

#include "NorixLib/common/Environment.h"
#include "NorixLib/common/Log.h"
#include "NorixLib/geometry/Float4.h"
#include "NorixLib/utility/CacheStorage.h"
#include "NorixLib/utility/Profiling.h"
#include "Tintwork/colorManagement/RegularFile.h"
#include "Tintwork/colorMappingOperators/LutReaders.h"

namespace Norix {
namespace {

// Log encoding: ln(c (B - A) + A) / 7.85.
constexpr float kLogA = 2.0733216f;   // bits 0x4004B14D
// With these constants 0 encodes to about 0.093, 1 to about 0.670, and about 13.5 reaches 1.
constexpr float kLogB = 192.01418f;   // bits 0x434003A1
constexpr float kLogDivisor = 7.85f;
/// A 3D inverse above this size is refused as too much work.
constexpr int32_t kMaxInverseSize3D = 850;
/// Load phases that take longer are logged (in the development environment).
constexpr int64_t kProfilingMs = 1000;
constexpr const char* kSourceFile = "Tintwork/colorMappingOperators/Lut";

// One cache serves every Lut. As a local static it is created on first use, which avoids depending
// on the initialisation order of other files. Its size is 50 x 1024 x 1024, and initialize reports
// costs in bytes.
CacheStorage& lutCache() {
    static CacheStorage cache(52428800);
    return cache;
}

// Reads four floats starting at r, so Rgb must keep its lanes contiguous and in order. The
// unaligned load and store put no alignment demand on it.
inline Float4 load(const Rgb& c) { return Float4(_mm_loadu_ps(&c.r)); }
inline Rgb store(const Float4& v) {
    Rgb out;
    _mm_storeu_ps(&out.r, v.native());
    return out;
}

// The result depends on the order of the calls, so equal values in different roles, such as size
// and time, do not cancel out.
uint64_t mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

uint32_t floatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

/// The file's identity, size and modification time with the settings that
/// shape the stored tables: an edited file or other settings load anew.
uint64_t cacheKey(const Io::FileId& id, const Io::IVirtualFileSystem& fileSystem, const Io::Path& path, float gamma,
                  Flags<Lut::Params> flags) {
    uint64_t key = id.getHash();
    // An unknown size counts as -1 and a missing time stamp as 0, so such a file still gets a key.
    key = mix(key, uint64_t(fileSystem.fileSize(path).valueOr(-1)));
    const Optional<Io::TimeStamp> stamp = fileSystem.getFileTimeStamp(path, Io::TimeStampType::LastWrite);
    key = mix(key, stamp ? stamp->value : 0);
    key = mix(key, floatBits(gamma));
    const auto shaping = Flags<Lut::Params>(Lut::Params::ApplyGamma) | Lut::Params::BuildInverse;
    // Opacity and the remaining flags are left out because they do not alter the stored tables;
    // initialize sets them again after a hit. A new flag that changes the tables must join this
    // mask.
    key = mix(key, (flags & shaping).raw());
    return key;
}

/// The largest sample a gamma-resampled table keeps: map squares the
/// tables' result, and this squares to a finite float. Without the bound the
/// powers of large file values (1e38 to the power 1.1) become infinite, and
/// an infinity under a zero interpolation weight gives NaN.
constexpr float kMaxGammaSample = 1.8446743e19f;

void holdFinite(LutBase& table) {
    for (Rgb& s : table.samples) {
        // fmin returns its other argument when one is NaN, so a NaN sample also becomes the bound.
        // Negative samples stay as they are.
        s = Rgb{std::fmin(s.r, kMaxGammaSample), std::fmin(s.g, kMaxGammaSample), std::fmin(s.b, kMaxGammaSample),
                std::fmin(s.w, kMaxGammaSample)};
    }
}

int64_t samplesOf(const Optional<Lut1D>& t) { return t ? t->samples.size() : 0; }
int64_t samplesOf(const Optional<Lut3D>& t) { return t ? t->samples.size() : 0; }
int64_t samplesOf(const Optional<InverseLut1D>& t) { return t ? t->samples.size() : 0; }
int64_t samplesOf(const Optional<InverseLut3D>& t) { return t ? t->samples.size() : 0; }

} // namespace

// Interpolation needs two samples per axis, so a table of size 1 counts as absent.
bool Lut::hasUsableTable() const {
    return (lut1D && lut1D->size >= 2) || (lut3D && lut3D->size >= 2);
}

Lut::Result Lut::initialize(const Io::Path& newPath, float newOpacity, Flags<Params> newFlags, float newGamma,
                            SharedPtr<Io::IVirtualFileSystem> fileSystem) {
    // Cleared first, so that each early return leaves a Lut that passes colours through. Only
    // Enabled is reset here; path and tables keep their former contents.
    flags.set(Params::Enabled, false);
    if (newPath.genericStr().isEmpty() || !newFlags.has(Params::Enabled)) {
        return Result::Success;
    }
    if (!fileSystem) {
        fileSystem = Io::getSystemVfs();
    }
    const Optional<Io::FileId> id = fileSystem->fileId(newPath);
    if (!id) {
        return Result::ReadError; // a file that does not exist has no identity
    }
    const uint64_t key = cacheKey(*id, *fileSystem, newPath, newGamma, newFlags);
    // A hit replaces the whole object, so this call's opacity and flags have to be written
    // afterwards.
    if (std::optional<Lut> cached = lutCache().find<Lut>(key)) {
        *this = std::move(*cached);
        opacity = newOpacity;
        flags = newFlags;
        flags.set(Params::Enabled, hasUsableTable());
        if (isDevelopmentEnviro()) {
            DebugLogger(String(u"Tintwork/colorMappingOperators/Lut"), 546, String(u"Norix::Lut::initialize"),
                        String(u"debug"))
                << "Loaded" << newPath.fileName() << "from cache";
        }
        return Result::Success;
    }
    // A path without a file name is treated like no LUT at all: it succeeds with Enabled still
    // off.
    if (newPath.fileName().isEmpty()) {
        return Result::Success;
    }
    const Result result = initializeImpl(newPath, newOpacity, newFlags, newGamma, *fileSystem);
    if (result != Result::Success) {
        // initializeImpl has already copied newFlags, Enabled included, so a failed load must
        // switch it off again.
        flags.set(Params::Enabled, false);
        return result;
    }
    flags.set(Params::Enabled, hasUsableTable());
    // A sample is four floats, 16 bytes, so a 33-cube costs 35937 x 16 = 574992. A 512-cube costs
    // 2^31, just over the int32_t range, hence the limit below.
    const int64_t cost = 16 * (samplesOf(lut1D) + samplesOf(lut3D) + samplesOf(inverseLut1D) + samplesOf(inverseLut3D));
    lutCache().insert<Lut>(key, *this, int32_t(std::min<int64_t>(cost, INT32_MAX)));
    return Result::Success;
}

Lut::Result Lut::initializeImpl(const Io::Path& newPath, float newOpacity, Flags<Params> newFlags, float newGamma,
                                Io::IVirtualFileSystem& fileSystem) {
    opacity = newOpacity;
    path = newPath;
    flags = newFlags;
    gamma = newGamma;
    lut1D.reset();
    lut3D.reset();
    const String extension = newPath.extension().getLowerCase();
    AutoPtr<Io::SeekableBinaryInputStream> stream;
    // A FIFO would block the opening thread and a device never ends: only
    // regular files open.
    if (!ColorFiles::opensAsRegularFile(fileSystem, newPath)) {
        return Result::FileNotFound;
    }
    try {
        stream = fileSystem.openForReading(newPath);
    } catch (const std::exception&) {
        return Result::FileNotFound;
    }
    if (!stream) {
        return Result::FileNotFound;
    }
    const bool cube = extension == String(u"cube");
    // Checked after opening, so a missing file reports FileNotFound whatever its extension.
    if (!cube && extension != String(u"3dl")) {
        return Result::UnsupportedFormat;
    }
    int32_t read = 0;
    try {
        const Detail::TraceElapsedTime trace(kSourceFile, "Norix::Lut::initializeImpl",
                                             cube ? "LUT - parsing CUBE file" : "LUT - parsing 3DL file",
                                             kProfilingMs);
        // A table too large for its inverse is refused before its samples are read.
        const int32_t maxSize3D = flags.has(Params::BuildInverse) ? kMaxInverseSize3D : kLutMaxSize3D;
        read = cube ? readCubeFile(*stream, lut1D, lut3D, title, maxSize3D)
                    : read3dlFile(*stream, lut1D, lut3D, maxSize3D);
    } catch (const std::exception&) {
        return Result::ReadError; // the stream failed part-way
    }
    if (read != kLutReadOk) {
        // The readers return plain integers, so their failure codes must have the same values as
        // Lut::Result.
        return Result(read);
    }
    const bool usable1D = lut1D && lut1D->size >= 2;
    const bool usable3D = lut3D && lut3D->size >= 2;
    if (flags.has(Params::ApplyGamma)) {
        const Detail::TraceElapsedTime trace(kSourceFile, "Norix::Lut::applyGamma", "LUT - applying gamma",
                                             kProfilingMs);
        // map passes in square roots and squares what comes out, so the tables absorb the rest of
        // the gamma. At 2.2 the output power is g = 1.1, since (y^1.1)^2 = y^2.2, and the input
        // power is h = 1 / 1.1, about 0.909.
        const float g = gamma * 0.5f;
        const float h = 1.0f / g;
        // With both tables, the first takes the input power and the last the output power; the
        // values handed from one to the other keep the file's own encoding.
        if (usable1D && usable3D) {
            lut1D->resample(h, NONE);
            lut3D->resample(NONE, g);
            holdFinite(*lut3D);
        } else if (usable3D) {
            lut3D->resample(h, g);
            holdFinite(*lut3D);
        } else if (usable1D) {
            lut1D->resample(h, g);
            holdFinite(*lut1D);
        }
    }
    const Detail::TraceElapsedTime trace(kSourceFile, "Norix::Lut::buildInverse", "LUT - building inverse",
                                         kProfilingMs);
    // Has to follow the gamma step, because the inverses are built from the resampled tables and
    // unmap works in their encoding.
    if (flags.has(Params::BuildInverse)) {
        const bool parallel = flags.has(Params::ParallelizeParsing);
        if (lut3D) {
            if (lut3D->size > kMaxInverseSize3D) {
                return Result::TooLarge;
            }
            if (usable3D) {
                inverseLut3D.emplace(*lut3D, parallel);
            }
        }
        if (usable1D) {
            inverseLut1D.emplace(*lut1D, parallel);
        }
    }
    return Result::Success;
}

// The order is log, square root, 1D table, 3D table, square, and finally the opacity blend. unmap
// walks the same steps backwards, so a change here needs its counterpart there.
Rgb Lut::map(const Rgb& v) const {
    if (!flags.has(Params::Enabled)) {
        return v;
    }
    const Float4 input = load(v);
    // The square root of a negative lane would be NaN. The blend at the end still uses the
    // unclamped input.
    Float4 c = max(input, Float4(0.0f));
    if (flags.has(Params::ConvertToLog)) {
        c = log(c * Float4(kLogB - kLogA) + Float4(kLogA)) / Float4(kLogDivisor);
    }
    const bool gammaEncoded = flags.has(Params::ApplyGamma);
    if (gammaEncoded) {
        c = Float4(_mm_sqrt_ps(c.native()));
    }
    Rgb colour = store(c);
    if (lut1D && lut1D->size >= 2) {
        colour = lut1D->map(colour);
    }
    if (lut3D && lut3D->size >= 2) {
        colour = lut3D->map(colour);
    }
    c = load(colour);
    if (gammaEncoded) {
        c = c * c;
    }
    // At opacity 0.25 the result is 0.75 of the original colour plus 0.25 of the table's.
    return store(Float4(1.0f - opacity) * input + Float4(opacity) * c);
}

Rgb Lut::unmap(const Rgb& v) const {
    // Without BuildInverse there is nothing to undo with, and the colour comes back unchanged.
    if (!flags.has(Params::Enabled) || !flags.has(Params::BuildInverse)) {
        return v;
    }
    const Float4 input = load(v);
    const bool gammaEncoded = flags.has(Params::ApplyGamma);
    // The inverse tables live in the same square-root encoding as map's tables.
    Float4 c = gammaEncoded ? Float4(_mm_sqrt_ps(max(input, Float4(0.0f)).native())) : input;
    Rgb colour = store(c);
    // The 3D table was applied last and is undone first. An inverse is used only while its forward
    // table exists as well.
    if (lut3D && inverseLut3D && inverseLut3D->size >= 2) {
        colour = inverseLut3D->map(colour);
    }
    if (lut1D && inverseLut1D && inverseLut1D->size >= 2) {
        colour = inverseLut1D->map(colour);
    }
    c = load(colour);
    if (gammaEncoded) {
        c = c * c;
    }
    if (flags.has(Params::ConvertToLog)) {
        // Solves map's log formula for c: about 0.670 goes back to 1.
        c = (exp(Float4(kLogDivisor) * c) - Float4(kLogA)) / Float4(kLogB - kLogA);
    }
    return store(Float4(1.0f - opacity) * input + Float4(opacity) * c);
}

// Compares settings, not contents: gamma, title and tables are ignored, so two loads of one path
// made before and after an edit compare equal. Opacities count as equal when neither is smaller,
// which includes NaN.
bool operator==(const Lut& a, const Lut& b) {
    const bool opacityEqual = !(a.opacity < b.opacity) && !(a.opacity > b.opacity);
    return a.flags == b.flags && opacityEqual && a.path == b.path;
}

// Later loads read their files again; Lut objects already initialised keep their own tables.
void clearLutCache() { lutCache().clear(); }
size_t lutCacheSize() { return lutCache().size(); }

} // namespace Norix

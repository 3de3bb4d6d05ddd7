#pragma once
// A colour look-up transform loaded from a ".cube" or ".3dl" file: tables
// adjusted to a display gamma, inverse tables for unmapping, a process-wide
// cache of loaded LUTs, and map / unmap blended with the input by an opacity.

#include <cstdint>

#include "NorixLib/base/Flags.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/geometry/Color.h"
#include "NorixLib/io/Path.h"
#include "NorixLib/io/VirtualFileSystem.h"
#include "NorixLib/string/String.h"
#include "Tintwork/Export.h"
#include "Tintwork/colorMappingOperators/LutTables.h"

namespace Norix {

class TINTWORK_API Lut {
public:
    enum class Params : uint32_t {
        Enabled = 1,
        ConvertToLog = 2,
        ApplyGamma = 4,
        BuildInverse = 8,
        ParallelizeParsing = 16,
    };
    enum class Result : int32_t {
        Success = 0,
        FileNotFound = 1,
        UnsupportedFormat = 2,
        NonStandardFormat = 3,
        ReadError = 4,
        TooLarge = 6,
    };

    /// Loads the file (or takes it from the cache) and enables the LUT; a
    /// failure leaves it disabled. An empty path or flags without Enabled
    /// only disable it. A null file system is the system's.
    Result initialize(const Io::Path& path, float opacity, Flags<Params> flags, float gamma,
                      SharedPtr<Io::IVirtualFileSystem> fileSystem);
    Rgb map(const Rgb& v) const;
    /// Undoes map (needs BuildInverse).
    Rgb unmap(const Rgb& v) const;
    void disable() { flags.set(Params::Enabled, false); }

    friend TINTWORK_API bool operator==(const Lut& a, const Lut& b);

    Optional<Lut1D> lut1D;
    Optional<Lut3D> lut3D;
    Optional<InverseLut1D> inverseLut1D;
    Optional<InverseLut3D> inverseLut3D;
    String title;
    Io::Path path;
    float opacity = 1.0f;
    float gamma = 2.2f;
    Flags<Params> flags = Flags<Params>::fromRaw(28);

private:
    Result initializeImpl(const Io::Path& path, float opacity, Flags<Params> flags, float gamma,
                          Io::IVirtualFileSystem& fileSystem);
    bool hasUsableTable() const;
};

/// Empties the process-wide LUT cache (tests and memory pressure).
TINTWORK_API void clearLutCache();
/// The number of LUTs the cache holds.
TINTWORK_API size_t lutCacheSize();

} // namespace Norix

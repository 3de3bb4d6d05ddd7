#pragma once
// Reading a sky data file forward: the file's size is checked against its
// layout when it is opened, every skip and read is checked, and a failure
// throws a Norix::Exception that names the file.

#include <cstdint>

#include "NorixLib/io/FileStream.h"
#include "Tintwork/SkyMap/SkyDataFiles.h"

namespace Norix {

class SkyDataReader {
public:
    /// Checks that `stream` (named `name` in errors) holds exactly
    /// `expectedBytes` and starts reading at its beginning.
    SkyDataReader(Io::SeekableBinaryInputStream& stream, const String& name, int64_t expectedBytes);

    /// Moves forward by `bytes` from the current position.
    void skip(int64_t bytes);
    /// Reads exactly `bytes` into `target`.
    void read(void* target, int64_t bytes);

private:
    [[noreturn]] void fail(const char* what) const;

    Io::SeekableBinaryInputStream& m_stream;
    String m_name;
    int64_t m_size = 0;
};

/// Logs a loader's failure (category "settings"), in every environment.
void logSkyDataFailure(const char* sourceFile, int line, const char* function, const std::exception& error) noexcept;

/// Opens the located file, or throws its locator's error.
Io::FileInputStream openSkyDataFile(const SkyDataFileResult& file);

/// Runs `load`; a failure is logged (with the loader's function name) and gives false.
template <class Load>
bool runSkyDataLoad(const char* sourceFile, const char* function, Load&& load) noexcept {
    try {
        load();
        return true;
    } catch (const std::exception& error) {
        logSkyDataFailure(sourceFile, 0, function, error);
    } catch (...) {
    }
    return false;
}


} // namespace Norix

namespace Norix {

/// The slices of one dimension that a cell loads: indices first to
/// min(first + 1, last); `after` blocks remain to the dimension's end.
struct SliceRange {
    int first;
    int count;
    int after;
};

/// Throws when `first` lies outside 0..last.
SliceRange sliceRange(int first, int last, const char* dimension);

} // namespace Norix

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
    /// Opens the located file (throws its locator's error when it was not
    /// found) and checks that it holds exactly `expectedBytes`.
    SkyDataReader(const SkyDataFileResult& file, int64_t expectedBytes);

    /// Moves forward by `bytes` from the current position.
    void skip(int64_t bytes);
    /// Reads exactly `bytes` into `target`.
    void read(void* target, int64_t bytes);

private:
    [[noreturn]] void fail(const char* what) const;

    Io::FileInputStream m_stream;
    Io::Path m_path;
};

/// Logs a loader's failure (category "settings"), in every environment.
void logSkyDataFailure(const char* sourceFile, int line, const char* function, const std::exception& error) noexcept;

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

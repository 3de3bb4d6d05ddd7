#pragma once
// A numbered sequence of files (shot_0001.exr, shot_0002.exr ...) in
// ascending frame order, from explicit entries, from a list of paths, or by
// finding the siblings of an example file whose name carries a number.

#include <cstdint>

#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/io/Path.h"
#include "NorixLib/utility/RegExp.h"

namespace Norix {

class NORIX_API FileSequence {
public:
    struct Entry {
        Io::Path path;
        int32_t frame = 0;
    };
    using Iterator = const Entry*;

    FileSequence() = default;
    explicit FileSequence(ArrayView<const Entry> entries);
    /// Sorted by the path order (case ignored), numbered 0, 1, 2 ...
    explicit FileSequence(ArrayView<const Io::Path> paths);

    /// The files of the example's directory whose names match it around the
    /// first match of `numberPattern` in its stem, numbered by that part.
    /// Error: "No sequence number found in filename".
    static Expected<FileSequence, String> fromPattern(const Io::Path& example, const RegExp& numberPattern);

    /// First entry whose frame is not less than `frame`.
    Optional<Iterator> lowerBound(int frame) const;
    /// First entry whose frame is greater than `frame`.
    Optional<Iterator> upperBound(int frame) const;
    const Stack<Entry>& entries() const noexcept { return m_entries; }

private:
    void sortByFrame();
    Stack<Entry> m_entries;
};

} // namespace Norix

#pragma once
// A seekable stream over an archive entry that can only be read forward (an
// inflating stream): bytes are produced as they are read, never held whole
// in memory. Seeking forward skips, seeking back reopens the entry.

#include <cstdint>

#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/io/BinaryStream.h"
#include "NorixLib/io/Path.h"

namespace Norix::Io {

class NORIX_API ArchiveEntryInputStream : public SeekableBinaryInputStream {
public:
    /// Opens the entry from its start; it may throw.
    using Opener = Function<AutoPtr<BinaryInputStream>()>;

    enum class End { Ignore, MustMatch };

    /// Yields exactly `size` bytes. An entry that ends early (or, with
    /// End::MustMatch, runs on past `size`) fails the read with
    /// Exception::fileAccess of `name`, the error its archive reports for an
    /// unreadable entry.
    ArchiveEntryInputStream(Opener open, int64_t size, Path name, End end);

    /// False when `size` inflated bytes cannot come from `stored` deflated
    /// ones (deflate gives at most about 1032 bytes per byte; tiny entries
    /// get room): such a claim is refused before anything is read.
    static bool isPlausibleSize(int64_t size, int64_t stored);

    int64_t readImpl(void* dst, int64_t n) override;
    bool eofImpl() const override { return m_end; }
    int64_t tellg() const override { return m_position; }
    void seekgImpl(int64_t offset, SeekOrigin origin) override;

private:
    /// Fills exactly n bytes from the entry or throws.
    void take(void* dst, int64_t n);

    Opener m_open;
    AutoPtr<BinaryInputStream> m_inner;
    int64_t m_size;
    int64_t m_position = 0;
    bool m_end = false;
    bool m_checkedEnd;
    Path m_name;
};

} // namespace Norix::Io

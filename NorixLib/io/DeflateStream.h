#pragma once
// zlib-format compression over another stream, which the deflate stream owns.

#include <cstdint>
#include <memory>

#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/io/BinaryStream.h"
#include "NorixLib/io/Path.h"

namespace Norix::Io {

namespace Detail {
struct ZlibState;
}

/// The most a compressed directory inside a file of `size` bytes may inflate
/// to: 16 times the size, at least 1 MiB, at most 256 MiB. A real directory
/// holds a few dozen bytes per entry; a bomb inflates without bound.
constexpr int64_t directoryInflationLimit(int64_t size) noexcept {
    constexpr int64_t kFactor = 16;
    constexpr int64_t kFloor = int64_t(1) << 20;
    constexpr int64_t kCap = int64_t(256) << 20;
    if (size > kCap / kFactor) return kCap;
    return size * kFactor > kFloor ? size * kFactor : kFloor;
}

class NORIX_API DeflateInputStream : public BinaryInputStream {
public:
    DeflateInputStream();
    explicit DeflateInputStream(AutoPtr<BinaryInputStream>&& source);
    explicit DeflateInputStream(const Path& path);
    /// Unread compressed input goes back to the source before it is deleted.
    ~DeflateInputStream() override;

    int64_t readImpl(void* dst, int64_t n) override;
    bool eofImpl() const override;

private:
    void check() const;

    AutoPtr<BinaryInputStream> m_source;
    std::unique_ptr<Detail::ZlibState> m_zlib;
    std::unique_ptr<unsigned char[]> m_in;
    std::unique_ptr<unsigned char[]> m_out;
    int32_t m_outCount = 0;
    int32_t m_outPosition = 0;
    bool m_streamEnd = false;
    bool m_end = false;
};

class NORIX_API DeflateOutputStream : public BinaryOutputStream {
public:
    DeflateOutputStream();
    /// Compresses at zlib's default level.
    explicit DeflateOutputStream(AutoPtr<BinaryOutputStream>&& sink);
    explicit DeflateOutputStream(const Path& path);
    ~DeflateOutputStream() override;

    /// Flushes the sink; bytes still pending in the input buffer are not
    /// compressed by it (they are once the buffer is full, or at close).
    void flush() override;
    void writeImpl(const void* data, int64_t n) override;
    /// Finishes the data, deletes the sink and returns the compressed size.
    int64_t close();

private:
    void check() const;
    void compress(int mode);

    AutoPtr<BinaryOutputStream> m_sink;
    std::unique_ptr<Detail::ZlibState> m_zlib;
    std::unique_ptr<unsigned char[]> m_in;
    std::unique_ptr<unsigned char[]> m_out;
    int32_t m_pending = 0;
    int64_t m_total = 0;
};

} // namespace Norix::Io

#pragma once
// The loaders' stream over one of the library's seekable input streams,
// read-only. Positions count from where the stream stood when the adapter
// was made, so a loader sees the image as starting at 0. Exceptions of the
// underlying stream become errors.

#include <cstdint>

#include "NorixLib/io/BinaryStream.h"
#include "znutils/core/PStream.h"

namespace Norix::ImageDecoding {

class StreamAdapter final : public ZnUtils::PStream {
public:
    explicit StreamAdapter(Io::SeekableBinaryInputStream& stream);

    /// False when the underlying stream could not report its position and size.
    bool isUsable() const noexcept { return m_size >= 0; }

    ZnUtils::ErrorCode Open() override;
    ZnUtils::ErrorCode Close() override { return {}; }
    ZnUtils::ErrorCode Flush() override { return {}; }
    ZnUtils::ErrorCode Write(const void* data, int32_t size, int32_t* written) override;
    ZnUtils::ErrorCode WriteString(const char* text) override;
    ZnUtils::ErrorCode Read(void* data, int32_t size, int32_t* read) override;
    ZnUtils::ErrorCode Seek(int64_t position) override;
    ZnUtils::ErrorCode SeekOff(int64_t offset) override;
    ZnUtils::ErrorCode SeekEnd(int64_t offset) override;
    int64_t getSize() override { return m_size; }
    int64_t getPosition() override { return m_position; }
    int isEof() override { return m_position >= m_size; }
    int isOpen() override { return 1; }

private:
    Io::SeekableBinaryInputStream& m_stream;
    int64_t m_base = 0;
    int64_t m_size = -1;
    int64_t m_position = 0;
};

} // namespace Norix::ImageDecoding

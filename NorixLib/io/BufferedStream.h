#pragma once
// Fixed buffers in front of an abstract source or sink: requests at least as
// large as the buffer bypass it, and a read refills at most once.

#include <cstdint>
#include <memory>

#include "NorixLib/base/Export.h"
#include "NorixLib/io/BinaryStream.h"

namespace Norix::Io {

class NORIX_API BufferedInputStream : public BinaryInputStream {
public:
    explicit BufferedInputStream(int64_t bufferSize);
    ~BufferedInputStream() override;

    int64_t readImpl(void* dst, int64_t n) override;
    bool eofImpl() const override;
    virtual int64_t readUnbuffered(void* dst, int64_t n) = 0;
    virtual bool eofUnbuffered() const = 0;

protected:
    /// What the buffer holds unread.
    Held peekImpl() noexcept override {
        return {reinterpret_cast<const std::byte*>(m_buffer.get()) + m_position, m_remaining};
    }
    void skipImpl(int64_t n) noexcept override {
        m_position += n;
        m_remaining -= n;
    }

private:
    std::unique_ptr<char[]> m_buffer;
    int64_t m_bufferSize = 0;
    int64_t m_position = 0;
    int64_t m_remaining = 0;
};

class NORIX_API BufferedOutputStream : public BinaryOutputStream {
public:
    explicit BufferedOutputStream(int64_t bufferSize);
    /// Frees the buffer without writing: derived classes write it first.
    ~BufferedOutputStream() override;

    void flush() override;
    void writeImpl(const void* data, int64_t n) override;
    /// Writes the pending bytes without flushing the sink.
    void flushBuffer();
    virtual void writeUnbuffered(const void* data, int64_t n) = 0;
    virtual void flushUnbuffered() = 0;

private:
    std::unique_ptr<char[]> m_buffer;
    int64_t m_bufferSize = 0;
    int64_t m_pending = 0;
};

class NORIX_API ForwardingBufferedInputStream : public BufferedInputStream {
public:
    ForwardingBufferedInputStream(BinaryInputStream& target, int64_t bufferSize)
        : BufferedInputStream(bufferSize), m_target(target) {}
    int64_t readUnbuffered(void* dst, int64_t n) override { return m_target.read(dst, n); }
    bool eofUnbuffered() const override { return m_target.eof(); }

private:
    BinaryInputStream& m_target;
};

class NORIX_API ForwardingBufferedOutputStream : public BufferedOutputStream {
public:
    ForwardingBufferedOutputStream(BinaryOutputStream& target, int64_t bufferSize)
        : BufferedOutputStream(bufferSize), m_target(target) {}
    /// Writes the pending bytes to the target (without flushing it).
    ~ForwardingBufferedOutputStream() override;
    void writeUnbuffered(const void* data, int64_t n) override { m_target.write(data, n); }
    void flushUnbuffered() override { m_target.flush(); }

private:
    BinaryOutputStream& m_target;
};

} // namespace Norix::Io

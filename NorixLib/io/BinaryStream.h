#pragma once
// Byte sources and sinks: the input and output bases with put-back, their
// seekable forms, the forwarding adapters and the copy helpers.

#include <cstddef>
#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Object.h"

namespace Norix::Io {

enum class SeekOrigin : int32_t { Begin = 0, Current = 1, End = 2 };

class NORIX_API BinaryInputStream : public Polymorphic {
public:
    BinaryInputStream() = default;
    BinaryInputStream(const BinaryInputStream&) = delete;
    BinaryInputStream& operator=(const BinaryInputStream&) = delete;
    ~BinaryInputStream() override;

    /// Up to n bytes, put-back bytes first; 0 at the end of the data.
    int64_t read(void* dst, int64_t n);
    /// False while put-back bytes are pending.
    bool eof() const { return hasPutBack() ? false : eofImpl(); }
    /// Gives the last n delivered bytes back to the stream.
    virtual void putBack(const void* data, int64_t n);

    virtual int64_t readImpl(void* dst, int64_t n) = 0;
    virtual bool eofImpl() const = 0;

    bool hasPutBack() const noexcept { return m_putBackRead < m_putBackCount; }

    /// Bytes the stream already holds in memory and would deliver next.
    struct Held {
        const std::byte* bytes = nullptr;
        int64_t count = 0;
    };
    /// The held bytes, for a reader that parses a few values where they lie
    /// (none while put-back bytes are pending, or for a stream that holds
    /// none); valid until the next call on the stream.
    Held peekHeld() noexcept { return hasPutBack() ? Held() : peekImpl(); }
    /// Consumes the first n of the held bytes (n at most their count), as a
    /// read of them does.
    void skipHeld(int64_t n) noexcept {
        skipImpl(n);
        m_lastRead = n;
        m_givenBack = 0;
    }

protected:
    virtual Held peekImpl() noexcept { return {}; }
    virtual void skipImpl(int64_t) noexcept {}

    /// For movable sources (a connection): the put-back state moves along.
    BinaryInputStream(BinaryInputStream&& other) noexcept;
    BinaryInputStream& operator=(BinaryInputStream&& other) noexcept;

private:
    friend NORIX_API int64_t forwardStreamTo(BinaryInputStream&, class BinaryOutputStream&,
                                             const Function<void(int64_t)>&);
    friend NORIX_API void readRequired(BinaryInputStream&, void*, int64_t);
    /// Moves up to n pending put-back bytes into dst.
    int64_t takePutBack(void* dst, int64_t n);

    char* m_putBack = nullptr;
    int64_t m_putBackCount = 0;
    int64_t m_putBackCapacity = 0;
    int64_t m_putBackRead = 0;
    int64_t m_lastRead = 0;
    int64_t m_givenBack = 0;
};

class NORIX_API SeekableBinaryInputStream : public BinaryInputStream {
public:
    /// Seeks back by n; nothing is buffered.
    void putBack(const void* data, int64_t n) override;
    virtual int64_t tellg() const = 0;
    virtual void seekgImpl(int64_t offset, SeekOrigin origin) = 0;
};

class NORIX_API BinaryOutputStream : public Polymorphic {
public:
    BinaryOutputStream() = default;
    BinaryOutputStream(const BinaryOutputStream&) = delete;
    BinaryOutputStream& operator=(const BinaryOutputStream&) = delete;
    ~BinaryOutputStream() override;

    virtual void flush() = 0;
    virtual void writeImpl(const void* data, int64_t n) = 0;
    /// Nothing for a null pointer or a non-positive count.
    void write(const void* data, int64_t n) {
        if (data != nullptr && n > 0) writeImpl(data, n);
    }
};

class NORIX_API SeekableBinaryOutputStream : public BinaryOutputStream {
public:
    virtual int64_t tellp() const = 0;
    virtual void seekpImpl(int64_t offset, SeekOrigin origin) = 0;
};

/// Adapters that pass every call on to a target they do not own.
class NORIX_API ForwardingBinaryInputStream : public BinaryInputStream {
public:
    explicit ForwardingBinaryInputStream(BinaryInputStream& target) : m_target(target) {}
    void putBack(const void* data, int64_t n) override { m_target.putBack(data, n); }
    int64_t readImpl(void* dst, int64_t n) override { return m_target.read(dst, n); }
    bool eofImpl() const override { return m_target.hasPutBack() ? false : m_target.eofImpl(); }

private:
    BinaryInputStream& m_target;
};

class NORIX_API ForwardingSeekableBinaryInputStream : public SeekableBinaryInputStream {
public:
    explicit ForwardingSeekableBinaryInputStream(SeekableBinaryInputStream& target) : m_target(target) {}
    void putBack(const void* data, int64_t n) override { m_target.putBack(data, n); }
    int64_t readImpl(void* dst, int64_t n) override { return m_target.read(dst, n); }
    bool eofImpl() const override { return m_target.hasPutBack() ? false : m_target.eofImpl(); }
    int64_t tellg() const override { return m_target.tellg(); }
    void seekgImpl(int64_t offset, SeekOrigin origin) override { m_target.seekgImpl(offset, origin); }

private:
    SeekableBinaryInputStream& m_target;
};

class NORIX_API ForwardingBinaryOutputStream : public BinaryOutputStream {
public:
    explicit ForwardingBinaryOutputStream(BinaryOutputStream& target) : m_target(target) {}
    void flush() override { m_target.flush(); }
    void writeImpl(const void* data, int64_t n) override { m_target.write(data, n); }

private:
    BinaryOutputStream& m_target;
};

class NORIX_API ForwardingSeekableBinaryOutputStream : public SeekableBinaryOutputStream {
public:
    explicit ForwardingSeekableBinaryOutputStream(SeekableBinaryOutputStream& target) : m_target(target) {}
    void flush() override { m_target.flush(); }
    void writeImpl(const void* data, int64_t n) override { m_target.write(data, n); }
    int64_t tellp() const override { return m_target.tellp(); }
    void seekpImpl(int64_t offset, SeekOrigin origin) override { m_target.seekpImpl(offset, origin); }

private:
    SeekableBinaryOutputStream& m_target;
};

/// Flushes and returns the stream, for chained writing.
inline BinaryOutputStream& flush(BinaryOutputStream& stream) {
    stream.flush();
    return stream;
}

/// Reads exactly n bytes or throws. A source that delivers what has arrived
/// so far (a connection, a pipe) is read again until the n bytes are there,
/// the source has ended, or its own time-out throws; a file gives them in one
/// read. The n bytes count as one read for putBack.
NORIX_API void readRequired(BinaryInputStream& in, void* dst, int64_t n);
/// Copies everything up to the end of `in`; returns the byte count.
NORIX_API int64_t forwardStreamTo(BinaryInputStream& in, BinaryOutputStream& out,
                                  const Function<void(int64_t)>& progress);
NORIX_API int64_t forwardStreamTo(BinaryInputStream& in, BinaryOutputStream& out);

/// The target of a seek, or a stop for an origin outside the enumeration.
NORIX_API int64_t seekTarget(int64_t offset, SeekOrigin origin, int64_t current, int64_t size);

} // namespace Norix::Io

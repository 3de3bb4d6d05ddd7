#pragma once
// Streams over memory: a caller's fixed block (read or written), a block the
// stream owns (ArrayInputStream), and a growable block (ArrayOutputStream).

#include <cstddef>
#include <cstdint>

#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/io/BinaryStream.h"

namespace Norix::Io {

class NORIX_API MemoryInputStream : public SeekableBinaryInputStream {
public:
    MemoryInputStream() = default;
    MemoryInputStream(const void* data, int64_t size) { set(data, size); }
    ~MemoryInputStream() override;

    void set(const void* data, int64_t size);
    int64_t readImpl(void* dst, int64_t n) override;
    bool eofImpl() const override;
    int64_t tellg() const override;
    void seekgImpl(int64_t offset, SeekOrigin origin) override;
    int64_t size() const noexcept { return m_size; }
    /// The bytes read from; null before set().
    const std::byte* data() const noexcept { return m_data; }

protected:
    Held peekImpl() noexcept override;
    void skipImpl(int64_t n) noexcept override { m_position += n; }

private:
    void check() const;

    const std::byte* m_data = nullptr;
    int64_t m_size = 0;
    int64_t m_position = 0;
    bool m_end = false;
    bool m_initialised = false;
};

/// A memory input stream over bytes it owns.
class NORIX_API ArrayInputStream : public MemoryInputStream {
public:
    explicit ArrayInputStream(Stack<std::byte>&& bytes);
    ~ArrayInputStream() override;

private:
    Stack<std::byte> m_bytes;
};

class NORIX_API MemoryOutputStream : public SeekableBinaryOutputStream {
public:
    MemoryOutputStream() = default;
    MemoryOutputStream(void* data, int64_t capacity);
    ~MemoryOutputStream() override;

    void flush() override;
    void writeImpl(const void* data, int64_t n) override;
    int64_t tellp() const override;
    void seekpImpl(int64_t offset, SeekOrigin origin) override;

private:
    void check() const;

    std::byte* m_data = nullptr;
    int64_t m_capacity = 0;
    int64_t m_position = 0;
};

class NORIX_API ArrayOutputStream : public SeekableBinaryOutputStream {
public:
    ArrayOutputStream() = default;
    ArrayOutputStream(ArrayOutputStream&& other) noexcept;
    ~ArrayOutputStream() override;

    void flush() override {}
    void writeImpl(const void* data, int64_t n) override;
    int64_t tellp() const override { return m_position; }
    /// End counts backwards from the end: the position becomes count - offset.
    void seekpImpl(int64_t offset, SeekOrigin origin) override;

    ArrayView<const std::byte> data() const noexcept;
    /// The bytes, moved out; the stream is left empty at position 0.
    Stack<std::byte> takeData();

private:
    Stack<std::byte> m_bytes;
    int64_t m_position = 0;
};

} // namespace Norix::Io

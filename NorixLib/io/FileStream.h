#pragma once
// Seekable binary streams over files on disk. The size is taken when the
// file is opened; an input stream cannot seek past it. The input stream
// reads through a buffer of its own, so small reads, put-back and seeks
// within the bytes at hand cost no system call; its position, end flag and
// short reads are those of an unbuffered C stream.

#include <cstdint>
#include <cstdio>
#include <memory>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Flags.h"
#include "NorixLib/io/BinaryStream.h"
#include "NorixLib/io/Path.h"

namespace Norix::Io {

class NORIX_API FileStreamBase {
public:
    FileStreamBase() = default;
    FileStreamBase(const FileStreamBase&) = delete;
    FileStreamBase& operator=(const FileStreamBase&) = delete;
    virtual ~FileStreamBase();

    bool isOpen() const noexcept { return m_file != nullptr; }
    const Path& fileName() const;
    void close();

protected:
    enum class Mode { Read, Write, Append, Update };
    void openFile(const Path& path, Mode mode);
    void moveFrom(FileStreamBase& other) noexcept;
    /// The open file, or the "not opened" error.
    std::FILE* file() const;
    [[noreturn]] void failAccess() const;
    [[noreturn]] void failAccessAndClose();

    Path m_path;
    std::FILE* m_file = nullptr;
    int64_t m_size = 0;
};

class NORIX_API FileInputStream : public FileStreamBase, public SeekableBinaryInputStream {
public:
    FileInputStream() = default;
    explicit FileInputStream(const Path& path) { open(path); }
    FileInputStream(FileInputStream&& other) noexcept;
    FileInputStream& operator=(FileInputStream&& other);
    ~FileInputStream() override;

    void open(const Path& path);
    /// Steps back within the buffer, or seeks back by n.
    void putBack(const void* data, int64_t n) override;
    /// Up to n bytes; short only at the end of the file or on a read failure.
    int64_t readImpl(void* dst, int64_t n) override;
    /// True once a read ran into the end, until the next seek or put-back.
    bool eofImpl() const override;
    int64_t tellg() const override;
    void seekgImpl(int64_t offset, SeekOrigin origin) override;

    /// Bytes read from the file at a time; larger requests bypass the buffer.
    static constexpr int64_t kBufferSize = 65536;
    /// Bytes before the position that a refill keeps for put-back.
    static constexpr int64_t kPutBackKept = 64;

private:
    void takeBufferFrom(FileInputStream& other) noexcept;
    void dropBuffer(int64_t position) noexcept;
    /// One read from the file at the end of the buffered bytes: into the
    /// buffer, or straight into dst for requests at least as large.
    int64_t readFromFile(char* dst, int64_t n);

    std::unique_ptr<char[]> m_buffer;
    /// File offset of m_buffer[0]; the file's own position is always
    /// m_bufferStart + m_bufferUsed.
    int64_t m_bufferStart = 0;
    int64_t m_bufferUsed = 0;
    int64_t m_bufferPosition = 0;
    bool m_atEnd = false;
};

class NORIX_API FileOutputStream : public FileStreamBase, public SeekableBinaryOutputStream {
public:
    /// Update: an existing file, written where the stream seeks, nothing cut.
    enum class Open : uint32_t { Append = 1, Truncate = 2, Update = 4 };

    FileOutputStream() = default;
    explicit FileOutputStream(const Path& path, Flags<Open> flags = Open::Truncate) { open(path, flags); }
    FileOutputStream(FileOutputStream&& other) noexcept { moveFrom(other); }
    FileOutputStream& operator=(FileOutputStream&& other);
    ~FileOutputStream() override;

    void open(const Path& path, Flags<Open> flags = Open::Truncate);
    void flush() override;
    void writeImpl(const void* data, int64_t n) override;
    int64_t tellp() const override;
    void seekpImpl(int64_t offset, SeekOrigin origin) override;
};

} // namespace Norix::Io

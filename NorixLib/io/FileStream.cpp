/*
 * Implements seekable file streams on a C FILE handle held by the base class, which opens,
 * measures and closes it. Once open, the input stream reads past the C library into its own
 * buffer: readImpl drains the buffered bytes, then calls readFromFile until the request is met or
 * the file gives no more. Seeks and put-backs move within the buffer where they can and reposition
 * the file otherwise. The output stream writes through the C library's buffering. Reading, writing
 * or seeking on an unopened stream throws.
 */
#include "NorixLib/io/FileStream.h"

#include <cstring>
#include <string>
#include <utility>

#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Environment.h"
#include "NorixLib/common/Log.h"
#include "NorixLib/platform/FileOpen.h"

namespace Norix::Io {

// A failed close goes unreported here; code that must know calls close() itself.
FileStreamBase::~FileStreamBase() {
    if (m_file != nullptr) std::fclose(m_file);
}

const Path& FileStreamBase::fileName() const {
    file();
    return m_path;
}

std::FILE* FileStreamBase::file() const {
    if (m_file == nullptr) throw Exception(u"FileInputStream has not been opened.");
    return m_file;
}

void FileStreamBase::failAccess() const { throw Exception::fileAccess(m_path); }

void FileStreamBase::openFile(const Path& path, Mode mode) {
    if (m_file != nullptr) {
        String message(u"Opening an instance of FileStream that has already been opened. Current file name: ");
        message << m_path.nativeStr() << u" Requested file name: " << path.nativeStr();
        throw Exception(message);
    }
    const char* modeText = mode == Mode::Read ? "rb" : mode == Mode::Write ? "wb" : mode == Mode::Update ? "r+b" : "ab";
    std::FILE* file = Platform::openFile(path.nativeStr().toStdString(), modeText);
    if (file == nullptr) throw Exception::fileAccess(path);
    // Set before the seeks, so that failAccessAndClose finds the handle and the path if one fails.
    m_file = file;
    m_path = path;
    if (!Platform::seekFile(file, 0, SEEK_END)) failAccessAndClose();
    m_size = Platform::tellFile(file);
    if (mode != Mode::Append && !Platform::seekFile(file, 0, SEEK_SET)) failAccessAndClose();
}

void FileStreamBase::failAccessAndClose() {
    // The path is taken out first, since the members are reset before the exception that names it
    // is built.
    Path path = std::move(m_path);
    std::fclose(std::exchange(m_file, nullptr));
    m_path = Path();
    m_size = 0;
    throw Exception::fileAccess(path);
}

void FileStreamBase::close() {
    if (m_file == nullptr) throw Exception(u"FileStream has not been opened.");
    // The members are cleared before the result is looked at, so the stream counts as closed even
    // when this throws, and it can be opened again.
    int result = std::fclose(std::exchange(m_file, nullptr));
    Path path = std::exchange(m_path, Path());
    m_size = 0;
    if (result != 0) throw Exception(String(u"Failed to close the file: ") << path.nativeStr());
}

// Overwrites m_file without closing it: an open target must be closed first, as both move
// assignments do.
void FileStreamBase::moveFrom(FileStreamBase& other) noexcept {
    m_path = std::exchange(other.m_path, Path());
    m_file = std::exchange(other.m_file, nullptr);
    m_size = std::exchange(other.m_size, 0);
}

FileInputStream::FileInputStream(FileInputStream&& other) noexcept {
    moveFrom(other);
    takeBufferFrom(other);
}

FileInputStream& FileInputStream::operator=(FileInputStream&& other) {
    if (this != &other) {
        if (isOpen()) close();
        moveFrom(other);
        takeBufferFrom(other);
    }
    return *this;
}

FileInputStream::~FileInputStream() = default;

void FileInputStream::open(const Path& path) {
    openFile(path, Mode::Read);
    // Reads go past the C stream from here on; its seeks at open may have
    // read ahead.
    if (!Platform::seekFileDescriptor(m_file, 0)) failAccessAndClose();
    dropBuffer(0);
}

void FileInputStream::takeBufferFrom(FileInputStream& other) noexcept {
    m_buffer = std::move(other.m_buffer);
    m_bufferStart = std::exchange(other.m_bufferStart, 0);
    m_bufferUsed = std::exchange(other.m_bufferUsed, 0);
    m_bufferPosition = std::exchange(other.m_bufferPosition, 0);
    m_atEnd = std::exchange(other.m_atEnd, false);
}

void FileInputStream::dropBuffer(int64_t position) noexcept {
    m_bufferStart = position;
    m_bufferUsed = m_bufferPosition = 0;
    m_atEnd = false;
}

int64_t FileInputStream::readFromFile(char* dst, int64_t n) {
    std::FILE* f = file();
    // This is the file's own position, where the buffered bytes end. readImpl calls here only with
    // the buffer drained, so no unread byte is lost.
    const int64_t position = m_bufferStart + m_bufferUsed;
    int64_t got;
    if (n >= kBufferSize) {
        got = Platform::readFileSome(f, dst, n);
        // At the end or on a failure the buffer is left alone, so earlier bytes can still be put
        // back without a seek.
        if (got > 0) dropBuffer(position + got);
    } else {
        if (m_buffer == nullptr) m_buffer = std::make_unique_for_overwrite<char[]>(size_t(kBufferSize));
        // The last bytes stay in front of the new ones, so that a short
        // read across the refill can still be put back without a seek.
        const int64_t keep = m_bufferUsed < kPutBackKept ? m_bufferUsed : kPutBackKept;
        std::memmove(m_buffer.get(), m_buffer.get() + m_bufferUsed - keep, size_t(keep));
        m_bufferStart = position - keep;
        // After a full buffer of 65536 bytes, keep is 64: the start moves to position - 64 and up
        // to 65472 new bytes follow. Start plus used equals position even if the read below gives
        // nothing.
        m_bufferUsed = m_bufferPosition = keep;
        got = Platform::readFileSome(f, m_buffer.get() + keep, kBufferSize - keep);
        if (got > 0) {
            const int64_t taken = n < got ? n : got;
            std::memcpy(dst, m_buffer.get() + keep, size_t(taken));
            m_bufferUsed = keep + got;
            m_bufferPosition = keep + taken;
            got = taken;
        }
    }
    // A read that returns nothing is the end; a failure is no end, as with
    // a C stream, and both end the request short.
    if (got == 0) m_atEnd = true;
    return got;
}

int64_t FileInputStream::readImpl(void* dst, int64_t n) {
    file();
    auto* out = static_cast<char*>(dst);
    int64_t done = m_bufferUsed - m_bufferPosition < n ? m_bufferUsed - m_bufferPosition : n;
    if (done > 0) {
        std::memcpy(out, m_buffer.get() + m_bufferPosition, size_t(done));
        m_bufferPosition += done;
    } else {
        done = 0;
    }
    // The end is sticky until a seek: a file that grows meanwhile is not
    // read on (the C library behaves the same).
    while (done < n && !m_atEnd) {
        // For a 100-byte file, a read of 100 leaves the end flag clear; a read of 150 needs a
        // second call, which returns 0 and sets it.
        const int64_t got = readFromFile(out + done, n - done);
        if (got <= 0) break;
        done += got;
    }
    return done;
}

bool FileInputStream::eofImpl() const {
    file();
    return m_atEnd;
}

int64_t FileInputStream::tellg() const {
    file();
    return m_bufferStart + m_bufferPosition;
}

void FileInputStream::putBack(const void* data, int64_t n) {
    // The content of data is not used: the bytes come from the buffer or the file again, so they
    // must be the ones just read.
    if (data == nullptr || n <= 0) return;
    file();
    if (n <= m_bufferPosition) {
        m_bufferPosition -= n;
        m_atEnd = false;
        return;
    }
    seekgImpl(-n, SeekOrigin::Current);
}

void FileInputStream::seekgImpl(int64_t offset, SeekOrigin origin) {
    std::FILE* f = file();
    int64_t target = seekTarget(offset, origin, tellg(), m_size);
    if (target > m_size) {
        if (isDevelopmentEnviro())
            DebugLogger(String(u"io/FileStream"), __LINE__, String(u"Norix::Io::FileInputStream::seekgImpl"),
                        String(u"error"))
                << (String(u"Io::FileInputStream::seekg failed: desiredPosition:") << std::to_string(target).c_str()
                    << u", mFileSize: " << std::to_string(m_size).c_str());
        failAccess();
    }
    if (target < 0) failAccess();
    // The end of the buffered bytes counts as inside, because the file itself stands there and the
    // next read goes on from it.
    if (target >= m_bufferStart && target <= m_bufferStart + m_bufferUsed) {
        m_bufferPosition = target - m_bufferStart;
        m_atEnd = false;
        return;
    }
    // The buffer is dropped only after the seek has worked, so a failed one leaves the reported
    // position as it was.
    if (!Platform::seekFileDescriptor(f, target)) failAccess();
    dropBuffer(target);
}

FileOutputStream& FileOutputStream::operator=(FileOutputStream&& other) {
    if (this != &other) {
        if (isOpen()) close();
        moveFrom(other);
    }
    return *this;
}

FileOutputStream::~FileOutputStream() = default;

void FileOutputStream::open(const Path& path, Flags<Open> flags) {
    // Update wins over Append, and without either the file is cut to nothing. Update needs an
    // existing file. With Append the C library puts each write at the end, whatever seek came
    // before.
    openFile(path, flags.has(Open::Update) ? Mode::Update : flags.has(Open::Append) ? Mode::Append : Mode::Write);
}

void FileOutputStream::flush() {
    if (std::fflush(file()) != 0) failAccess();
}

void FileOutputStream::writeImpl(const void* data, int64_t n) {
    // fwrite may only fill the C library's buffer, so a full disk can show up as late as flush or
    // close.
    if (int64_t(std::fwrite(data, 1, size_t(n), file())) != n) failAccess();
}

int64_t FileOutputStream::tellp() const { return Platform::tellFile(file()); }

void FileOutputStream::seekpImpl(int64_t offset, SeekOrigin origin) {
    std::FILE* f = file();
    int64_t end = m_size;
    if (origin == SeekOrigin::End) {
        // The cached size is stale once written to; ask the file.
        int64_t here = Platform::tellFile(f);
        // For a file opened at 100 bytes and grown to 150, this finds 150 while m_size still says
        // 100.
        if (!Platform::seekFile(f, 0, SEEK_END)) failAccess();
        end = Platform::tellFile(f);
        // Going back first means that a negative target, refused below, leaves the position
        // unchanged.
        Platform::seekFile(f, here, SEEK_SET);
    }
    int64_t target = seekTarget(offset, origin, Platform::tellFile(f), end);
    if (target < 0 || !Platform::seekFile(f, target, SEEK_SET)) failAccess();
}

} // namespace Norix::Io

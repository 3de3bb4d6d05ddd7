#include "NorixLib/io/FileStream.h"

#include <string>
#include <utility>

#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Environment.h"
#include "NorixLib/common/Log.h"
#include "NorixLib/platform/FileOpen.h"

namespace Norix::Io {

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
    m_file = file;
    m_path = path;
    if (!Platform::seekFile(file, 0, SEEK_END)) failAccessAndClose();
    m_size = Platform::tellFile(file);
    if (mode != Mode::Append && !Platform::seekFile(file, 0, SEEK_SET)) failAccessAndClose();
}

void FileStreamBase::failAccessAndClose() {
    Path path = std::move(m_path);
    std::fclose(std::exchange(m_file, nullptr));
    m_path = Path();
    m_size = 0;
    throw Exception::fileAccess(path);
}

void FileStreamBase::close() {
    if (m_file == nullptr) throw Exception(u"FileStream has not been opened.");
    int result = std::fclose(std::exchange(m_file, nullptr));
    Path path = std::exchange(m_path, Path());
    m_size = 0;
    if (result != 0) throw Exception(String(u"Failed to close the file: ") << path.nativeStr());
}

void FileStreamBase::moveFrom(FileStreamBase& other) noexcept {
    m_path = std::exchange(other.m_path, Path());
    m_file = std::exchange(other.m_file, nullptr);
    m_size = std::exchange(other.m_size, 0);
}

FileInputStream& FileInputStream::operator=(FileInputStream&& other) {
    if (this != &other) {
        if (isOpen()) close();
        moveFrom(other);
    }
    return *this;
}

FileInputStream::~FileInputStream() = default;

int64_t FileInputStream::readImpl(void* dst, int64_t n) { return int64_t(std::fread(dst, 1, size_t(n), file())); }

bool FileInputStream::eofImpl() const { return std::feof(file()) != 0; }

int64_t FileInputStream::tellg() const { return Platform::tellFile(file()); }

void FileInputStream::seekgImpl(int64_t offset, SeekOrigin origin) {
    std::FILE* f = file();
    int64_t target = seekTarget(offset, origin, Platform::tellFile(f), m_size);
    if (target > m_size) {
        if (isDevelopmentEnviro())
            DebugLogger(String(u"io/FileStream"), __LINE__, String(u"Norix::Io::FileInputStream::seekgImpl"),
                        String(u"error"))
                << (String(u"Io::FileInputStream::seekg failed: desiredPosition:") << std::to_string(target).c_str()
                    << u", mFileSize: " << std::to_string(m_size).c_str());
        failAccess();
    }
    if (target < 0 || !Platform::seekFile(f, target, SEEK_SET)) failAccess();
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
    openFile(path, flags.has(Open::Update) ? Mode::Update : flags.has(Open::Append) ? Mode::Append : Mode::Write);
}

void FileOutputStream::flush() {
    if (std::fflush(file()) != 0) failAccess();
}

void FileOutputStream::writeImpl(const void* data, int64_t n) {
    if (int64_t(std::fwrite(data, 1, size_t(n), file())) != n) failAccess();
}

int64_t FileOutputStream::tellp() const { return Platform::tellFile(file()); }

void FileOutputStream::seekpImpl(int64_t offset, SeekOrigin origin) {
    std::FILE* f = file();
    int64_t end = m_size;
    if (origin == SeekOrigin::End) {
        // The cached size is stale once written to; ask the file.
        int64_t here = Platform::tellFile(f);
        if (!Platform::seekFile(f, 0, SEEK_END)) failAccess();
        end = Platform::tellFile(f);
        Platform::seekFile(f, here, SEEK_SET);
    }
    int64_t target = seekTarget(offset, origin, Platform::tellFile(f), end);
    if (target < 0 || !Platform::seekFile(f, target, SEEK_SET)) failAccess();
}

} // namespace Norix::Io

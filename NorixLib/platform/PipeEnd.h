#pragma once
// One end of an anonymous pipe to a child process (close-on-exec), owned:
// destroying it closes the descriptor.

#include <cstdint>
#include <utility>

#include "NorixLib/base/Export.h"

namespace Norix {

class NORIX_API PipeEnd {
public:
    PipeEnd() = default;
    explicit PipeEnd(int fd) : m_fd(fd) {}
    PipeEnd(PipeEnd&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1)), m_endOfData(std::exchange(other.m_endOfData, false)) {}
    PipeEnd& operator=(PipeEnd&& other) noexcept;
    PipeEnd(const PipeEnd&) = delete;
    PipeEnd& operator=(const PipeEnd&) = delete;
    ~PipeEnd() { close(); }

    bool isOpen() const noexcept { return m_fd >= 0; }
    int fd() const noexcept { return m_fd; }
    /// Set once a read met the end of the data (the writer closed).
    bool endOfData() const noexcept { return m_endOfData; }
    void close() noexcept;

    /// One read of at most n bytes (interrupted reads resume); 0 at the end
    /// of the data, -1 with errno on failure.
    int64_t readSome(void* dst, int64_t n);
    /// Writes all n bytes; false with errno on failure. A reader that is
    /// gone gives EPIPE, never a SIGPIPE for the process.
    bool writeAll(const void* data, int64_t n);

private:
    int m_fd = -1;
    bool m_endOfData = false;
};

} // namespace Norix

/*
 * Wraps the pipe ends of a child process as streams. Input passes through a buffer that readImpl
 * refills and eofImpl consults, while output goes straight to the pipe. The functions at the end
 * take a pipe from the child and move it into a stream, or pass on the error text.
 */
#include "NorixLib/io/ProcessStreams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "NorixLib/common/Exception.h"
#include "NorixLib/platform/ErrorText.h"

namespace Norix::Io {

int64_t ProcessInputStream::readImpl(void* dst, int64_t n) {
    if (!m_pipe.isOpen()) {
        throw Exception(u"Pipe is closed");
    }
    char* out = static_cast<char*>(dst);
    int64_t given = 0;
    // One pipe read may deliver less than asked, so the buffer is drained and refilled until n is
    // met or the data ends. With n 1500 and two full refills, the second copy takes 476 bytes and
    // leaves 548 for the next call.
    while (given < n) {
        if (m_position < m_count) {
            const int64_t take = std::min<int64_t>(n - given, m_count - m_position);
            std::memcpy(out + given, m_buffer + m_position, size_t(take));
            m_position += int32_t(take);
            given += take;
            continue;
        }
        if (m_pipe.endOfData()) {
            break;
        }
        const int64_t got = m_pipe.readSome(m_buffer, sizeof m_buffer);
        if (got < 0) {
            throw Exception(WinApi::getLastErrorMessage());
        }
        m_position = 0;
        m_count = int32_t(got);
        if (got == 0) {
            break;
        }
    }
    return given;
}

// Buffered bytes hold the end back: at position 100 of 300, 200 bytes are still due even when the
// pipe has ended.
bool ProcessInputStream::eofImpl() const {
    return !m_pipe.isOpen() || (m_pipe.endOfData() && m_position >= m_count);
}

void ProcessOutputStream::writeImpl(const void* data, int64_t n) {
    if (!m_pipe.isOpen()) {
        throw Exception(u"Pipe is closed");
    }
    if (data == nullptr || n < 0) {
        throw Exception(u"Invalid data to write");
    }
    if (!m_pipe.writeAll(data, n)) {
        const String text = WinApi::getLastErrorMessage();
        // EPIPE means the reading end is gone, so the pipe is closed and later writes stop at the
        // isOpen check.
        if (errno == EPIPE) {
            m_pipe.close();
        }
        throw Exception(text);
    }
}

namespace {

Expected<TextInputStream, String> textInput(Expected<PipeEnd, String> pipe) {
    if (!pipe.hasValue()) {
        return Unexpected(pipe.error());
    }
    return TextInputStream(AutoPtr<BinaryInputStream>(new ProcessInputStream(std::move(*pipe))),
                           TextEncoding::ConsoleCodePage);
}

} // namespace

Expected<TextInputStream, String> getStdOut(ChildProcess& child) { return textInput(child.takeStdOutPipe()); }
Expected<TextInputStream, String> getStdErr(ChildProcess& child) { return textInput(child.takeStdErrPipe()); }

Expected<AutoPtr<BinaryOutputStream>, String> getBinaryStdIn(ChildProcess& child) {
    Expected<PipeEnd, String> pipe = child.takeStdInPipe();
    if (!pipe.hasValue()) {
        return Unexpected(pipe.error());
    }
    return AutoPtr<BinaryOutputStream>(new ProcessOutputStream(std::move(*pipe)));
}

Expected<TextOutputStream, String> getStdIn(ChildProcess& child) {
    Expected<AutoPtr<BinaryOutputStream>, String> sink = getBinaryStdIn(child);
    if (!sink.hasValue()) {
        return Unexpected(sink.error());
    }
    return TextOutputStream(std::move(*sink), TextEncoding::ConsoleCodePage);
}

} // namespace Norix::Io

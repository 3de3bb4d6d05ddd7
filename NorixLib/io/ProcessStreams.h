#pragma once
// Streams over the pipes of a child process (platform/Process.h): its
// standard output and error as text input, its standard input as text or
// bytes. Each function hands its pipe over once.

#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/io/BinaryStream.h"
#include "NorixLib/io/TextStream.h"
#include "NorixLib/platform/PipeEnd.h"
#include "NorixLib/platform/Process.h"
#include "NorixLib/string/String.h"

namespace Norix::Io {

/// Reads a pipe through a 1024-byte buffer; a read of n bytes returns fewer
/// only at the end of the data. Throws "Pipe is closed" without a pipe, the
/// system's text when a read fails.
class NORIX_API ProcessInputStream final : public BinaryInputStream {
public:
    explicit ProcessInputStream(PipeEnd pipe) : m_pipe(std::move(pipe)) {}
    int64_t readImpl(void* dst, int64_t n) override;
    bool eofImpl() const override;

private:
    PipeEnd m_pipe;
    char m_buffer[1024];
    int32_t m_position = 0;
    int32_t m_count = 0;
};

/// Writes a pipe whole. Throws "Pipe is closed" without a pipe (also after
/// the reader went away), "Invalid data to write", or the system's text.
class NORIX_API ProcessOutputStream final : public BinaryOutputStream {
public:
    explicit ProcessOutputStream(PipeEnd pipe) : m_pipe(std::move(pipe)) {}
    void flush() override {}
    void writeImpl(const void* data, int64_t n) override;

private:
    PipeEnd m_pipe;
};

/// Text in the console code page, no byte-order mark.
NORIX_API Expected<TextInputStream, String> getStdOut(ChildProcess& child);
NORIX_API Expected<TextInputStream, String> getStdErr(ChildProcess& child);
NORIX_API Expected<TextOutputStream, String> getStdIn(ChildProcess& child);
NORIX_API Expected<AutoPtr<BinaryOutputStream>, String> getBinaryStdIn(ChildProcess& child);

} // namespace Norix::Io

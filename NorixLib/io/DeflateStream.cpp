/*
 * Inflates and deflates zlib data on the way from or to another stream, through fixed buffers.
 * Reading fills m_in from the source, inflates it into m_out and copies from there to the caller;
 * writing gathers bytes in m_in and compresses them through m_out into the sink. A set m_zlib
 * marks a usable stream: without a source or sink, or after close, check throws. Writers should
 * call close themselves, since the destructor swallows its errors.
 */
#include "NorixLib/io/DeflateStream.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/FileStream.h"

namespace Norix::Io {

namespace Detail {
// Zeroed members make zlib use its own allocators. zlib's internal state points back to the
// z_stream, so it lives on the heap and must not be copied or moved after initialisation.
struct ZlibState {
    z_stream stream{};
};
} // namespace Detail

namespace {
constexpr int32_t kBufferSize = 131072;
}

DeflateInputStream::DeflateInputStream() = default;

DeflateInputStream::DeflateInputStream(AutoPtr<BinaryInputStream>&& source) : m_source(std::move(source)) {
    m_in = std::make_unique_for_overwrite<unsigned char[]>(kBufferSize);
    m_out = std::make_unique_for_overwrite<unsigned char[]>(kBufferSize);
    if (m_source.get() == nullptr) return;
    auto state = std::make_unique<Detail::ZlibState>();
    if (inflateInit(&state->stream) != Z_OK) throw Exception(u"Error while uncompressing data");
    // Handed over only after inflateInit succeeded, so the destructor can rely on m_zlib holding
    // something to end.
    m_zlib = std::move(state);
}

DeflateInputStream::DeflateInputStream(const Path& path)
    : DeflateInputStream(AutoPtr<BinaryInputStream>(new FileInputStream(path))) {}

DeflateInputStream::~DeflateInputStream() {
    if (!m_zlib) return;
    z_stream& z = m_zlib->stream;
    if (z.avail_in > 0) {
        try {
            // The source is read in large blocks and may be read past the end of the zlib data. If
            // one read of 131072 bytes held 100 compressed bytes, the other 130972 go back for
            // whoever reads the source next.
            m_source->putBack(z.next_in, int64_t(z.avail_in));
        } catch (...) {
            // The source cannot take them back; they are dropped with it.
        }
    }
    inflateEnd(&z);
}

void DeflateInputStream::check() const {
    if (!m_zlib) throw Exception(u"Using uninitialized ZipInputStream");
}

int64_t DeflateInputStream::readImpl(void* dst, int64_t n) {
    check();
    if (n <= 0) return 0;
    unsigned char* out = static_cast<unsigned char*>(dst);
    int64_t delivered = 0;
    z_stream& z = m_zlib->stream;
    for (;;) {
        int64_t k = std::min<int64_t>(n - delivered, m_outCount - m_outPosition);
        if (k > 0) {
            std::memcpy(out + delivered, m_out.get() + m_outPosition, size_t(k));
            m_outPosition += int32_t(k);
            delivered += k;
        }
        if (delivered == n) return n;
        if (m_streamEnd) break;
        m_outCount = m_outPosition = 0;
        // Fills the whole output buffer before anything is copied, so even a one-byte read may
        // inflate 131072 bytes. The loop condition also keeps avail_out above zero, as inflate
        // needs room to make progress.
        while (!m_streamEnd && m_outCount < kBufferSize) {
            if (z.avail_in == 0) {
                int64_t got = m_source->read(m_in.get(), kBufferSize);
                z.next_in = m_in.get();
                z.avail_in = uInt(std::max<int64_t>(got, 0));
            }
            z.next_out = m_out.get() + m_outCount;
            z.avail_out = uInt(kBufferSize - m_outCount);
            int result = inflate(&z, Z_NO_FLUSH);
            m_outCount = kBufferSize - int32_t(z.avail_out);
            if (result == Z_STREAM_END) {
                m_streamEnd = true;
            } else if (result != Z_OK) {
                // Also a source that ended before the data did: zlib cannot progress.
                throw Exception(u"Error while uncompressing data");
            }
        }
        if (m_outCount == 0) break;
    }
    // Set only when a read falls short. With 10 bytes left, a read of 10 returns them all and eof
    // stays false; the next read returns 0 and sets it.
    m_end = true;
    return delivered;
}

bool DeflateInputStream::eofImpl() const {
    check();
    return m_end;
}

DeflateOutputStream::DeflateOutputStream() = default;

DeflateOutputStream::DeflateOutputStream(AutoPtr<BinaryOutputStream>&& sink) : m_sink(std::move(sink)) {
    m_in = std::make_unique_for_overwrite<unsigned char[]>(kBufferSize);
    if (m_sink.get() == nullptr) return;
    m_out = std::make_unique_for_overwrite<unsigned char[]>(kBufferSize);
    auto state = std::make_unique<Detail::ZlibState>();
    if (deflateInit(&state->stream, Z_DEFAULT_COMPRESSION) != Z_OK) throw Exception(u"Error while compressing data");
    m_zlib = std::move(state);
}

DeflateOutputStream::DeflateOutputStream(const Path& path)
    : DeflateOutputStream(AutoPtr<BinaryOutputStream>(new FileOutputStream(path))) {}

DeflateOutputStream::~DeflateOutputStream() {
    if (!m_zlib) return;
    try {
        close();
    } catch (...) {
        // A destructor cannot report a failed write; close() does.
    }
}

void DeflateOutputStream::check() const {
    if (!m_zlib) throw Exception(u"Using uninitialized ZipOutputStream");
}

void DeflateOutputStream::compress(int mode) {
    z_stream& z = m_zlib->stream;
    z.next_in = m_in.get();
    z.avail_in = uInt(m_pending);
    // A full output buffer may mean that more is waiting inside zlib, so deflate is called until
    // it leaves room. That last call may have nothing to do and return Z_BUF_ERROR, which is
    // harmless; hence only Z_STREAM_ERROR counts as a failure.
    do {
        z.next_out = m_out.get();
        z.avail_out = kBufferSize;
        int result = deflate(&z, mode);
        if (result == Z_STREAM_ERROR) throw Exception(u"Error while compressing data");
        int64_t produced = kBufferSize - int64_t(z.avail_out);
        if (produced > 0) {
            m_sink->writeImpl(m_out.get(), produced);
            m_total += produced;
        }
    } while (z.avail_out == 0);
    m_pending = 0;
}

void DeflateOutputStream::writeImpl(const void* data, int64_t n) {
    check();
    const unsigned char* in = static_cast<const unsigned char*>(data);
    while (n > 0) {
        // Small writes gather here until the buffer is full. A first write of 200000 bytes
        // compresses 131072 and leaves 68928 pending.
        int32_t k = int32_t(std::min<int64_t>(n, kBufferSize - m_pending));
        std::memcpy(m_in.get() + m_pending, in, size_t(k));
        m_pending += k;
        in += k;
        n -= k;
        if (m_pending == kBufferSize) compress(Z_NO_FLUSH);
    }
}

void DeflateOutputStream::flush() {
    check();
    m_sink->flush(); // bytes pending in the input buffer stay there
}

int64_t DeflateOutputStream::close() {
    check();
    // Runs on return and on an exception alike, so a failed close also leaves the stream closed:
    // the destructor then does nothing and a second close throws. The result is copied before this
    // runs.
    struct Release {
        DeflateOutputStream& self;
        ~Release() {
            deflateEnd(&self.m_zlib->stream);
            self.m_zlib.reset();
            self.m_sink.reset();
        }
    } release{*this};
    // Needed even with nothing pending, because it writes the end of the zlib data; without it a
    // reader would run out of input and fail.
    compress(Z_FINISH);
    // A file sink's last bytes fail here, where an error can be reported;
    // deleting the sink closes the file without a word.
    m_sink->flush();
    return m_total;
}

} // namespace Norix::Io

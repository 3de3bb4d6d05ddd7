/*
 * Provides the checked forward reading that the model loaders share. The reader compares the whole
 * file size with the layout before anything is read, and each later skip or read that does not fit
 * throws with the file's name. sliceRange() works out which slices a cell needs, and
 * logSkyDataFailure() reports what the loaders catch.
 */
#include "Tintwork/SkyMap/SkyDataReader.h"

#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Log.h"
#include "NorixLib/string/StringUtils.h"

#include <bit>
#include <cstdio>

// Floats and doubles are copied from the file without swapping bytes.
static_assert(std::endian::native == std::endian::little, "the sky data files are read in place as little-endian");

namespace Norix {

SkyDataReader::SkyDataReader(Io::SeekableBinaryInputStream& stream, const String& name, int64_t expectedBytes)
    : m_stream(stream), m_name(name) {
    // The size is the position after seeking to the end; the stream is then put back at the start
    // for the first skip or read.
    m_stream.seekgImpl(0, Io::SeekOrigin::End);
    m_size = m_stream.tellg();
    m_stream.seekgImpl(0, Io::SeekOrigin::Begin);
    if (m_size != expectedBytes) {
        // snprintf, not std::to_string: the library must hold no unique symbols so that it unloads.
        char sizes[80];
        // Two numbers of at most 20 characters and the text come to 64, which fits the buffer with
        // its terminator.
        std::snprintf(sizes, sizeof sizes, " holds %lld bytes, expected %lld", static_cast<long long>(m_size),
                      static_cast<long long>(expectedBytes));
        throw Exception(String(u"Sky data file ") + m_name + String::fromAscii(sizes));
    }
}

void SkyDataReader::skip(int64_t bytes) {
    // Comparing with the bytes that remain avoids adding to the position, which could overflow.
    if (bytes < 0 || bytes > m_size - m_stream.tellg()) {
        fail("seek beyond the end");
    }
    if (bytes > 0) {
        m_stream.seekgImpl(bytes, Io::SeekOrigin::Current);
    }
}

void SkyDataReader::read(void* target, int64_t bytes) {
    if (m_stream.read(target, bytes) != bytes) {
        fail("short read");
    }
}

void SkyDataReader::fail(const char* what) const {
    throw Exception(String(u"Sky data file ") + m_name + String(u": ") + String::fromAscii(what));
}

Io::FileInputStream openSkyDataFile(const SkyDataFileResult& file) {
    if (!file.hasValue()) {
        Detail::throwUnexpected(file.error());
    }
    return Io::FileInputStream(file.value());
}

void logSkyDataFailure(const char* sourceFile, int line, const char* function, const std::exception& error) noexcept {
    // Runs inside a noexcept function, where an exception from logging would end the process, so
    // it is dropped.
    try {
        DebugLogger(String::fromAscii(sourceFile), line, String::fromAscii(function), String(u"settings"))
            << "Exception:" << exceptionToString(error);
    } catch (...) {
    }
}

} // namespace Norix

namespace Norix {

SliceRange sliceRange(int first, int last, const char* dimension) {
    if (first < 0 || first > last) {
        throw Exception(String(u"Sky data configuration: ") + String::fromAscii(dimension) +
                        String(u" index out of range"));
    }
    // The second slice exists only below the last index: first 21 of last 21 gives count 1 and
    // after 0, first 20 gives count 2 and after 0.
    const int end = first + 1 < last ? first + 1 : last;
    return SliceRange{first, end - first + 1, last - end};
}

} // namespace Norix

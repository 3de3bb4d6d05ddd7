#pragma once
// Text over byte streams: UTF-8 and UTF-16 in both byte orders, byte-order
// marks detected on input and written on request, CR LF written for LF.

#include <cstdint>

#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Flags.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/io/BinaryStream.h"
#include "NorixLib/io/Path.h"
#include "NorixLib/io/ReadChar.h"
#include "NorixLib/string/String.h"

namespace Norix::Io {

/// ConsoleCodePage is UTF-8 on this system: the console's encoding here.
enum class TextEncoding : int32_t { Utf8 = 0, Utf16LittleEndian = 1, Utf16BigEndian = 2, Detect = 3, ConsoleCodePage = 4 };

namespace Detail {
class BufferedFileSource;
}

class NORIX_API TextInputStream {
public:
    enum class Open : uint32_t { TranslateLineEnds = 1 };

    TextInputStream() = default;
    TextInputStream(AutoPtr<BinaryInputStream>&& source, TextEncoding encoding = TextEncoding::Detect,
                    Flags<Open> flags = {});
    /// Reads the file through a buffer.
    explicit TextInputStream(const Path& path, TextEncoding encoding = TextEncoding::Detect, Flags<Open> flags = {});
    TextInputStream(TextInputStream&& other) noexcept = default;
    TextInputStream& operator=(TextInputStream&& other) noexcept = default;

    TextEncoding encoding() const;
    /// The next line without its LF; none at the end of the text.
    Optional<String> readLine();
    /// Everything from here to the end (up to an embedded zero unit).
    String readAll();
    TextInputStream& operator>>(int& value);
    TextInputStream& operator>>(float& value);

private:
    BinaryInputStream& source() const;
    Flags<ReadChar> unitFlags(bool translate) const;

    AutoPtr<BinaryInputStream> m_source;
    /// The source when it is our own buffered file: lines are cut from its buffer.
    Detail::BufferedFileSource* m_fileSource = nullptr;
    TextEncoding m_encoding = TextEncoding::Detect;
    Flags<Open> m_flags;
};

class NORIX_API TextOutputStream {
public:
    enum class Open : uint32_t { Append = 1, Truncate = 2, WriteByteOrderMark = 4 };

    TextOutputStream() = default;
    TextOutputStream(AutoPtr<BinaryOutputStream>&& sink, TextEncoding encoding, Flags<Open> flags = {}) {
        open(std::move(sink), encoding, flags);
    }
    TextOutputStream(const Path& path, TextEncoding encoding, Flags<Open> flags = Open::Truncate) {
        open(path, encoding, flags);
    }
    TextOutputStream(TextOutputStream&& other) noexcept = default;
    TextOutputStream& operator=(TextOutputStream&& other) noexcept = default;

    void open(AutoPtr<BinaryOutputStream>&& sink, TextEncoding encoding, Flags<Open> flags = {});
    /// A failed open keeps the current sink.
    void open(const Path& path, TextEncoding encoding, Flags<Open> flags = Open::Truncate);
    void write(StringView text);
    void flush();
    void close();
    bool isOpen() const noexcept { return m_sink.get() != nullptr; }
    TextEncoding encoding() const;

private:
    BinaryOutputStream& sink() const;
    void writeByteOrderMark();

    AutoPtr<BinaryOutputStream> m_sink;
    TextEncoding m_encoding = TextEncoding::Detect;
};

NORIX_API Optional<String> readLineUtf8(BinaryInputStream& stream, char delimiter, Flags<ReadChar> flags = {});
NORIX_API Optional<String> readLineUtf16(BinaryInputStream& stream, char16_t delimiter, Flags<ReadChar> flags = {});
NORIX_API Optional<String> readSpanUtf8(BinaryInputStream& stream, Flags<ReadChar> flags = {});
NORIX_API Optional<String> readSpanUtf16(BinaryInputStream& stream, Flags<ReadChar> flags = {});

} // namespace Norix::Io

namespace Norix::Io::Detail {
/// Takes the byte-order mark off the start of the source as a text input
/// stream does and gives the encoding in force (Detect without a mark is
/// Utf8); bytes read past the mark are put back. A mark of another encoding
/// than the one asked for throws the mismatch ("Encoding of binary data
/// (UTF-16 Little Endian) does not match specified encoding.").
NORIX_API TextEncoding takeByteOrderMark(BinaryInputStream& source, TextEncoding encoding);
} // namespace Norix::Io::Detail

namespace Norix::Detail {
/// Whole text by its byte-order mark (UTF-8 without one), line ends made LF,
/// invalid input as "?": the text-stream decoding for bytes in memory.
NORIX_API String decodeText(const char* bytes, int64_t size);
} // namespace Norix::Detail

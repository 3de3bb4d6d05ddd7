/*
 * Reads and writes text as UTF-8, UTF-16 of either byte order or the console code page, on top of
 * binary streams. An input stream takes the byte-order mark when it is constructed, and the
 * encoding settled there steers every later read. Lines of 8-bit text from a file are cut from the
 * file buffer where possible, other lines and tokens go through the unit readers, and readAll
 * gathers all bytes before decoding them. An output stream expands line ends, encodes the whole
 * piece in memory and hands it to its sink in one call. Both check that they still own a stream
 * before they use it.
 */
#include "NorixLib/io/TextStream.h"

#include <algorithm>
#include <cstring>
#include <locale>
#include <memory>
#include <sstream>
#include <string>

#include "NorixLib/base/StopException.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/io/FileStream.h"
#include "NorixLib/platform/WinApiHelpers.h"

namespace Norix::Io {

namespace {

// Also the limit from which a read bypasses the buffer.
constexpr int64_t kFileBuffer = 65536;

} // namespace

namespace Detail {

/// A file read through a buffer, owned as one stream. Lines of 8-bit text
/// are cut straight out of the buffer.
class BufferedFileSource : public BinaryInputStream {
public:
    // The buffer starts uninitialised, and both positions start at 0, so the first small read or
    // line refills it before looking at a byte.
    explicit BufferedFileSource(const Path& path)
        : m_file(path), m_buffer(std::make_unique_for_overwrite<char[]>(size_t(kFileBuffer))) {}

    // Delivers the buffered bytes first and then the rest from the file. With 100 bytes buffered,
    // a request for 300 copies 100, refills and copies up to 200 more; a request for 70000 copies
    // 100 and reads the other 69900 directly.
    int64_t readImpl(void* dst, int64_t n) override {
        char* out = static_cast<char*>(dst);
        int64_t delivered = std::min<int64_t>(n, m_end - m_position);
        std::memcpy(out, m_buffer.get() + m_position, size_t(delivered));
        m_position += delivered;
        if (delivered < n) {
            // The buffer is drained at this point, so reading past it keeps the bytes in file
            // order.
            if (n - delivered >= kFileBuffer) return delivered + m_file.read(out + delivered, n - delivered);
            // There is one refill at most, so a short file read gives a short count.
            if (refill()) {
                const int64_t k = std::min<int64_t>(n - delivered, m_end - m_position);
                std::memcpy(out + delivered, m_buffer.get() + m_position, size_t(k));
                m_position += k;
                delivered += k;
            }
        }
        return delivered;
    }
    // The file may have reached its end while buffered bytes still wait, so both must be used up.
    bool eofImpl() const override { return m_position == m_end && m_file.eof(); }

    /// The next line of 8-bit units up to LF (with `translate`, also CR and
    /// CR LF), as readLine gives it; none at the end.
    Optional<std::string> readLine8(bool translate) {
        if (eof()) return NONE;
        std::string line;
        for (;;) {
            // Text after the last line end counts as a line: "a", LF, "b" gives "a", then "b",
            // then none. An empty line in the middle returns below as an empty string, which keeps
            // it apart from the end.
            if (m_position == m_end && !refill()) return line.empty() ? Optional<std::string>(NONE) : Optional<std::string>(line);
            const char* start = m_buffer.get() + m_position;
            const int64_t available = m_end - m_position;
            const char* stop = static_cast<const char*>(std::memchr(start, '\n', size_t(available)));
            if (translate) {
                // The search for CR stops at the LF found above, so whichever comes first ends the
                // line.
                const char* cr = static_cast<const char*>(std::memchr(start, '\r', size_t(stop ? stop - start : available)));
                if (cr != nullptr) {
                    line.append(start, size_t(cr - start));
                    m_position += (cr - start) + 1;
                    // The CR may be the last byte in the buffer, so the next block is fetched to
                    // swallow an LF that belongs to it. The line has been copied already, as the
                    // refill overwrites the buffer. At the end of the file refill gives false and
                    // no byte is looked at.
                    if ((m_position < m_end || refill()) && m_buffer[size_t(m_position)] == '\n') ++m_position;
                    return line;
                }
            }
            if (stop != nullptr) {
                line.append(start, size_t(stop - start));
                m_position += (stop - start) + 1;
                return line;
            }
            // No line end in this block: its bytes are saved before the next refill replaces them,
            // and the search goes on.
            line.append(start, size_t(available));
            m_position = m_end;
        }
    }

private:
    bool refill() {
        m_position = 0;
        // A negative result counts as no data, which keeps m_end from falling below m_position.
        m_end = std::max<int64_t>(0, m_file.read(m_buffer.get(), kFileBuffer));
        return m_end > 0;
    }

    FileInputStream m_file;
    std::unique_ptr<char[]> m_buffer;
    int64_t m_position = 0;
    int64_t m_end = 0;
};

} // namespace Detail

namespace {

using Detail::BufferedFileSource;

bool isUtf16(TextEncoding e) { return e == TextEncoding::Utf16LittleEndian || e == TextEncoding::Utf16BigEndian; }

/// Converts raw bytes of the encoding: line ends made LF when asked, cut at the
/// first zero unit when asked, invalid input replaced (0 drops it).
String decodeBytes(const unsigned char* bytes, int64_t size, TextEncoding encoding, bool translate, char replacement,
                   bool stopAtZero) {
    if (isUtf16(encoding)) {
        const bool big = encoding == TextEncoding::Utf16BigEndian;
        // Works in whole units: 5 bytes give 2 units, and the odd byte is left out.
        const int64_t count = size / 2;
        std::u16string units;
        units.reserve(size_t(count));
        for (int64_t i = 0; i < count; ++i) {
            const unsigned char a = bytes[2 * i], b = bytes[2 * i + 1];
            char16_t unit = char16_t(big ? ((a << 8) | b) : (a | (b << 8)));
            if (unit == 0 && stopAtZero) break;
            if (translate && unit == u'\r') {
                unit = u'\n';
                // The following unit is decoded by hand to see whether it is the LF of a pair,
                // which must give one line end and not two. A CR in the last unit becomes LF by
                // itself.
                if (i + 1 < count) {
                    const unsigned char c = bytes[2 * i + 2], d = bytes[2 * i + 3];
                    if (char16_t(big ? ((c << 8) | d) : (c | (d << 8))) == u'\n') ++i;
                }
            }
            units.push_back(unit);
        }
        return String::fromUtf16(units.data(), int(units.size()), replacement);
    }
    const char* raw = reinterpret_cast<const char*>(bytes);
    // Cuts the size first, so the CR search and the conversion below see just the text before the
    // zero.
    if (stopAtZero) {
        if (const void* zero = std::memchr(raw, 0, size_t(size))) size = static_cast<const char*>(zero) - raw;
    }
    // Without a CR there is nothing to rewrite, and the bytes are converted without a copy.
    if (!translate || std::memchr(raw, '\r', size_t(size)) == nullptr) return String::fromUtf8(raw, int(size), replacement);
    std::string text;
    text.reserve(size_t(size));
    for (int64_t i = 0; i < size; ++i) {
        char c = char(bytes[i]);
        if (c == 0 && stopAtZero) break;
        if (translate && c == '\r') {
            c = '\n';
            if (i + 1 < size && bytes[i + 1] == '\n') ++i;
        }
        text.push_back(c);
    }
    return String::fromUtf8(text.data(), int(text.size()), replacement);
}

/// The encoding a byte-order mark names and its length, or none.
Optional<std::pair<TextEncoding, int>> byteOrderMark(const unsigned char* b, int64_t n) {
    // The length is tested before the bytes, so an empty or failed read gives none.
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) return std::pair{TextEncoding::Utf16LittleEndian, 2};
    if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) return std::pair{TextEncoding::Utf16BigEndian, 2};
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return std::pair{TextEncoding::Utf8, 3};
    return NONE;
}

const char16_t* mismatchMessage(TextEncoding mark) {
    switch (mark) {
    case TextEncoding::Utf16LittleEndian: return u"Encoding of binary data (UTF-16 Little Endian) does not match specified encoding.";
    case TextEncoding::Utf16BigEndian: return u"Encoding of binary data (UTF-16 Big Endian) does not match specified encoding.";
    default: return u"Encoding of binary data (UTF-8) does not match specified encoding.";
    }
}

// The replacement 0 drops invalid input, whereas decodeText asks for '?'.
String fromUnits(Stack<char>&& units) { return String::fromUtf8(units.data(), units.size(), 0); }
String fromUnits(Stack<char16_t>&& units) { return String::fromUtf16(units.data(), units.size(), 0); }

/// Units up to the first zero, as the wrappers convert them.
template <class Unit>
Optional<String> converted(Optional<Stack<Unit>>&& units) {
    // None stays none, so callers can tell the end of the stream from an empty line.
    if (!units) return NONE;
    int32_t n = 0;
    while (n < units->size() && (*units)[n] != Unit(0)) ++n;
    // The units 'a', 'b', 0, 'c' become "ab".
    units->resize(n);
    return fromUnits(std::move(*units));
}

/// Bytes in the console code page as its decoder reads them; its error
/// text is thrown.
String fromConsoleCodePage(const char* bytes, size_t size) {
    Expected<String, String> text =
        ProcessConsoleCodePage::decode(ArrayView<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes), int64_t(size)));
    if (!text.hasValue()) throw Exception(text.error());
    return std::move(*text);
}

template <class T>
void parseToken(const Optional<String>& token, T& value, const char16_t* message) {
    if (!token) throw Exception(message);
    // Parses with stream extraction, which takes the leading part that fits: "12abc" gives 12 for
    // an int. A number too large for T sets the fail state and so throws.
    std::istringstream in(token->toStdString());
    // Keeps '.' as the decimal point whatever the global locale is.
    in.imbue(std::locale::classic());
    T parsed{};
    in >> parsed;
    if (in.fail() || in.bad()) throw Exception(message);
    // Assigned last, so the caller's variable is untouched when parsing throws.
    value = parsed;
}

} // namespace

Optional<String> readLineUtf8(BinaryInputStream& stream, char delimiter, Flags<ReadChar> flags) {
    return converted(readLine<char>(stream, delimiter, flags));
}
Optional<String> readLineUtf16(BinaryInputStream& stream, char16_t delimiter, Flags<ReadChar> flags) {
    return converted(readLine<char16_t>(stream, delimiter, flags));
}
Optional<String> readSpanUtf8(BinaryInputStream& stream, Flags<ReadChar> flags) {
    return converted(readSpan<char>(stream, flags));
}
Optional<String> readSpanUtf16(BinaryInputStream& stream, Flags<ReadChar> flags) {
    return converted(readSpan<char16_t>(stream, flags));
}

TextInputStream::TextInputStream(AutoPtr<BinaryInputStream>&& source, TextEncoding encoding, Flags<Open> flags)
    : m_source(std::move(source)), m_encoding(encoding), m_flags(flags) {
    if (m_source.get() == nullptr) throw Exception(u"Using uninitialized TextInputStream");
    if (int32_t(encoding) < 0 || int32_t(encoding) > 4) NORIX_STOP();
    // The mark must be taken before any other read, as it is recognised at the source's current
    // position. From here on m_encoding is a definite encoding, not Detect.
    m_encoding = Detail::takeByteOrderMark(*m_source, encoding);
}

TextInputStream::TextInputStream(const Path& path, TextEncoding encoding, Flags<Open> flags)
    : TextInputStream(AutoPtr<BinaryInputStream>(new BufferedFileSource(path)), encoding, flags) {
    // A second, non-owning pointer to the object m_source owns. The cast holds because this
    // constructor created that object itself; streams given from outside leave the pointer alone.
    m_fileSource = static_cast<BufferedFileSource*>(m_source.get());
}

// Every read passes through here first, so a stream without a source throws instead of following a
// null pointer.
BinaryInputStream& TextInputStream::source() const {
    if (m_source.get() == nullptr) throw Exception(u"Using uninitialized TextInputStream");
    return *m_source;
}

TextEncoding TextInputStream::encoding() const {
    source();
    return m_encoding;
}

Flags<ReadChar> TextInputStream::unitFlags(bool translate) const {
    Flags<ReadChar> flags;
    // Line reads ask for translation, the number readers do not.
    if (translate && m_flags.has(Open::TranslateLineEnds)) flags.set(ReadChar::TranslateLineEnds);
    if (m_encoding == TextEncoding::Utf16BigEndian) flags.set(ReadChar::BigEndian);
    return flags;
}

Optional<String> TextInputStream::readLine() {
    BinaryInputStream& in = source();
    // Searching single bytes would split UTF-16 text: U+010A contains the byte 0x0A without being
    // a line end.
    if (isUtf16(m_encoding)) return readLineUtf16(in, u'\n', unitFlags(true));
    const bool console = m_encoding == TextEncoding::ConsoleCodePage;
    // Bytes that were put back come before those in the file buffer, and readLine8 does not see
    // them. A file without a mark has its first bytes put back by takeByteOrderMark, so its first
    // line takes the slower way below.
    if (m_fileSource != nullptr && !in.hasPutBack()) {
        Optional<std::string> line = m_fileSource->readLine8(m_flags.has(Open::TranslateLineEnds));
        if (!line) return NONE;
        if (console) return fromConsoleCodePage(line->data(), line->size());
        // Cut at the first zero, so that both ways of reading a UTF-8 line give the same text.
        const size_t zero = line->find('\0');
        return String::fromUtf8(line->data(), int(zero == std::string::npos ? line->size() : zero), 0);
    }
    if (console) {
        // The whole line goes to the console decoder, zero units included.
        Optional<Stack<char>> units = Io::readLine<char>(in, '\n', unitFlags(true));
        if (!units) return NONE;
        return fromConsoleCodePage(units->data(), size_t(units->size()));
    }
    return readLineUtf8(in, '\n', unitFlags(true));
}

String TextInputStream::readAll() {
    BinaryInputStream& in = source();
    // Bulk reads: the result equals reading unit by unit to the end. A read
    // that delivers nothing ends the text, also for a file cut short under us.
    std::string bytes;
    constexpr int64_t kChunk = 65536;
    for (;;) {
        const size_t old = bytes.size();
        bytes.resize(old + kChunk);
        const int64_t got = in.read(bytes.data() + old, kChunk);
        // The string is grown by a whole chunk before the read and then cut to what arrived; a
        // negative count adds nothing.
        bytes.resize(old + size_t(got > 0 ? got : 0));
        if (got <= 0) break;
    }
    // Checked before decoding, which narrows the sizes to int.
    if (bytes.size() > size_t(String::MAX_LENGTH)) throw Exception(u"TextInputStream: the text is too long for a String.");
    // The console code page has its own decoder and keeps zero units, so it cannot share
    // decodeBytes, which would cut the text at the first one.
    if (m_encoding == TextEncoding::ConsoleCodePage) {
        if (m_flags.has(Open::TranslateLineEnds)) {
            // CR and CR LF become LF, as the line readers give them.
            size_t kept = 0;
            // Rewrites in place: kept does not pass i, so no byte is overwritten before it is
            // read. "a", CR, LF, "b" shrinks from 4 bytes to 3.
            for (size_t i = 0; i < bytes.size(); ++i) {
                if (bytes[i] == '\r') {
                    bytes[kept++] = '\n';
                    if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
                } else {
                    bytes[kept++] = bytes[i];
                }
            }
            bytes.resize(kept);
        }
        return fromConsoleCodePage(bytes.data(), bytes.size());
    }
    // decodeBytes would leave a lone last byte out in silence, so it is reported here.
    if (isUtf16(m_encoding) && bytes.size() % 2 != 0)
        throw Exception(u"Io::readChar() - Not enough bytes left in the binary input stream to read a character of the width required!");
    return decodeBytes(reinterpret_cast<const unsigned char*>(bytes.data()), int64_t(bytes.size()), m_encoding,
                       m_flags.has(Open::TranslateLineEnds), 0, true);
}

TextInputStream& TextInputStream::operator>>(int& value) {
    BinaryInputStream& in = source();
    // Tokens are read as UTF-8 or UTF-16; a console code page stream stops here.
    if (!isUtf16(m_encoding) && m_encoding != TextEncoding::Utf8) NORIX_STOP();
    parseToken(isUtf16(m_encoding) ? readSpanUtf16(in, unitFlags(false)) : readSpanUtf8(in, unitFlags(false)), value,
               u"Failed to read int from the TextInputStream.");
    return *this;
}

// Works as the int operator does, with the same rules for encodings, failures and the untouched
// value.
TextInputStream& TextInputStream::operator>>(float& value) {
    BinaryInputStream& in = source();
    if (!isUtf16(m_encoding) && m_encoding != TextEncoding::Utf8) NORIX_STOP();
    parseToken(isUtf16(m_encoding) ? readSpanUtf16(in, unitFlags(false)) : readSpanUtf8(in, unitFlags(false)), value,
               u"Failed to read float from the TextInputStream.");
    return *this;
}

void TextOutputStream::open(AutoPtr<BinaryOutputStream>&& sink, TextEncoding encoding, Flags<Open> flags) {
    // The old sink is released before the new one is stored, so the two are not held at once.
    m_sink.reset();
    m_sink = std::move(sink);
    m_encoding = encoding;
    // Tested after the old sink is gone: a null sink leaves the stream closed.
    if (m_sink.get() == nullptr) throw Exception(u"Using uninitialized TextOutputStream");
    if (flags.has(Open::WriteByteOrderMark)) writeByteOrderMark();
}

void TextOutputStream::open(const Path& path, TextEncoding encoding, Flags<Open> flags) {
    auto* file = new FileOutputStream(path, flags.has(Open::Append) ? FileOutputStream::Open::Append
                                                                     : FileOutputStream::Open::Truncate);
    // Owned at once, so the file is released if tellp throws. The previous sink is still in place
    // until the new file has been opened.
    AutoPtr<BinaryOutputStream> owned(file);
    const bool atStart = file->tellp() == 0;
    m_sink = std::move(owned);
    m_encoding = encoding;
    // A mark belongs at the start of a file, so text appended after existing content gets none in
    // the middle.
    if (flags.has(Open::WriteByteOrderMark) && atStart) writeByteOrderMark();
}

void TextOutputStream::writeByteOrderMark() {
    switch (m_encoding) {
    case TextEncoding::Utf8: m_sink->write("\xEF\xBB\xBF", 3); break;
    case TextEncoding::Utf16LittleEndian: m_sink->write("\xFF\xFE", 2); break;
    case TextEncoding::Utf16BigEndian: m_sink->write("\xFE\xFF", 2); break;
    // The console code page and Detect have no mark to write.
    default: NORIX_STOP();
    }
}

BinaryOutputStream& TextOutputStream::sink() const {
    if (m_sink.get() == nullptr) throw Exception(u"Using uninitialized TextOutputStream");
    return *m_sink;
}

void TextOutputStream::write(StringView text) {
    BinaryOutputStream& out = sink();
    // Comes after the sink check, so writing an empty text to a closed stream still throws.
    if (text.isEmpty()) return;
    std::u16string units;
    units.reserve(size_t(text.length()) + 16);
    for (int64_t i = 0; i < text.length(); ++i) {
        // A lone LF becomes CR LF, and an existing CR LF stays as it is. The test sees the text of
        // this call alone, so a CR LF pair must not be split over two calls.
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) units.push_back(u'\r');
        units.push_back(text[i]);
    }
    switch (m_encoding) {
    case TextEncoding::Utf8: {
        const std::string bytes = String(units.data(), int(units.size())).toStdString();
        out.write(bytes.data(), int64_t(bytes.size()));
        break;
    }
    case TextEncoding::ConsoleCodePage: {
        Expected<String::CharBuffer<char>, String> bytes =
            ProcessConsoleCodePage::encode(StringView(units.data(), int64_t(units.size())));
        // Thrown before anything of this text has reached the sink.
        if (!bytes.hasValue()) throw Exception(bytes.error());
        out.write(bytes->text(), int64_t(bytes->characterCount()));
        break;
    }
    case TextEncoding::Utf16LittleEndian:
    case TextEncoding::Utf16BigEndian: {
        const bool big = m_encoding == TextEncoding::Utf16BigEndian;
        // The bytes are placed one by one, so the result does not depend on the machine's own byte
        // order. U+20AC is written as AC 20 in little endian and 20 AC in big endian.
        std::string bytes(units.size() * 2, '\0');
        for (size_t i = 0; i < units.size(); ++i) {
            bytes[2 * i + (big ? 1 : 0)] = char(units[i] & 0xFF);
            bytes[2 * i + (big ? 0 : 1)] = char(units[i] >> 8);
        }
        out.write(bytes.data(), int64_t(bytes.size()));
        break;
    }
    // Detect is not resolved for output, so a concrete encoding must be given when opening.
    default: NORIX_STOP();
    }
}

void TextOutputStream::flush() { sink().flush(); }

void TextOutputStream::close() {
    // Closing a stream that is not open throws, so a second close does too.
    sink();
    m_sink.reset();
}

TextEncoding TextOutputStream::encoding() const {
    sink();
    return m_encoding;
}

namespace Detail {

// Reads up to 3 bytes, the longest mark, and returns those that are text. From FF FE 41 it takes
// UTF-16 little endian, consumes 2 bytes and puts 41 back; without a mark all bytes read go back.
TextEncoding takeByteOrderMark(BinaryInputStream& source, TextEncoding encoding) {
    unsigned char head[3] = {};
    const int64_t got = source.read(head, 3);
    int consumed = 0;
    if (auto mark = byteOrderMark(head, got)) {
        // A mark may settle Detect or confirm the given encoding; one that contradicts it throws,
        // also for the console code page.
        if (encoding != TextEncoding::Detect && encoding != mark->first) throw Exception(mismatchMessage(mark->first));
        encoding = mark->first;
        consumed = mark->second;
    }
    if (got > consumed) source.putBack(head + consumed, got - consumed);
    // Without a mark, Detect means UTF-8.
    return encoding == TextEncoding::Detect ? TextEncoding::Utf8 : encoding;
}

} // namespace Detail

} // namespace Norix::Io

namespace Norix::Detail {

String decodeText(const char* bytes, int64_t size) {
    const auto* u = reinterpret_cast<const unsigned char*>(bytes);
    Io::TextEncoding encoding = Io::TextEncoding::Utf8;
    int skip = 0;
    if (auto mark = Io::byteOrderMark(u, size)) {
        encoding = mark->first;
        skip = mark->second;
    }
    // Unlike readAll, this translates line ends in every case, keeps text after a zero and shows
    // invalid input as '?'.
    return Io::decodeBytes(u + skip, size - skip, encoding, true, '?', false);
}

} // namespace Norix::Detail

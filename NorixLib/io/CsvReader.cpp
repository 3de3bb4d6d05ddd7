/*
 * Splits comma-separated text into rows with one cursor that moves forward over a string held in
 * memory. The constructors load or take the whole text, and fromBytes first turns CR LF and lone
 * CR into line feeds, the one line end the scan knows. readRow calls readField until it reports no
 * further field, skips the commas between fields itself and then steps over the row's line feed.
 */
#include "NorixLib/io/CsvReader.h"

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/FileSystem.h"

namespace Norix::Io {

namespace {
String readWhole(const Path& path, TextEncoding encoding) {
    Detail::refuseSpecialFile(path);
    TextInputStream in(path, encoding, TextInputStream::Open::TranslateLineEnds);
    return in.readAll();
}
} // namespace

CsvReader::CsvReader(AutoPtr<TextInputStream>&& stream) : m_text(AutoPtr<TextInputStream>(std::move(stream))->readAll()) {}

CsvReader::CsvReader(const Path& path, TextEncoding encoding) : m_text(readWhole(path, encoding)) {}

CsvReader::CsvReader(const Path& path) : CsvReader(path, TextEncoding::Detect) {}

CsvReader::CsvReader(String text) : m_text(std::move(text)) {}

CsvReader CsvReader::fromBytes(const char* bytes, int64_t size) {
    const String decoded = Norix::Detail::decodeText(bytes, size);
    String text;
    text.reserve(decoded.length());
    for (int32_t i = 0; i < decoded.length(); ++i) {
        const char16_t c = decoded[i];
        if (c == u'\r') {
            text << u'\n';
            if (i + 1 < decoded.length() && decoded[i + 1] == u'\n') {
                ++i;
            }
        } else {
            text << c;
        }
    }
    return CsvReader(std::move(text));
}

// False means the row has no more fields: nothing was read and no comma follows. For a,b and a
// line feed, the third call stands on the line feed and returns false. The quoted branch appends
// to field, so the caller must pass it in empty.
bool CsvReader::readField(String& field) {
    if (unitAt(m_cursor) == u'"') {
        ++m_cursor;
        for (char16_t c; (c = unitAt(m_cursor)) != u'\0';) {
            if (c != u'"') {
                field << c;
                ++m_cursor;
            } else if (unitAt(m_cursor + 1) == u'"') {
                field << u'"';
                m_cursor += 2;
            } else {
                ++m_cursor;
                break;
            }
        }
    } else {
        const int32_t start = m_cursor;
        for (char16_t c; (c = unitAt(m_cursor)) != u',' && c != u'\n' && c != u'\0';) ++m_cursor;
        field = String(m_text.view().getSubstr(start, m_cursor - start));
    }
    return !field.isEmpty() || unitAt(m_cursor) == u',';
}

Optional<Stack<String>> CsvReader::readRow() {
    Stack<String> row;
    for (String field; readField(field); field = String()) {
        row.add(std::move(field));
        if (unitAt(m_cursor) == u',') ++m_cursor;
    }
    // Past the line feed that ends the row (or whatever stands there).
    if (m_cursor < m_text.length()) ++m_cursor;
    // A row without fields counts only while text remains, so the line feed that closes the last
    // row adds no extra row.
    if (row.size() > 0 || unitAt(m_cursor) != u'\0') return row;
    return NONE;
}

} // namespace Norix::Io

#include "NorixLib/io/CsvReader.h"

#include "NorixLib/io/TextStream.h"

namespace Norix::Io {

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

Optional<Stack<String>> CsvReader::readRow() {
    const int32_t n = m_text.length();
    if (m_position >= n) {
        return NONE;
    }
    Stack<String> cells;
    if (m_text[m_position] == u'\n') {
        ++m_position;
        return cells;
    }
    while (true) {
        String cell;
        if (m_position < n && m_text[m_position] == u'"') {
            ++m_position;
            while (m_position < n) {
                const char16_t c = m_text[m_position++];
                if (c != u'"') {
                    cell << c;
                } else if (m_position < n && m_text[m_position] == u'"') {
                    cell << u'"';
                    ++m_position;
                } else {
                    break;
                }
            }
            // Text after the closing quote up to the separator belongs to the cell.
            while (m_position < n && m_text[m_position] != u',' && m_text[m_position] != u'\n') {
                cell << m_text[m_position++];
            }
        } else {
            const int32_t start = m_position;
            while (m_position < n && m_text[m_position] != u',' && m_text[m_position] != u'\n') {
                ++m_position;
            }
            cell = String(m_text.view().getSubstr(start, m_position - start));
        }
        cells.add(std::move(cell));
        if (m_position >= n) {
            break;
        }
        if (m_text[m_position++] == u'\n') {
            break;
        }
    }
    return cells;
}

} // namespace Norix::Io

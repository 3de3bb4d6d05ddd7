#include "NorixLib/io/CsvWriter.h"

namespace Norix::Io {

CsvWriter::CsvWriter(const std::string& path) : m_stream(path, std::ios::binary | std::ios::app) {
    if (m_stream.is_open() && m_stream.tellp() == std::streampos(0)) {
        m_stream << "\xEF\xBB\xBF";
    }
}

String CsvWriter::formatRow(ArrayView<const String> fields) {
    String line;
    for (int64_t i = 0; i < fields.size(); ++i) {
        const String& field = fields.data()[i];
        if (i != 0) {
            line << u',';
        }
        const StringView view = field.view();
        // A lone empty field is quoted, or the row would read back without cells.
        if ((fields.size() == 1 && field.isEmpty()) || view.contains(u"\"") || view.contains(u",") || view.contains(u"\n") || view.contains(u"\r")) {
            String escaped(field);
            escaped.replaceAll(u"\"", u"\"\"");
            line << u'"' << escaped << u'"';
        } else {
            line << field;
        }
    }
    line << u"\r\n";
    return line;
}

bool CsvWriter::write(ArrayView<const String> fields) {
    if (!m_stream.is_open()) {
        return false;
    }
    const std::string bytes = formatRow(fields).toStdString();
    m_stream.write(bytes.data(), std::streamsize(bytes.size()));
    m_stream.flush();
    return m_stream.good();
}

} // namespace Norix::Io

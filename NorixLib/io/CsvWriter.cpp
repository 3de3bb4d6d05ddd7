/*
 * Turns each row of fields into one line of text and sends it to a stream the writer owns. joinRow
 * does the quoting for both write and formatRow; write leaves the CR LF line ends to the stream,
 * while formatRow, which uses no stream, puts them in itself.
 */
#include "NorixLib/io/CsvWriter.h"

#include "NorixLib/io/CsvReader.h"

namespace Norix::Io {

namespace {
AutoPtr<TextOutputStream> openFile(const Path& path, TextEncoding encoding) {
    Detail::refuseSpecialFile(path);
    return AutoPtr<TextOutputStream>(
        new TextOutputStream(path, encoding, Flags<TextOutputStream::Open>(TextOutputStream::Open::Truncate) |
                                                 TextOutputStream::Open::WriteByteOrderMark));
}
} // namespace

CsvWriter::CsvWriter(AutoPtr<TextOutputStream>&& stream) : m_stream(std::move(stream)) {}

CsvWriter::CsvWriter(const Path& path) : CsvWriter(path, TextEncoding::Utf8) {}

CsvWriter::CsvWriter(const Path& path, TextEncoding encoding) : m_stream(openFile(path, encoding)) {}

String CsvWriter::joinRow(ArrayView<const String> fields) {
    String line;
    for (int64_t i = 0; i < fields.size(); ++i) {
        const String& field = fields.data()[i];
        if (i != 0) {
            line << u',';
        }
        const StringView view = field.view();
        if (view.contains(u"\"") || view.contains(u",") || view.contains(u"\n")) {
            String escaped(field);
            // Inner quotes are doubled before the outer pair goes on, or that pair would be
            // doubled too: a"b becomes "a""b".
            escaped.replaceAll(u"\"", u"\"\"");
            line << escaped.view().quoted();
        } else {
            line << field;
        }
    }
    line << u'\n';
    return line;
}

String CsvWriter::formatRow(ArrayView<const String> fields) {
    const String line = joinRow(fields);
    String out;
    out.reserve(line.length() + 8);
    for (int32_t i = 0; i < line.length(); ++i) {
        // A line feed that already follows a carriage return is left alone, so a CR LF inside a
        // field does not gain a second CR.
        if (line[i] == u'\n' && (i == 0 || line[i - 1] != u'\r')) {
            out << u'\r';
        }
        out << line[i];
    }
    return out;
}

void CsvWriter::write(ArrayView<const String> fields) {
    m_stream->write(joinRow(fields));
    m_stream->flush();
}

} // namespace Norix::Io

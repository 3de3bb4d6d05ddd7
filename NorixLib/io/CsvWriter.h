#pragma once
// Writing comma-separated rows: a field holding a double quote, a comma or a
// line feed is put between double quotes with its quotes doubled (a lone
// carriage return is not quoted); fields are joined by "," and each row ends
// with a line feed, which the text stream writes as CR LF.

#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/io/Path.h"
#include "NorixLib/io/TextStream.h"
#include "NorixLib/string/String.h"

namespace Norix::Io {

class NORIX_API CsvWriter {
public:
    explicit CsvWriter(AutoPtr<TextOutputStream>&& stream);
    /// Creates or truncates the file, UTF-8 with a byte-order mark. Errors
    /// of the text stream pass through (Exception::fileAccess); a FIFO,
    /// socket or device is refused before it is opened.
    explicit CsvWriter(const Path& path);
    /// The same in the given encoding.
    CsvWriter(const Path& path, TextEncoding encoding);

    /// Writes one row at once; errors of the stream pass through.
    void write(ArrayView<const String> fields);

    /// One row as write puts it into a file: with its line end, every line
    /// feed written as CR LF.
    static String formatRow(ArrayView<const String> fields);

private:
    /// The row with a plain line feed at its end.
    static String joinRow(ArrayView<const String> fields);

    AutoPtr<TextOutputStream> m_stream;
};

} // namespace Norix::Io

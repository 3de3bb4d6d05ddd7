#pragma once
// Writing comma-separated rows: a field holding a double quote, a comma or a
// line feed is put between double quotes with its quotes doubled; fields are
// joined by "," and each row ends with CR LF. A carriage return is quoted
// too, since readers take a lone one for a line end. Files are UTF-8 and begin with
// a byte-order mark when the writer starts them.

#include <fstream>
#include <string>

#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/string/String.h"

namespace Norix::Io {

class NORIX_API CsvWriter {
public:
    /// Appends to the file (created when missing); check isOpen.
    explicit CsvWriter(const std::string& path);
    bool isOpen() const { return m_stream.is_open() && m_stream.good(); }
    /// Writes one row at once; false when the file cannot be written.
    bool write(ArrayView<const String> fields);

    /// One row as text, with its line end.
    static String formatRow(ArrayView<const String> fields);

private:
    std::ofstream m_stream;
};

} // namespace Norix::Io

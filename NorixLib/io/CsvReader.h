#pragma once
// Rows of comma-separated text: cells separated by ",", rows by line feeds;
// a cell that begins with a double quote runs to the next lone double quote,
// two double quotes inside it standing for one. An empty line followed by
// more text yields a row without cells.

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/string/String.h"

namespace Norix::Io {

class NORIX_API CsvReader {
public:
    /// Reads over the whole text (line ends already normalised to LF).
    explicit CsvReader(String text);
    /// The cells of the next row, or nothing at the end of the text.
    Optional<Stack<String>> readRow();

private:
    String m_text;
    int32_t m_position = 0;
};

} // namespace Norix::Io

#pragma once
// Rows of comma-separated text: cells separated by ",", rows by line feeds;
// a cell that begins with a double quote runs to the next lone double quote,
// two double quotes inside it standing for one (an unterminated quote runs to
// the end). An empty line followed by more text yields a row without cells;
// a comma at the end of a line is followed by one empty cell, so that every
// row CsvWriter writes reads back with all its cells.

#include <string>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/string/String.h"

namespace Norix::Io {

class NORIX_API CsvReader {
public:
    /// Reads over the whole text (line ends already normalised to LF).
    explicit CsvReader(String text);
    /// Over the bytes of a file: the encoding from its byte-order mark (UTF-8
    /// without one), and CR LF or a lone CR read as one line feed.
    static CsvReader fromBytes(const char* bytes, int64_t size);
    /// The cells of the next row, or nothing at the end of the text.
    Optional<Stack<String>> readRow();

private:
    String m_text;
    int32_t m_position = 0;
};

} // namespace Norix::Io

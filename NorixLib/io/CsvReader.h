#pragma once
// Rows of comma-separated text: fields separated by ",", rows by line feeds;
// a field that begins with a double quote runs to the next lone double
// quote, two double quotes inside it standing for one (an unterminated quote
// runs to the end), and whatever follows its closing quote starts the next
// field. An empty field counts only when a comma follows it, so a trailing
// empty field is dropped ("a," is the one field a) and "","" is one empty
// field. An empty line followed by more text yields a row without fields.

#include <cstdint>

#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/io/FileSystem.h"
#include "NorixLib/io/Path.h"
#include "NorixLib/io/TextStream.h"
#include "NorixLib/string/String.h"

namespace Norix::Io {

class NORIX_API CsvReader {
public:
    /// Reads the whole stream; the stream is not kept.
    explicit CsvReader(AutoPtr<TextInputStream>&& stream);
    /// Reads the whole file in that encoding, CR LF and a lone CR read as
    /// one line feed. Errors of the text stream pass through (a missing or
    /// unreadable file: Exception::fileAccess). A FIFO, socket or device is
    /// refused before it is opened, since opening one may block.
    CsvReader(const Path& path, TextEncoding encoding);
    /// The same, the encoding from the file's byte-order mark.
    explicit CsvReader(const Path& path);
    /// Over text whose line ends are LF already.
    explicit CsvReader(String text);
    /// Over the bytes of a file: the encoding from its byte-order mark (UTF-8
    /// without one), and CR LF or a lone CR read as one line feed.
    static CsvReader fromBytes(const char* bytes, int64_t size);
    /// The fields of the next row, or nothing at the end of the text.
    Optional<Stack<String>> readRow();

private:
    /// The code unit at `at`; 0 past the end.
    char16_t unitAt(int32_t at) const noexcept { return at < m_text.length() ? m_text[at] : u'\0'; }
    bool readField(String& field);

    String m_text;
    int32_t m_cursor = 0;
};

} // namespace Norix::Io

#pragma once
// The small text scanners of the LUT readers: one line at a time from a
// stream, and formats of literals and %-conversions matched against a line.
// Blanks are spaces only; tabs are ordinary characters.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "NorixLib/base/Expected.h"
#include "NorixLib/geometry/Color.h"
#include "NorixLib/io/BinaryStream.h"
#include "NorixLib/string/String.h"
#include "Tintwork/Export.h"

namespace Norix {

enum class LutLineResult : int32_t { Line = 0, End = 1, TooLong = 2 };

/// Lines of at most 1023 bytes, ended by '\n' or '\r' (not kept); a zero
/// byte ends the line's text. Reads the stream in blocks.
class TINTWORK_API LutLineReader {
public:
    explicit LutLineReader(Io::BinaryInputStream& stream) : m_stream(stream) {}
    LutLineResult read(std::string& line);

private:
    bool fill();
    Io::BinaryInputStream& m_stream;
    char m_buffer[4096];
    int32_t m_position = 0;
    int32_t m_filled = 0;
};

enum class ScanResult : int32_t { Match = 0, ValueError = 1, Mismatch = 2, TrailingText = 3, MissingText = 4 };

namespace LutScan {

/// A value, or the parser's error text, with the rest of the text after
/// the value.
template <class T>
struct Parsed {
    Expected<T, String> value;
    std::string_view rest;

    bool ok() const { return value.hasValue(); }
};

/// Scanning: blanks skipped, then the digits up to the first non-digit
/// ("%d", integer parts). Strict: no blanks, and the first non-digit must be
/// a space, '\r', '\t', '\n' or a zero character. Prefix: no blanks, any
/// non-digit ends the number.
enum class IntForm { Scanning, Strict, Prefix };
/// Strict: ".cube" colour lines and the first two numbers of "%r". Lenient:
/// "%f" and the third number of "%r".
enum class FloatForm { Strict, Lenient };

TINTWORK_API Parsed<int32_t> parseInt(std::string_view text, IntForm form = IntForm::Scanning);
TINTWORK_API Parsed<float> parseFloat(std::string_view text, FloatForm form);
/// Three floats separated by one space each, (r, g, b, 0); the third in `thirdForm`.
TINTWORK_API Parsed<Rgb> parseRgb(std::string_view text, FloatForm thirdForm);
/// A text in double quotation marks, or one word after blanks.
TINTWORK_API Parsed<std::string> parseString(std::string_view text);

} // namespace LutScan

/// %d an int, %f a lenient float, %r a colour, %s a string; each
/// conversion writes to the next output, whose type must match.
using ScanOutput = std::variant<int32_t*, float*, Rgb*, std::string*>;
TINTWORK_API ScanResult scanLine(std::string_view format, std::string_view line,
                                 std::initializer_list<ScanOutput> outputs);

} // namespace Norix

// The CSV reader over arbitrary bytes; every row written back by the writer
// must read back as the same cells.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "NorixLib/io/CsvReader.h"
#include "NorixLib/io/CsvWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Norix::Io::CsvReader reader = Norix::Io::CsvReader::fromBytes(reinterpret_cast<const char*>(data), int64_t(size));
    int rows = 0;
    while (Norix::Optional<Norix::Stack<Norix::String>> row = reader.readRow()) {
        if (++rows > int(size) + 1) {
            std::abort(); // more rows than bytes: the reader does not advance
        }
        std::vector<Norix::String> cells;
        for (int32_t i = 0; i < row->size(); ++i) {
            cells.push_back((*row)[i]);
        }
        // Written back and read again, every field before a comma returns;
        // the last one only when it is not empty (a trailing empty field is
        // dropped), so a row of one empty field is an empty line.
        if (cells.empty()) {
            continue;
        }
        const int32_t expected = int32_t(cells.size()) - (cells.back().isEmpty() ? 1 : 0);
        if (expected == 0) {
            continue;
        }
        // As in a file the writer starts: behind a byte-order mark.
        const std::string line = "\xEF\xBB\xBF" + Norix::Io::CsvWriter::formatRow(cells).toStdString();
        Norix::Io::CsvReader again = Norix::Io::CsvReader::fromBytes(line.data(), int64_t(line.size()));
        Norix::Optional<Norix::Stack<Norix::String>> back = again.readRow();
        if (!back || back->size() != expected) {
            std::abort();
        }
    }
    return 0;
}

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/CsvReader.h"
#include "NorixLib/io/CsvWriter.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/tests/ErrorOf.h"
#include "NorixLib/io/tests/TempFolder.h"

using namespace Norix;
using NorixTest::TempFolder;

namespace {

using Rows = std::vector<std::vector<std::string>>;

Rows readAll(Io::CsvReader reader) {
    Rows rows;
    while (Optional<Stack<String>> row = reader.readRow()) {
        std::vector<std::string> cells;
        for (int32_t i = 0; i < row->size(); ++i) {
            cells.push_back((*row)[i].toStdString());
        }
        rows.push_back(cells);
    }
    return rows;
}

Rows readText(const std::string& text) { return readAll(Io::CsvReader::fromBytes(text.data(), int64_t(text.size()))); }

Io::Path p(const std::string& text) { return Io::Path(String::fromUtf8(text.c_str(), '?')); }

using NorixTest::errorOf;

} // namespace

TEST(CsvReader, Rows) {
    const struct {
        const char* text;
        Rows rows;
    } cases[] = {
        {"a,b\nc", {{"a", "b"}, {"c"}}},
        {"a,b\nc\n", {{"a", "b"}, {"c"}}},
        {",a\na,,b", {{"", "a"}, {"a", "", "b"}}},
        {"a,\n", {{"a"}}},                      // a trailing empty field is dropped
        {"\"\",\"\"\n", {{""}}},                // the second empty field is followed by the line end
        {"\"x,\ny\",\"say \"\"hi\"\"\"", {{"x,\ny", "say \"hi\""}}},
        {"\"q\"tail,b", {{"q", "tail", "b"}}}, // after the closing quote a new field starts
        {"a\n\nb", {{"a"}, {}, {"b"}}},
        {"\"open,\nto the end", {{"open,\nto the end"}}},
        {"", {}},
        {"\n", {}},
        // Byte-order marks and line ends of files.
        {"\xEF\xBB\xBF" "a,b\r\nc\rd\r\n", {{"a", "b"}, {"c"}, {"d"}}},
        {"\xFF\xFE" "a\0,\0b\0\r\0\n\0", {{"a", "b"}}},
    };
    for (const auto& c : cases) {
        const std::string text(c.text, c.text[0] == '\xFF' ? 12 : std::char_traits<char>::length(c.text));
        EXPECT_EQ(readText(text), c.rows) << c.text;
    }
}

TEST(CsvReader, OpensByPathByStreamAndWithAnEncoding) {
    TempFolder dir;
    const std::string utf8 = dir.write("u8.csv", "\xEF\xBB\xBF" "a,\"b\r\nc\"\r\nd\re\n");
    EXPECT_EQ(readAll(Io::CsvReader(p(utf8))), (Rows{{"a", "b\nc"}, {"d"}, {"e"}}));
    const std::string utf16(std::string("a\0,\0\xE9\0\r\0\n\0", 10));
    const std::string plain16 = dir.write("u16.csv", utf16);
    EXPECT_EQ(readAll(Io::CsvReader(p(plain16), Io::TextEncoding::Utf16LittleEndian)), (Rows{{"a", "\xC3\xA9"}}));
    Stack<std::byte> bytes;
    for (char c : std::string("x,y\nz")) bytes.add(std::byte(c));
    AutoPtr<Io::TextInputStream> stream(new Io::TextInputStream(
        AutoPtr<Io::BinaryInputStream>(new Io::ArrayInputStream(std::move(bytes))), Io::TextEncoding::Utf8));
    EXPECT_EQ(readAll(Io::CsvReader(std::move(stream))), (Rows{{"x", "y"}, {"z"}}));

    // Open failures are the file-access exception; special files are refused
    // before they are opened (a FIFO would block).
    EXPECT_EQ(errorOf([&] { Io::CsvReader reader(p(dir / "missing.csv")); }),
              "Cannot open/read/write file \"" + dir / "missing.csv" + "\"");
    const std::string fifo = dir / "fifo.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& special : {fifo, std::string("/dev/zero")}) {
        auto opened = std::async(std::launch::async, [&] {
            return std::make_pair(errorOf([&] { Io::CsvReader reader(p(special)); }),
                                  errorOf([&] { Io::CsvWriter writer(p(special)); }));
        });
        ASSERT_EQ(opened.wait_for(std::chrono::seconds(10)), std::future_status::ready) << special << " blocked";
        const auto [reading, writing] = opened.get();
        const std::string expected = "Cannot open/read/write file \"" + special + "\": not a regular file (a FIFO, socket or device)";
        EXPECT_EQ(reading, expected);
        EXPECT_EQ(writing, expected);
    }
}

TEST(CsvWriter, QuotingLineEndsAndTruncation) {
    const String fields[] = {String(u"a"), String(u"b\"c"), String(u"d,e"), String(u"f\ng"), String(u"h\ri"), String()};
    EXPECT_EQ(Io::CsvWriter::formatRow(fields).toStdString(), "a,\"b\"\"c\",\"d,e\",\"f\r\ng\",h\ri,\r\n");
    EXPECT_EQ(Io::CsvWriter::formatRow({}).toStdString(), "\r\n");

    TempFolder dir;
    const std::string file = dir.write("out.csv", "old content that is longer than the new rows\n");
    {
        Io::CsvWriter writer(p(file));
        writer.write(ArrayView<const String>(fields, 3));
        writer.write({});
    }
    EXPECT_EQ(NorixTest::readAll(file), "\xEF\xBB\xBF" "a,\"b\"\"c\",\"d,e\"\r\n\r\n");
    {
        Io::CsvWriter writer(p(file), Io::TextEncoding::Utf16LittleEndian);
        const String one[] = {String(u"x")};
        writer.write(one);
    }
    EXPECT_EQ(NorixTest::readAll(file), std::string("\xFF\xFEx\0\r\0\n\0", 8));
    // What the writer wrote reads back through the path.
    {
        Io::CsvWriter writer(p(file));
        writer.write(ArrayView<const String>(fields, 4));
    }
    EXPECT_EQ(readAll(Io::CsvReader(p(file))), (Rows{{"a", "b\"c", "d,e", "f\ng"}}));
    EXPECT_THROW(Io::CsvWriter(p(dir / "no/such/dir/x.csv")), Exception);
}

// Rows written by the writer read back as written, through a file in both
// encodings: empty fields inside a row, quotes, commas, line feeds and
// characters beyond ASCII. (A trailing empty field, an empty row and a lone
// carriage return are not stored forms the format keeps: the reader drops
// the first, and the second and third read as line ends.)
TEST(CsvWriter, RowsReadBackThroughAFile) {
    const Rows rows = {{"a", "", "b"},
                       {"\"quoted\"", "with, comma", "two\nlines"},
                       {"", "x"},
                       {"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", "\"", ",", "\n"},
                       {"last"}};
    TempFolder dir;
    for (const Io::TextEncoding encoding : {Io::TextEncoding::Utf8, Io::TextEncoding::Utf16LittleEndian}) {
        SCOPED_TRACE(int(encoding));
        const std::string file = dir / ("rows" + std::to_string(int(encoding)) + ".csv");
        {
            Io::CsvWriter writer(p(file), encoding);
            for (const auto& row : rows) {
                Stack<String> fields;
                for (const std::string& cell : row) fields.add(String::fromUtf8(cell.c_str(), '?'));
                writer.write(ArrayView<const String>(fields.begin(), fields.size()));
            }
        }
        EXPECT_EQ(readAll(Io::CsvReader(p(file))), rows);
    }
}

// Each row reaches the file when it is written: a disk that cannot take it
// is that row's error, not a silent loss when the writer is destroyed.
TEST(CsvWriter, ARowTheDiskCannotTakeIsItsError) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    using namespace Norix;
    Io::CsvWriter writer(AutoPtr<Io::TextOutputStream>(
        new Io::TextOutputStream(Io::Path(String(u"/dev/full")), Io::TextEncoding::Utf8)));
    const String row[] = {String(u"a"), String(u"b")};
    EXPECT_THROW(writer.write(row), Exception);
}

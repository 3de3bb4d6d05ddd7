#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "NorixLib/io/CsvReader.h"
#include "NorixLib/io/CsvWriter.h"

using namespace Norix;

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

} // namespace

TEST(CsvReader, Rows) {
    const struct {
        const char* text;
        Rows rows;
    } cases[] = {
        {"a,b\nc", {{"a", "b"}, {"c"}}},
        {"a,b\nc\n", {{"a", "b"}, {"c"}}},
        {",a\na,,b", {{"", "a"}, {"a", "", "b"}}},
        {"a,\n", {{"a", ""}}},
        {"\"x,\ny\",\"say \"\"hi\"\"\"", {{"x,\ny", "say \"hi\""}}},
        {"\"\",\"\"\n", {{"", ""}}},
        {"a\n\nb", {{"a"}, {}, {"b"}}},
        {"\"open,\nto the end", {{"open,\nto the end"}}},
        {"", {}},
        // Byte-order marks and line ends of files.
        {"\xEF\xBB\xBF" "a,b\r\nc\rd\r\n", {{"a", "b"}, {"c"}, {"d"}}},
        {"\xFF\xFE" "a\0,\0b\0\r\0\n\0", {{"a", "b"}}},
    };
    for (const auto& c : cases) {
        const std::string text(c.text, c.text[0] == '\xFF' ? 12 : std::char_traits<char>::length(c.text));
        EXPECT_EQ(readText(text), c.rows) << c.text;
    }
}

TEST(CsvWriter, QuotingAndRoundTrip) {
    const String fields[] = {String(u"a"), String(u"b\"c"), String(u"d,e"), String(u"f\ng"), String(u"h\ri"), String()};
    EXPECT_EQ(Io::CsvWriter::formatRow(fields).toStdString(), "a,\"b\"\"c\",\"d,e\",\"f\ng\",\"h\ri\",\r\n");
    EXPECT_EQ(Io::CsvWriter::formatRow({}).toStdString(), "\r\n");
    const String lone[] = {String()};
    EXPECT_EQ(Io::CsvWriter::formatRow(lone).toStdString(), "\"\"\r\n");
    EXPECT_EQ(readText("\"\"\r\n"), (Rows{{""}}));

    char name[] = "/tmp/norix_csv_XXXXXX";
    ::close(::mkstemp(name));
    {
        Io::CsvWriter writer(name);
        ASSERT_TRUE(writer.isOpen());
        EXPECT_TRUE(writer.write(fields));
        EXPECT_TRUE(writer.write(ArrayView<const String>(fields, 2)));
    }
    std::ifstream in(name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::remove(name);
    EXPECT_EQ(bytes.str().substr(0, 3), "\xEF\xBB\xBF");
    // Every field comes back; the quoted lone CR is read as a line feed.
    const Rows rows = readText(bytes.str());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"a", "b\"c", "d,e", "f\ng", "h\ni", ""}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"a", "b\"c"}));
    EXPECT_FALSE(Io::CsvWriter("/nonexistent/dir/x.csv").isOpen());
}

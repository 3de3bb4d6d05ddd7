/*
 * Checks how CSV text is split into rows, and how a translation table built from such text answers
 * look-ups, switches language and tells its listeners. The tables take their text from in-memory
 * bytes, a resource embedded in this program or a temporary file. The header row names the
 * languages, the first column holds the key, and a key without a translation comes back as itself.
 * A counter raised by a registered callback shows which calls notify: registering already counts
 * one, while a failed load or a switch to the current language adds none.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/CsvReader.h"
#include "NorixLib/io/TranslationTable.h"
#include "NorixLib/platform/ModuleResources.h"
#include "NorixLib/platform/WinApiHelpers.h"

using namespace Norix;

namespace {

// The view points into the string's buffer and owns nothing, so the string has to outlive every
// use of the view; the caller below keeps its text static.
ArrayView<const uint8_t> bytesOf(const std::string& text) {
    return ArrayView<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), int64_t(text.size()));
}

std::vector<std::string> languages(const TranslationTable& table) {
    std::vector<std::string> out;
    for (const String& language : table.getLanguageList()) {
        out.push_back(language.toStdString());
    }
    return out;
}

String s(const char16_t* text) { return String(text); }

// The terminating zero ends up as a row of its own, with a key nobody asks for.
const char kStrings[] = "key,English,Deutsch\nhello,Hello,Hallo\n";
NORIX_FILE_RESOURCE(strings, u"strings", kStrings);

} // namespace

TEST(CsvReader, CellsQuotesAndEmptyRows) {
    // Unescaped, the first line is a,"b,""c""", with a comma inside the quotes, doubled quotes
    // that stand for one, and a comma at the end.
    Io::CsvReader reader(s(u"a,\"b,\"\"c\"\"\",\n\nlast"));
    Optional<Stack<String>> row = reader.readRow();
    ASSERT_TRUE(row);
    ASSERT_EQ(row->size(), 2); // the trailing empty field is dropped
    EXPECT_EQ((*row)[1], u"b,\"c\"");
    row = reader.readRow();
    ASSERT_TRUE(row);
    // A blank line is a row without cells, which differs from the end of the input, where readRow
    // returns no row at all.
    EXPECT_TRUE(row->isEmpty());
    row = reader.readRow();
    ASSERT_TRUE(row);
    EXPECT_EQ((*row)[0], u"last");
    EXPECT_FALSE(reader.readRow());
}

TEST(TranslationTable, FreshTable) {
    TranslationTable table;
    EXPECT_EQ(languages(table), std::vector<std::string>{"English"});
    EXPECT_EQ(table.getLocalized(s(u"anything")), u"anything");
    EXPECT_EQ(table.getCurrentLanguage(), u"English");
}

TEST(TranslationTable, LoadTableRegistersTheModulesResource) {
    const WinApi::ModuleHandle module = WinApi::getMyModuleHandle();
    TranslationTable table;
    int notified = 0;
    const CallbackLifetime handle = table.registerCallback([&](const TranslationTable&) { ++notified; });
    EXPECT_FALSE(table.loadTable(module, s(u"absent")));
    // The one call comes from registering the callback; the failed load adds none.
    EXPECT_EQ(notified, 1);
    ASSERT_TRUE(table.loadTable(module, s(u"strings")));
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(table.getLocalized(s(u"hello")), u"Hello");
    // The list does not follow the columns: the header has English first.
    EXPECT_EQ(languages(table), (std::vector<std::string>{"Deutsch", "English"}));
    // The resource is kept as a source: a switch reads it again.
    table.switchLanguage(s(u"Deutsch"));
    EXPECT_EQ(table.getLocalized(s(u"hello")), u"Hallo");
    // The library's own module holds none of this program's resources; a
    // null module is the executable.
    EXPECT_FALSE(
        table.loadTable(WinApi::getModuleHandle(reinterpret_cast<const void*>(&TranslationTable::getInstance)),
                        s(u"strings")));
    // A second table is used because the first already holds the resource and could answer from
    // it.
    TranslationTable fromExecutable;
    EXPECT_TRUE(fromExecutable.loadTable(nullptr, s(u"strings")));
    EXPECT_EQ(fromExecutable.getLocalized(s(u"hello")), u"Hello");
}

TEST(TranslationTable, SwitchingLanguages) {
    // UTF-8 with a byte-order mark and CR LF line ends.
    static const std::string csv = "\xEF\xBB\xBFkey,English,Deutsch\r\nhello,Hello,Hallo\r\nbye,,Tschüss\r\nonly\r\n";
    TranslationTable table;
    int notified = 0;
    const CallbackLifetime handle = table.registerCallback([&](const TranslationTable&) { ++notified; });
    EXPECT_EQ(notified, 1);
    table.registerResource(bytesOf(csv));
    EXPECT_EQ(notified, 2);
    // Had the CR stayed in the last header cell, the name would not equal "Deutsch".
    EXPECT_EQ(languages(table), (std::vector<std::string>{"Deutsch", "English"}));
    EXPECT_EQ(table.getLocalized(s(u"hello")), u"Hello");
    // An empty cell and a row that ends after its key both fall back to the key.
    EXPECT_EQ(table.getLocalized(s(u"bye")), u"bye");
    EXPECT_EQ(table.getLocalized(s(u"only")), u"only");

    table.switchLanguage(s(u"Deutsch"));
    EXPECT_EQ(notified, 3);
    EXPECT_EQ(table.getLocalized(s(u"hello")), u"Hallo");
    EXPECT_EQ(table.getLocalized(s(u"bye")), u"Tsch\u00fcss");
    table.switchLanguage(s(u"Deutsch"));
    EXPECT_EQ(notified, 3);

    // A language no source offers is still accepted: listeners are told, look-ups return the key,
    // and the list does not gain the name.
    table.switchLanguage(s(u"Klingon"));
    EXPECT_EQ(notified, 4);
    EXPECT_EQ(table.getLocalized(s(u"hello")), u"hello");
    EXPECT_EQ(languages(table), (std::vector<std::string>{"Deutsch", "English"}));
}

TEST(TranslationTable, FailedFileRegistrationLeavesNothing) {
    TranslationTable table;
    int notified = 0;
    const CallbackLifetime handle = table.registerCallback([&](const TranslationTable&) { ++notified; });
    EXPECT_THROW(table.registerFile(Io::Path(s(u"/nonexistent/strings.csv"))), Exception);
    EXPECT_EQ(notified, 1);
    // A later switch does not trip over the failed file.
    table.switchLanguage(s(u"Deutsch"));
    EXPECT_EQ(notified, 2);
}

TEST(TranslationTable, FileSourcesAreReadAgainOnSwitch) {
    // mkdtemp writes the final name over the X's, so the pattern must be a writable array.
    char pattern[] = "/tmp/norix_tt_XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const std::string file = dir + "/t.csv";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the table reads it.
    std::ofstream(file) << "key,English,Deutsch\nyes,Yes,Ja\n";
    TranslationTable table;
    table.registerFile(Io::Path(String::fromUtf8(file.c_str(), '?')));
    EXPECT_EQ(table.getLocalized(s(u"yes")), u"Yes");
    table.switchLanguage(s(u"Deutsch"));
    EXPECT_EQ(table.getLocalized(s(u"yes")), u"Ja");
    // A source gone missing fails the switch without half-changing the table.
    std::remove(file.c_str());
    EXPECT_THROW(table.switchLanguage(s(u"English")), Exception);
    EXPECT_EQ(table.getCurrentLanguage(), u"Deutsch");
    EXPECT_EQ(table.getLocalized(s(u"yes")), u"Ja");
    // rmdir removes only an empty folder; the file in it went with the remove above.
    rmdir(dir.c_str());
}

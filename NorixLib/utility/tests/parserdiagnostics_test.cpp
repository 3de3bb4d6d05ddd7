// The parser's diagnostic lines in the development environment: the writing
// operation, the category and every line's parts, row by row.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NorixLib/common/Log.h"
#include "NorixLib/testing/DevelopmentEnvironment.h"
#include "NorixLib/utility/parsers/CppParser.h"

using namespace Norix;

namespace {

// The environment kind is read once per process: switch before anything asks.
const bool g_development = Testing::useDevelopmentEnvironment();

struct Record {
    std::string function;
    std::string text;
    bool operator==(const Record&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Record& r) { return out << r.function << ": [" << r.text << "]"; }

} // namespace

TEST(CppParserDiagnostics, EveryEventWritesItsPartsSeparatedByOneBlank) {
    ASSERT_TRUE(g_development);
    std::vector<Record> records;
    std::vector<std::string> categories;
    DebugLogger::Handler previous = DebugLogger::setHandler([&](const DebugLogger::Message& message) {
        records.push_back({message.function.toStdString(), message.text.toStdString()});
        categories.push_back(message.category.toStdString());
    });
    CppParser parser({});
    const auto parsed = parser.parseFile(u"namespace a\n"    // 0
                                         u"{\n"              // 1
                                         u" struct F;\n"     // 2
                                         u" struct S\n"      // 3
                                         u" {\n"             // 4
                                         u"  void f()\n"     // 5
                                         u"  {\n"            // 6
                                         u"   return;\n"     // 7
                                         u"  }\n"            // 8
                                         u"  void g();\n"    // 9
                                         u" };\n"            // 10
                                         u" int v = {\n"     // 11
                                         u"  1 };\n"         // 12
                                         u" };\n"            // 13
                                         u"}",               // 14
                                         u"diag.h");
    DebugLogger::setHandler(std::move(previous));
    ASSERT_TRUE(parsed.hasValue()) << parsed.error().message;

    // Each part as the table gives it ("Opening ", " on line "), one blank
    // between consecutive parts; the two closing lines of namespaces and
    // variables have "on line " without a leading blank.
    const std::vector<Record> expected = {
        {"Norix::CppParser::parseFile", "======== NEW File ======== diag.h"},
        {"Norix::CppParser::parseFileImpl", "Opening  namespace a  on line  0"},
        {"Norix::CppParser::parseFileImpl", "Forward declaration  F  on line  2"},
        {"Norix::CppParser::parseFileImpl", "Opening aggregate  S  on line  3"},
        {"Norix::CppParser::parseFileImpl", "Opening function  void f()  on line  5"},
        {"Norix::OpenedFunction::close", "Closing function  void f()  on line  8"},
        {"Norix::CppParser::parseFileImpl", "Ignoring forward declaration  void g();  on line  9"},
        {"Norix::OpenedAggregate::close", "Closing aggregate  S  on line  10"},
        {"Norix::CppParser::parseFileImpl", "Opening variable  int v = {  on line  11"},
        {"Norix::OpenedVariable::close", "Closing variable  int v = { on line  13"},
        {"Norix::OpenedNamespace::close", "Closing namespace  a on line  14"},
    };
    EXPECT_EQ(records, expected);
    for (const std::string& category : categories) {
        EXPECT_EQ(category, "parser");
    }
}
